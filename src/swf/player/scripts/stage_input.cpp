#include "swf/player/scripts/stage_input.h"

#include <algorithm>
#include <cmath>

#include "swf/avm1/internal.h"
#include "swf/player/scripts/stage_scripts.h"
#include "swf/player/stage.h"

namespace swf::scripts {

using namespace avm1;

using player::Clip;
using Kind = player::DisplayNode::Kind;

namespace {

const format::EditText* edit_text(const Clip& c) {
    auto e = std::get_if<std::shared_ptr<const format::EditText>>(&c.character);
    return e && *e ? e->get() : nullptr;
}

// Key codes of the button key conditions for keys that type no character.
int key_condition_of(int code) {
    switch (code) {
    case 37: return 1;   // left
    case 39: return 2;   // right
    case 36: return 3;   // home
    case 35: return 4;   // end
    case 45: return 5;   // insert
    case 46: return 6;   // delete
    case 8: return 8;    // backspace
    case 13: return 13;  // enter
    case 38: return 14;  // up
    case 40: return 15;  // down
    case 33: return 16;  // page up
    case 34: return 17;  // page down
    case 9: return 18;   // tab
    case 27: return 19;  // escape
    default: return 0;
    }
}

}  // namespace

Clip* StageInput::focused() { return focus_ ? stage_.find(focus_) : nullptr; }

bool StageInput::focus_rect_on(const Clip& c) const {
    return c.kind != Kind::EditText && (c.focus_rect >= 0 ? c.focus_rect != 0 : scripts_.focus_rect_);
}

Clip* StageInput::highlighted() const {
    Clip* f = focus_ && highlight_ ? stage_.find(focus_) : nullptr;
    return f && focus_rect_on(*f) ? f : nullptr;
}

void StageInput::mouse_used() {
    if (stage_.movie().header.version <= 8) highlight_ = false;
}

bool StageInput::editable(Clip& c) {
    player::TextFieldState* f = scripts_.field_of(c);
    return f && f->input;
}

bool StageInput::tabbable(Clip& c) {
    Interp& I = scripts_.interp();
    if (c.kind != Kind::Button && c.kind != Kind::EditText && c.kind != Kind::Sprite) return false;
    for (Clip* p = &c; p; p = p->parent) {
        if (!p->place.visible) return false;
        if (!p->parent) {
            // The root too can keep its children out.
            Value children = I.get_member(Value(scripts_.object_of(*p)), "tabChildren");
            if (!children.is_undefined() && !I.to_boolean(children)) return false;
        } else if (p != &c) {
            Value o(scripts_.object_of(*p));
            Value children = I.get_member(o, "tabChildren");
            if (!children.is_undefined() && !I.to_boolean(children)) return false;
            Value enabled = I.get_member(o, "tabEnabled");
            if (!enabled.is_undefined() && !I.to_boolean(enabled)) return false;
        }
    }
    Value o(scripts_.object_of(c));
    Value enabled = I.get_member(o, "tabEnabled");
    if (!enabled.is_undefined()) return I.to_boolean(enabled) && (c.kind != Kind::EditText || editable(c));
    if (c.kind == Kind::Button) return true;
    if (c.kind == Kind::EditText) return editable(c);
    // A clip without tabEnabled takes part when it acts as a button.
    return acts_as_button(c);
}

bool StageInput::mouse_enabled(Clip& c) {
    Value e = scripts_.interp().get_member(Value(scripts_.object_of(c)), "enabled");
    return e.is_undefined() || scripts_.interp().to_boolean(e);
}

bool StageInput::acts_as_button(Clip& c) {
    if (c.kind != Kind::Sprite && c.kind != Kind::Root) return false;
    Interp& I = scripts_.interp();
    Value o(scripts_.object_of(c));
    for (const char* h : {"onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver",
                          "onDragOut"})
        if (!I.get_member(o, h).is_undefined()) return true;
    return false;
}

Clip* StageInput::hit_area(Clip& c) {
    Value v = scripts_.interp().get_member(Value(scripts_.object_of(c)), "hitArea");
    Clip* area = v.is_object() ? scripts_.clip_of(v.o) : nullptr;
    return area && area != &c ? area : nullptr;
}

bool StageInput::tracks_as_menu(Clip& c) {
    Interp& I = scripts_.interp();
    Value v = I.get_member(Value(scripts_.object_of(c)), "trackAsMenu");
    if (!v.is_undefined()) return I.to_boolean(v);
    return c.kind == Kind::Button && c.button && c.button->track_as_menu;
}

bool StageInput::focusable(Clip& c) {
    if (c.kind == Kind::Button || c.kind == Kind::EditText) return true;
    if (c.kind != Kind::Sprite && c.kind != Kind::Root) return false;
    // A clip takes the focus when it acts as a button or says it may.
    Interp& I = scripts_.interp();
    Value o(scripts_.object_of(c));
    return acts_as_button(c) || I.to_boolean(I.get_member(o, "focusEnabled")) || I.to_boolean(I.get_member(o, "tabEnabled"));
}

void StageInput::hidden(Clip& c) {
    // Hiding the focused object or one of its parents takes the focus away.
    for (Clip* p = focused(); p; p = p->parent)
        if (p == &c) {
            set_focus(nullptr, false);
            return;
        }
}

bool StageInput::selectable(Clip& c) {
    player::TextFieldState* f = scripts_.field_of(c);
    return f && f->selectable;
}

bool StageInput::has_links(Clip& c) {
    player::TextFieldState* f = scripts_.field_of(c);
    return f && std::any_of(f->content.formats.begin(), f->content.formats.end(),
                            [](const player::CharFormat& cf) { return !cf.url.empty(); });
}

void StageInput::collect(Clip& c, std::vector<Clip*>& out) {
    for (auto& [d, k] : c.children) {
        if (k->kind == Kind::Button || k->kind == Kind::EditText || k->kind == Kind::Sprite)
            if (tabbable(*k)) out.push_back(k.get());
        if (k->kind == Kind::Sprite) collect(*k, out);
    }
}

bool StageInput::tab(bool reverse) {
    std::vector<Clip*> all;
    collect(stage_.root(), all);
    if (all.empty()) return false;
    Interp& I = scripts_.interp();
    // A custom order: the objects with a tabIndex, by it (as a 32-bit integer).
    std::vector<std::pair<int32_t, Clip*>> custom;
    for (Clip* c : all) {
        Value v = I.get_member(Value(scripts_.object_of(*c)), "tabIndex");
        if (v.is_undefined() || v.is_null()) continue;
        double n = I.to_number(v);
        if (std::isnan(n)) continue;
        // -1 (as an unsigned field value too) leaves the object out.
        if (to_int32(n) == -1) continue;
        custom.emplace_back(to_int32(n), c);
    }
    Clip* cur = focused();
    Clip* next = nullptr;
    if (!custom.empty()) {
        std::stable_sort(custom.begin(), custom.end(), [](auto& a, auto& b) { return a.first < b.first; });
        auto it = std::find_if(custom.begin(), custom.end(), [&](auto& p) { return p.second == cur; });
        if (it == custom.end()) {
            next = reverse ? custom.back().second : custom.front().second;
        } else if (reverse) {
            next = it == custom.begin() ? custom.back().second : std::prev(it)->second;
        } else {
            ++it;
            next = it == custom.end() ? custom.front().second : it->second;
        }
    } else {
        // Automatic: by the top left corner of the bounds on the stage, top
        // to bottom, then left to right; objects with the same corner count
        // as one place (the first in display order takes it).
        std::unordered_map<Clip*, std::pair<double, double>> corner;
        Value root(scripts_.object_of(stage_.root()));
        for (Clip* c : all) {
            std::vector<Value> args{root};
            Value b = scripts_.get_bounds(*c, args);
            corner[c] = {I.to_number(I.get_member(b, "yMin")), I.to_number(I.get_member(b, "xMin"))};
        }
        auto cmp = [&](Clip* a, Clip* b) {
            const auto &pa = corner[a], &pb = corner[b];
            if (pa.first != pb.first) return pa.first < pb.first ? -1 : 1;
            if (pa.second != pb.second) return pa.second < pb.second ? -1 : 1;
            return 0;
        };
        auto better = [&](Clip* c, Clip* best) { return !best || (reverse ? cmp(c, best) > 0 : cmp(c, best) < 0); };
        if (cur && std::find(all.begin(), all.end(), cur) != all.end()) {
            for (Clip* c : all)
                if ((reverse ? cmp(c, cur) < 0 : cmp(c, cur) > 0) && better(c, next)) next = c;
        }
        if (!next)
            for (Clip* c : all)
                if (better(c, next)) next = c;
    }
    if (!next) return false;
    // Tabbing onto a text field selects its text, also when it had the focus.
    if (next == cur && edit_text(*next)) caret_ = {0, text_of(*next).size()};
    set_focus(next, true);
    highlight_ = true;
    return true;
}

void StageInput::set_focus(Clip* c, bool by_key) {
    uint64_t now = c ? c->serial : 0;
    if (now == focus_) return;
    Interp& I = scripts_.interp();
    Clip* old = focused();
    Value old_v = old ? Value(scripts_.object_of(*old)) : Value::null();
    Value new_v = c ? Value(scripts_.object_of(*c)) : Value::null();
    focus_ = now;
    shown_ = highlight_ = c != nullptr;
    // The field's text is selected once the focus events are over; they
    // see no selection yet.
    selecting_ = true;
    // Buttons and clips that act as buttons are rolled over while they have
    // the focus: at once from the keyboard, after the running script otherwise.
    rolls_.push_back(now);
    if (by_key) flush();
    if (old_v.is_object()) I.call_method_if_present(old_v.o, "onKillFocus", {new_v});
    if (new_v.is_object()) I.call_method_if_present(new_v.o, "onSetFocus", {old_v});
    Value sel = I.get_variable("Selection");
    if (sel.is_object()) I.call_method_if_present(sel.o, "broadcastMessage", {Value("onSetFocus"), old_v, new_v});
    selecting_ = false;
    if (Clip* f = focused(); f && f->serial == now && edit_text(*f)) caret_ = {0, text_of(*f).size()};
}

void StageInput::flush() {
    auto rolls = std::move(rolls_);
    rolls_.clear();
    auto roll = [this](Clip& c, bool over) {
        if (c.kind == Kind::Button) button_event(c, over ? 0x1 : 0x2, over ? "onRollOver" : "onRollOut");
        else button_event(c, 0, over ? "onRollOver" : "onRollOut");
    };
    // One object is rolled over at a time, and the focus takes that from
    // the mouse: what was rolled over (by the mouse or an earlier focus) is
    // rolled out, and the new focus, if any, over (one the mouse is already
    // over is rolled out and over again).
    for (uint64_t serial : rolls) {
        if (Clip* was = stage_.find(rolled_over_)) {
            rolled_over_ = 0;
            roll(*was, false);
        }
        rolled_over_ = 0;
        Clip* c = stage_.find(serial);
        if (!c || (c->kind != Kind::Button && c->kind != Kind::Sprite)) continue;
        rolled_over_ = serial;
        rolled_by_focus_ = true;
        roll(*c, true);
    }
}

void StageInput::button_event(Clip& b, uint16_t condition, const char* method) {
    if (b.kind == Kind::Button && b.button && condition) {
        for (const auto& a : b.button->actions)
            if (a.conditions & condition) stage_.queue_actions(b.parent ? *b.parent : stage_.root(), a.actions);
        stage_.run_scripts();
    }
    if (method && stage_.find(b.serial)) {
        scripts_.interp().call_method_if_present(scripts_.object_of(b), method);
        stage_.run_scripts();
    }
}

void StageInput::pressed(Clip* c) {
    // A click gives the focus to a text field that can be selected; a click
    // elsewhere takes it from such a field, but leaves a button or clip that
    // the keyboard or a script gave it to.
    Clip* target = c && c->kind == Kind::EditText && selectable(*c) ? c : nullptr;
    Clip* f = focused();
    // A left press takes the focus rectangle away in every version.
    highlight_ = false;
    if (target || (f && f->kind == Kind::EditText)) set_focus(target, false);
    // The click places the caret between the characters under the mouse;
    // dragging with the button held selects from there.
    drag_field_ = 0;
    if (target && focus_ == target->serial) {
        const size_t at = std::min(scripts_.caret_at_mouse(*target), text_of(*target).size());
        caret_ = {at, at};
        drag_field_ = target->serial;
    }
}

void StageInput::pointer_dragged() {
    Clip* f = focused();
    if (!drag_field_ || !f || f->serial != drag_field_) return;
    caret_.end = std::min(scripts_.caret_at_mouse(*f), text_of(*f).size());
}

void StageInput::removed(Clip& c) {
    if (c.serial == focus_) focus_ = 0;
    tab_index_.erase(c.serial);
}

bool StageInput::selection_of(const Clip& c, size_t& begin, size_t& end) const {
    if (c.serial != focus_) return false;
    begin = std::min(caret_.begin, caret_.end), end = std::max(caret_.begin, caret_.end);
    return true;
}

Value StageInput::tab_index(Clip& c) const {
    auto it = tab_index_.find(c.serial);
    return it == tab_index_.end() ? Value() : it->second;
}

void StageInput::set_tab_index(Clip& c, const Value& v) {
    // Undefined unsets it. Text fields keep an unsigned 32-bit number;
    // clips and buttons a signed one, with NaN and numbers out of range
    // giving the lowest.
    if (v.is_undefined()) {
        tab_index_.erase(c.serial);
        return;
    }
    double n = scripts_.interp().to_number(v);
    if (c.kind == Kind::EditText) {
        tab_index_[c.serial] = Value(static_cast<double>(to_uint32(n)));
        return;
    }
    double t = std::trunc(n);
    tab_index_[c.serial] = Value(t >= -2147483648.0 && t <= 2147483647.0 ? t : -2147483648.0);
}

bool StageInput::button_key(uint32_t key) {
    if (!key) return false;
    // One button answers a key: the first found from the top. Hidden ones take none.
    std::vector<Clip*> work{&stage_.root()};
    while (!work.empty()) {
        Clip* c = work.back();
        work.pop_back();
        if (!c->place.visible) continue;
        if (c->kind == Kind::Button && c->button)
            for (const auto& a : c->button->actions)
                if ((a.conditions >> 9) == key) {
                    stage_.queue_actions(c->parent ? *c->parent : stage_.root(), a.actions);
                    stage_.run_scripts();
                    return true;
                }
        for (auto& [d, k] : c->children) work.push_back(k.get());
    }
    return false;
}

void StageInput::key(int code, uint32_t ch, bool down) {
    flush();
    if (code > 0 && code < 256) keys_[code] = down;
    last_code_ = code;
    last_ascii_ = ch < 128 ? static_cast<int>(ch) : 0;
    // The focused object hears the key first, then the clip events and Key listeners.
    Clip* f = focused();
    if (f && f->kind != Kind::EditText && shown_)
        scripts_.interp().call_method_if_present(scripts_.object_of(*f), down ? "onKeyDown" : "onKeyUp");
    scripts_.key_event(code, down);
    stage_.run_scripts();
    if (!down) return;
    // Tab moves the focus after the key listeners heard it, unless a button
    // takes it as its key; either way it is no key for anything else.
    if (code == 9 && (button_key(static_cast<uint32_t>(key_condition_of(9))) || tab(key_is_down(16)))) return;
    f = focused();
    // Enter and Space press the focused button while its focus rectangle may show.
    if (f && (code == 13 || code == 32) && shown_ && focus_rect_on(*f)) {
        uint64_t serial = f->serial;
        button_event(*f, 0x4, "onPress");
        if (Clip* b = stage_.find(serial)) button_event(*b, 0x8, "onRelease");
    }
    if (int k = key_condition_of(code)) button_key(static_cast<uint32_t>(k));
}

std::vector<uint32_t> StageInput::text_of(Clip& c) {
    player::TextFieldState* f = scripts_.field_of(c);
    if (!f) return {};
    return std::vector<uint32_t>(f->content.text.begin(), f->content.text.end());
}

void StageInput::set_text_of(Clip& c, const std::vector<uint32_t>& t) {
    player::TextFieldState* f = scripts_.field_of(c);
    if (!f) return;
    scripts_.set_field_text(c, *f, utf8_encode(t), false);
    Object* o = scripts_.object_of(c);
    scripts_.interp().call_method_if_present(o, "broadcastMessage", {Value("onChanged"), Value(o)});
}

void StageInput::insert(Clip& c, const std::vector<uint32_t>& s) {
    std::vector<uint32_t> t = text_of(c);
    size_t b = std::min({caret_.begin, caret_.end, t.size()}), e = std::min(std::max(caret_.begin, caret_.end), t.size());
    std::vector<uint32_t> add = s;
    player::TextFieldState* f = scripts_.field_of(c);
    if (!f) return;
    if (!f->def->multiline) add.erase(std::remove_if(add.begin(), add.end(), [](uint32_t x) { return x == '\r' || x == '\n'; }), add.end());
    size_t limit = f->max_chars > 0 ? static_cast<size_t>(f->max_chars) : SIZE_MAX;
    size_t room = t.size() - (e - b) >= limit ? 0 : limit - (t.size() - (e - b));
    if (add.size() > room) add.resize(room);
    if (add.empty() && b == e) return;
    t.erase(t.begin() + static_cast<long>(b), t.begin() + static_cast<long>(e));
    t.insert(t.begin() + static_cast<long>(b), add.begin(), add.end());
    caret_.begin = caret_.end = b + add.size();
    set_text_of(c, t);
}

void StageInput::text_input(uint32_t ch) {
    flush();
    // Characters reach the button key conditions, else the focused input field.
    if (ch >= 32 && ch < 128 && button_key(ch)) return;
    Clip* f = focused();
    if (!f || !editable(*f)) return;
    if (ch == 8) {
        text_control(TextControl::Backspace);
        return;
    }
    if (ch < 32 && ch != '\r' && ch != '\n') return;
    if (ch == 127) return;
    insert(*f, {ch == '\n' ? uint32_t('\r') : ch});
    stage_.run_scripts();
}

void StageInput::text_control(TextControl c) {
    flush();
    Clip* f = focused();
    if (!f || !edit_text(*f)) return;
    std::vector<uint32_t> t = text_of(*f);
    size_t b = std::min(std::min(caret_.begin, caret_.end), t.size()), e = std::min(std::max(caret_.begin, caret_.end), t.size());
    player::TextFieldState* field = scripts_.field_of(*f);
    if (!field) return;
    const format::EditText* et = field->def.get();
    switch (c) {
    case TextControl::SelectAll: caret_ = {0, t.size()}; break;
    case TextControl::Copy:
    case TextControl::Cut:
        // Password fields give nothing away, nor cut anything.
        if (b == e || et->password) break;
        clipboard_ = utf8_encode(t, b, e - b);
        if (c == TextControl::Cut && editable(*f)) insert(*f, {});
        break;
    case TextControl::Paste:
        // An empty clipboard pastes nothing (the selection stays).
        if (editable(*f) && !clipboard_.empty()) insert(*f, utf8_decode(clipboard_));
        break;
    case TextControl::MoveLeft: caret_.begin = caret_.end = b < e ? b : (b > 0 ? b - 1 : 0); break;
    case TextControl::MoveRight: caret_.begin = caret_.end = b < e ? e : std::min(e + 1, t.size()); break;
    case TextControl::Backspace:
        if (!editable(*f)) break;
        if (b == e && b > 0) caret_ = {b - 1, b};
        insert(*f, {});
        break;
    case TextControl::Delete:
        if (!editable(*f)) break;
        if (b == e && e < t.size()) caret_ = {b, e + 1};
        insert(*f, {});
        break;
    case TextControl::Enter:
        if (editable(*f) && et->multiline) insert(*f, {'\r'});
        break;
    case TextControl::None: break;
    }
    stage_.run_scripts();
}

// Selection.getFocus(): the focused object's path, or null.
Value StageInput::focus_path() {
    Clip* f = focused();
    if (!f) return Value::null();
    return Value(scripts_.target_path(scripts_.object_of(*f), false));
}

// Selection.setFocus(object or its path; null: none): whether it took the focus.
Value StageInput::set_focus_to(const Value& target) {
    Value t = target;
    if (t.is_string()) t = scripts_.interp().get_variable(t.s);
    if (t.is_nullish()) {
        set_focus(nullptr, false);
        return Value(true);
    }
    if (!t.is_object() || t.o->kind != Object::Kind::Clip) return Value(false);
    Clip* c = stage_.find(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(t.o->handle)));
    if (!c || !focusable(*c)) return Value(false);
    set_focus(c, false);
    return Value(true);
}

// The focused text field while a script may see its selection; null otherwise.
Clip* StageInput::selection_field() {
    Clip* f = focused();
    return f && edit_text(*f) && !selecting_ ? f : nullptr;
}

Value StageInput::selection_begin() {
    return Value(selection_field() ? static_cast<double>(std::min(caret_.begin, caret_.end)) : -1.0);
}

Value StageInput::selection_end() {
    return Value(selection_field() ? static_cast<double>(std::max(caret_.begin, caret_.end)) : -1.0);
}

Value StageInput::caret_index() { return Value(selection_field() ? static_cast<double>(caret_.end) : -1.0); }

// Selection.setSelection(begin, end): a bound not given stays as it is.
void StageInput::set_selection(std::vector<Value>& args) {
    Clip* f = selection_field();
    if (!f) return;
    size_t n = text_of(*f).size();
    auto at = [&](size_t i, size_t keep) {
        if (i >= args.size()) return keep;
        double v = scripts_.interp().to_number(args[i]);
        if (std::isnan(v) || v < 0) return size_t(0);
        return std::min(static_cast<size_t>(v), n);
    };
    caret_ = {at(0, caret_.begin), at(1, caret_.end)};
}

}  // namespace swf::scripts
