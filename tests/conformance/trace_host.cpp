#include "trace_host.h"

#include <algorithm>
#include <cctype>
#include <cmath>

using swf::avm1::Object;
using swf::avm1::Value;
namespace fmt = swf::format;

namespace trace_host {

namespace {
bool same_name(const std::string& a, const std::string& b, bool ci) {
    if (!ci) return a == b;
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}
}  // namespace

Stage::Stage(const fmt::Movie& movie) : movie_(movie) {
    swf::avm1::Limits limits;
    limits.script_seconds = 5;
    interp_ = std::make_unique<swf::avm1::Interp>(*this, movie.header.version, limits);
    root_ = std::make_unique<Clip>();
    root_->timeline = &movie.timeline;
    root_->obj = interp_->make_clip(root_.get());
    clips_[root_->obj] = root_.get();
    // Frame 1.
    apply_frame(root_.get(), 0, true);
    run_queue();
}

Stage::~Stage() = default;

Clip* Stage::of(Object* o) {
    auto it = clips_.find(o);
    return it == clips_.end() ? nullptr : it->second;
}

Clip* Stage::make_child(Clip* parent, int depth, uint16_t character, const std::string& name) {
    auto c = std::make_unique<Clip>();
    c->parent = parent;
    c->depth = depth;
    c->character = character;
    if (auto sp = movie_.get<fmt::Sprite>(character)) c->timeline = &sp->timeline;
    c->name = name.empty() ? "instance" + std::to_string(instance_counter_++) : name;
    c->obj = interp_->make_clip(c.get());
    clips_[c->obj] = c.get();
    Clip* raw = c.get();
    if (auto old = parent->children.find(depth); old != parent->children.end()) remove(old->second.get());
    parent->children[depth] = std::move(c);
    return raw;
}

Clip* Stage::place(Clip* parent, const fmt::PlaceObject& po) {
    auto it = parent->children.find(po.depth);
    Clip* c = it == parent->children.end() ? nullptr : it->second.get();
    if (po.has_character && (!po.move || !c || c->character != po.character_id)) {
        c = make_child(parent, po.depth, po.character_id, po.has_name ? po.name : "");
        c->events = po.clip_actions;
        if (po.has_matrix) {
            c->x = po.matrix.tx / 20;
            c->y = po.matrix.ty / 20;
            c->xscale = std::sqrt(po.matrix.a * po.matrix.a + po.matrix.b * po.matrix.b) * 100;
            c->yscale = std::sqrt(po.matrix.c * po.matrix.c + po.matrix.d * po.matrix.d) * 100;
            c->rotation = std::atan2(po.matrix.b, po.matrix.a) * 180 / M_PI;
        }
        if (po.has_cxform) c->alpha = po.cxform.mul[3] * 100;
        if (c->timeline) {
            event(c, 0x200, nullptr);  // initialize
            apply_frame(c, 0, true);
        }
        event(c, 0x1, "onLoad");
        return c;
    }
    if (!c) return nullptr;
    if (po.has_matrix) {
        c->x = po.matrix.tx / 20;
        c->y = po.matrix.ty / 20;
    }
    if (po.has_name) c->name = po.name;
    return c;
}

void Stage::remove(Clip* c) {
    if (!c || c->removed) return;
    std::vector<Clip*> all;
    each_clip(c, all);
    for (Clip* k : all) {
        event(k, 0x4, "onUnload");
        k->removed = true;
    }
    Clip* p = c->parent;
    if (!p) return;
    auto it = p->children.find(c->depth);
    if (it != p->children.end() && it->second.get() == c) {
        graveyard_.push_back(std::move(it->second));
        p->children.erase(it);
    }
}

void Stage::each_clip(Clip* c, std::vector<Clip*>& out) {
    out.push_back(c);
    for (auto& [d, k] : c->children) each_clip(k.get(), out);
}

void Stage::apply_frame(Clip* c, int frame, bool run_scripts) {
    if (!c->timeline || frame < 0 || frame >= static_cast<int>(c->timeline->frames.size())) {
        if (c->timeline && frame >= 0) c->frame = frame;
        return;
    }
    c->frame = frame;
    const fmt::Frame& f = c->timeline->frames[frame];
    if (run_scripts) {
        for (const auto& ia : f.init_actions)
            if (init_done_.insert(&ia).second) queue_.push_back({root_.get(), &ia.actions, {}});
        for (const auto& a : f.actions) queue_.push_back({c, &a, {}});
    }
    for (const auto& tag : f.tags) {
        if (auto po = std::get_if<fmt::PlaceObject>(&tag)) {
            place(c, *po);
        } else if (auto rm = std::get_if<fmt::RemoveObject>(&tag)) {
            auto it = c->children.find(rm->depth);
            if (it != c->children.end()) remove(it->second.get());
        }
    }
}

void Stage::jump(Clip* c, int frame) {
    if (!c->timeline) return;
    int count = static_cast<int>(c->timeline->frames.size());
    if (count == 0) return;
    frame = std::clamp(frame, 0, count - 1);
    if (frame == c->frame) return;
    if (frame < c->frame) {
        // Back: rebuild the timeline's own children from frame 1.
        std::vector<Clip*> drop;
        for (auto& [d, k] : c->children)
            if (!k->script_placed) drop.push_back(k.get());
        for (Clip* k : drop) remove(k);
        for (int i = 0; i < frame; ++i) apply_frame(c, i, false);
    } else {
        for (int i = c->frame + 1; i < frame; ++i) apply_frame(c, i, false);
    }
    apply_frame(c, frame, true);
}

void Stage::advance(Clip* c) {
    if (c->removed) return;
    if (c->timeline && c->playing && c->frame >= 0) {
        int count = static_cast<int>(c->timeline->frames.size());
        if (count > 1) {
            if (c->frame + 1 >= count) jump(c, 0);
            else apply_frame(c, c->frame + 1, true);
        }
    }
    std::vector<Clip*> kids;
    for (auto& [d, k] : c->children) kids.push_back(k.get());
    for (Clip* k : kids) advance(k);
}

void Stage::event(Clip* c, uint32_t flag, const char* method) {
    for (const auto& e : c->events)
        if (e.events & flag) queue_.push_back({c, &e.actions, {}});
    if (method) {
        std::string m = method;
        queue_.push_back({c, nullptr, std::vector<uint8_t>(m.begin(), m.end())});
    }
}

void Stage::run_queue() {
    for (size_t i = 0; i < queue_.size() && i < 100000; ++i) {
        Queued q = queue_[i];
        if (q.clip->removed && !q.block) continue;
        if (q.block) {
            if (!q.clip->removed) interp_->run(std::span<const uint8_t>(q.block->bytes), q.clip->obj);
        } else {
            interp_->call_method_if_present(q.clip->obj, std::string(q.owned.begin(), q.owned.end()));
        }
    }
    queue_.clear();
}

void Stage::tick() {
    time_ms_ += movie_.header.frame_rate > 0 ? 1000.0 / movie_.header.frame_rate : 1000.0 / 12;
    advance(root_.get());
    run_queue();
    std::vector<Clip*> all;
    each_clip(root_.get(), all);
    for (Clip* c : all) event(c, 0x2, "onEnterFrame");
    run_queue();
    interp_->run_intervals();
    if (interp_->heap().size() > 50000) {
        std::vector<Object*> roots;
        for (Clip* c : all) roots.push_back(c->obj);
        interp_->collect(roots);
    }
}

void Stage::mouse_move(double x, double y) {
    mouse_x_ = x;
    mouse_y_ = y;
    std::vector<Clip*> all;
    each_clip(root_.get(), all);
    for (Clip* c : all) event(c, 0x8, "onMouseMove");
    run_queue();
}

void Stage::mouse_button(bool down) {
    std::vector<Clip*> all;
    each_clip(root_.get(), all);
    for (Clip* c : all) event(c, down ? 0x10 : 0x20, down ? "onMouseDown" : "onMouseUp");
    run_queue();
}

void Stage::key(int code, bool down) {
    if (code >= 0 && code < 256) keys_[code] = down;
    if (down) last_key_ = code;
    std::vector<Clip*> all;
    each_clip(root_.get(), all);
    for (Clip* c : all) event(c, down ? 0x40 : 0x80, nullptr);
    run_queue();
    Value key = interp_->get_variable("Key");
    if (key.is_object()) {
        std::vector<Value> args{Value(down ? "onKeyDown" : "onKeyUp")};
        interp_->call_method_if_present(key.o, "broadcastMessage", args);
    }
}

Object* Stage::parent(Object* clip) {
    Clip* c = of(clip);
    return c && c->parent ? c->parent->obj : nullptr;
}

Object* Stage::child(Object* clip, const std::string& name) {
    Clip* c = of(clip);
    if (!c) return nullptr;
    bool ci = movie_.header.version <= 6;
    for (auto& [d, k] : c->children)
        if (same_name(k->name, name, ci)) return k->obj;
    return nullptr;
}

std::string Stage::target_path(Object* clip, bool slashes) {
    Clip* c = of(clip);
    if (!c) return "";
    std::vector<std::string> parts;
    for (Clip* p = c; p && p->parent; p = p->parent) parts.push_back(p->name);
    std::string out = slashes ? "" : "_level0";
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += (slashes ? "/" : ".") + *it;
    if (slashes && out.empty()) out = "/";
    return out;
}

Value Stage::get_property(Object* clip, int index) {
    Clip* c = of(clip);
    if (!c) return {};
    using namespace swf::avm1;
    switch (index) {
    case PropX: return Value(c->x);
    case PropY: return Value(c->y);
    case PropXScale: return Value(c->xscale);
    case PropYScale: return Value(c->yscale);
    case PropCurrentFrame: return Value(c->timeline ? std::max(c->frame, 0) + 1 : 1);
    case PropTotalFrames:
    case PropFramesLoaded: return Value(c->timeline ? static_cast<int>(c->timeline->frames.size()) : 1);
    case PropAlpha: return Value(c->alpha);
    case PropVisible: return Value(c->visible);
    case PropWidth:
    case PropHeight: return Value(0);
    case PropRotation: return Value(c->rotation);
    case PropTarget: return Value(target_path(clip, true));
    case PropName: return Value(c->parent ? c->name : std::string());
    case PropDropTarget: return Value("");
    case PropUrl: return Value("file:///test.swf");
    case PropHighQuality: return Value(1);
    case PropFocusRect: return Value(true);
    case PropSoundBufTime: return Value(5);
    case PropQuality: return Value("HIGH");
    case PropXMouse: return Value(mouse_x_);
    case PropYMouse: return Value(mouse_y_);
    }
    return {};
}

void Stage::set_property(Object* clip, int index, const Value& v) {
    Clip* c = of(clip);
    if (!c) return;
    using namespace swf::avm1;
    double n = interp_->to_number(v);
    bool ok = !std::isnan(n);
    switch (index) {
    case PropX: if (ok) c->x = n; break;
    case PropY: if (ok) c->y = n; break;
    case PropXScale: if (ok) c->xscale = n; break;
    case PropYScale: if (ok) c->yscale = n; break;
    case PropAlpha: if (ok) c->alpha = n; break;
    case PropVisible: c->visible = interp_->to_boolean(v); break;
    case PropRotation:
        if (ok) {
            n = std::fmod(n, 360);
            if (n > 180) n -= 360;
            if (n < -180) n += 360;
            c->rotation = n;
        }
        break;
    case PropName: c->name = interp_->to_string(v); break;
    default: break;
    }
}

void Stage::goto_frame(Object* clip, const Value& frame, bool play) {
    Clip* c = of(clip);
    if (!c || !c->timeline) return;
    int target = -1;
    if (frame.is_string()) {
        double n = swf::avm1::string_to_number(frame.s, 6);
        if (!std::isnan(n)) target = static_cast<int>(n) - 1;
        else target = c->timeline->find_label(frame.s);
        if (target < 0) return;
    } else {
        double n = interp_->to_number(frame);
        if (std::isnan(n)) return;
        target = static_cast<int>(n) - 1;
    }
    c->playing = play;
    jump(c, target);
}

void Stage::set_playing(Object* clip, bool play) {
    if (Clip* c = of(clip)) c->playing = play;
}

void Stage::step_frame(Object* clip, int delta) {
    Clip* c = of(clip);
    if (!c) return;
    c->playing = false;
    jump(c, c->frame + delta);
}

bool Stage::clip_alive(Object* clip) {
    Clip* c = of(clip);
    return c && !c->removed;
}

double Stage::stage_width() { return movie_.header.frame_size.width() / 20.0; }
double Stage::stage_height() { return movie_.header.frame_size.height() / 20.0; }

Value Stage::clip_method(Object* clip, const std::string& name, std::vector<Value>& args, bool& handled) {
    Clip* c = of(clip);
    handled = true;
    if (!c) return {};
    auto num = [&](size_t i) { return i < args.size() ? interp_->to_number(args[i]) : NAN; };
    auto str = [&](size_t i) { return i < args.size() ? interp_->to_string(args[i]) : std::string(); };
    if (name == "getDepth") return Value(c->depth - 16384);
    if (name == "getNextHighestDepth") {
        int d = 0;
        for (auto& [k, v] : c->children) d = std::max(d, k - 16384 + 1);
        return Value(d);
    }
    if (name == "createEmptyMovieClip" || name == "attachMovie" || name == "duplicateMovieClip") {
        if (c->removed) return {};
        Clip* parent = c;
        uint16_t character = 0;
        std::string nm;
        double depth;
        if (name == "attachMovie") {
            auto it = movie_.exports.find(str(0));
            if (it == movie_.exports.end()) return {};
            character = it->second;
            nm = str(1);
            depth = num(2);
        } else if (name == "createEmptyMovieClip") {
            nm = str(0);
            depth = num(1);
        } else {
            if (!c->parent) return {};
            parent = c->parent;
            character = c->character;
            nm = str(0);
            depth = num(1);
        }
        if (std::isnan(depth)) return {};
        Clip* k = make_child(parent, static_cast<int>(depth) + 16384, character, nm);
        k->script_placed = true;
        if (name == "duplicateMovieClip") {
            k->x = c->x, k->y = c->y, k->xscale = c->xscale, k->yscale = c->yscale, k->rotation = c->rotation;
            k->alpha = c->alpha, k->visible = c->visible, k->events = c->events;
        }
        if (name == "createEmptyMovieClip") {
            static const fmt::Timeline empty_timeline{{fmt::Frame{}}};
            k->timeline = &empty_timeline;
        }
        if (k->timeline) apply_frame(k, 0, true);
        if (args.size() > 3 && name == "attachMovie" && args[3].is_object()) {
            for (auto* p : args[3].o->own_properties()) interp_->set_member(Value(k->obj), p->name, p->value);
        }
        event(k, 0x1, "onLoad");
        run_queue();
        return Value(k->obj);
    }
    if (name == "removeMovieClip") {
        if (c->parent && c->depth >= 0) remove(c);
        return {};
    }
    if (name == "swapDepths") {
        if (!c->parent || args.empty()) return {};
        Clip* p = c->parent;
        int d;
        if (args[0].is_object()) {
            Clip* o = of(args[0].o);
            if (!o || o->parent != p) return {};
            d = o->depth;
        } else {
            double n = num(0);
            if (std::isnan(n)) return {};
            d = static_cast<int>(n) + 16384;
        }
        auto mine = std::move(p->children[c->depth]);
        p->children.erase(c->depth);
        auto other = p->children.find(d);
        if (other != p->children.end()) {
            auto o = std::move(other->second);
            p->children.erase(other);
            o->depth = c->depth;
            p->children[o->depth] = std::move(o);
        }
        mine->depth = d;
        p->children[d] = std::move(mine);
        return {};
    }
    if (name == "call") {
        Value f = args.empty() ? Value() : args[0];
        int target = -1;
        if (f.is_string()) target = c->timeline ? c->timeline->find_label(f.s) : -1;
        if (target < 0) {
            double n = interp_->to_number(f);
            if (!std::isnan(n)) target = static_cast<int>(n) - 1;
        }
        if (c->timeline && target >= 0 && target < static_cast<int>(c->timeline->frames.size()))
            for (const auto& a : c->timeline->frames[target].actions) interp_->run(std::span<const uint8_t>(a.bytes), c->obj);
        return {};
    }
    if (name == "getBytesLoaded" || name == "getBytesTotal") return Value(static_cast<double>(movie_.header.file_length));
    if (name == "hitTest") return Value(false);
    if (name == "getBounds" || name == "getRect") {
        Object* o = interp_->new_object();
        for (const char* k : {"xMin", "xMax", "yMin", "yMax"}) o->put(k, Value(0));
        return Value(o);
    }
    if (name == "localToGlobal" || name == "globalToLocal") {
        if (args.empty() || !args[0].is_object()) return {};
        double sx = 0, sy = 0;
        for (Clip* p = c; p && p->parent; p = p->parent) sx += p->x, sy += p->y;
        double sign = name == "localToGlobal" ? 1 : -1;
        Value pt = args[0];
        interp_->set_member(pt, "x", Value(interp_->to_number(interp_->get_member(pt, "x")) + sign * sx));
        interp_->set_member(pt, "y", Value(interp_->to_number(interp_->get_member(pt, "y")) + sign * sy));
        return {};
    }
    handled = name.rfind("Color.", 0) == 0 || name == "startDrag" || name == "stopDrag";
    return {};
}

}  // namespace trace_host
