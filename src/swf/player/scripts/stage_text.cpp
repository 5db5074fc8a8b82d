// Text fields on the stage: the TextField object's properties and methods,
// createTextField, variable binding and the layout that follows each change.
#include <algorithm>
#include <cmath>

#include "swf/player/scripts/stage_scripts.h"
#include "swf/avm1/text_objects.h"
#include "swf/player/hit_test.h"
#include "swf/player/stage.h"

namespace swf::avm1 {

using player::CharFormat;
using player::Clip;
using player::TextFieldState;
using Kind = player::DisplayNode::Kind;

namespace {

const char* const kAligns[] = {"left", "right", "center", "justify"};
const char* const kAutoSizes[] = {"none", "left", "center", "right"};

CharFormat format_of_tag(const format::EditText& e, const format::Font* font) {
    CharFormat f;
    if (font && !font->name.empty()) f.font = font->name;
    // A plain field's text takes the font's style; HTML text gets its style from its tags alone.
    if (font && !e.html) f.bold = font->bold, f.italic = font->italic;
    f.size = e.font_height / 20.0;
    f.color = (uint32_t(e.color.r) << 16) | (uint32_t(e.color.g) << 8) | e.color.b;
    f.align = static_cast<int>(e.align) & 3;
    f.left_margin = e.left_margin / 20.0, f.right_margin = e.right_margin / 20.0;
    f.indent = static_cast<int16_t>(e.indent) / 20.0, f.leading = e.leading / 20.0;  // the tag's indent is signed
    return f;
}

// A box edge in twips, held where 32-bit arithmetic stays safe.
int32_t box_twips(double v) {
    return std::isnan(v) ? 0 : static_cast<int32_t>(std::clamp(std::round(v), -1073741824.0, 1073741824.0));
}

// The last first line that still fills the box when scrolled to.
int max_scroll(const TextFieldState& f) {
    const double box = f.def->bounds.y_max - f.def->bounds.y_min - 80;
    const auto& lines = f.layout.lines;
    if (lines.empty()) return 1;
    double total = lines.back().top + lines.back().ascent + lines.back().descent;
    int maxs = 1;
    for (size_t i = 0; i < lines.size() && total - lines[i].top > box + 0.5; ++i) maxs = static_cast<int>(i) + 2;
    return std::min<int>(maxs, static_cast<int>(lines.size()));
}

// How far (twips) the lines before the first shown one push the text up.
double scroll_offset(const TextFieldState& f) {
    const auto& lines = f.layout.lines;
    return f.scroll > 1 && static_cast<size_t>(f.scroll - 1) < lines.size() ? lines[f.scroll - 1].top : 0;
}

// How far (px) the text can scroll sideways: what is wider than the box; none when wrapping.
double max_hscroll(const TextFieldState& f) {
    const format::EditText& d = *f.def;
    double over = f.layout.text_width - (d.bounds.x_max - d.bounds.x_min - 80);
    return d.word_wrap || over <= 0 ? 0.0 : std::round(over / 20);
}

}  // namespace

TextFieldState* StageScripts::field_of(Clip& c) {
    if (c.kind != Kind::EditText) return nullptr;
    auto it = fields_.find(c.serial);
    if (it != fields_.end()) return &it->second;
    auto e = std::get_if<std::shared_ptr<const format::EditText>>(&c.character);
    if (!e || !*e) return nullptr;
    TextFieldState& f = fields_[c.serial];
    f.def = std::make_shared<format::EditText>(**e);
    c.character = std::shared_ptr<const format::EditText>(f.def);
    // The tag's font, also when it is defined after the field.
    std::shared_ptr<const format::Font> font = f.def->font;
    if (!font && f.def->has_font) {
        const auto& dict = stage_.movie_of(c).dictionary;
        auto it = dict.find(f.def->font_id);
        if (it != dict.end())
            if (auto p = std::get_if<std::shared_ptr<const format::Font>>(&it->second)) font = *p;
    }
    f.new_format = format_of_tag(*f.def, font.get());
    f.html = f.def->html;
    f.selectable = !f.def->no_select;
    f.input = !f.def->read_only;
    f.max_chars = f.def->has_max_length ? f.def->max_length : 0;
    f.variable = f.def->variable_name;
    f.auto_size = f.def->auto_size ? 1 : 0;
    f.background = f.def->border;
    f.embed_fonts = f.def->use_outlines;
    const std::string& init = f.def->initial_text;
    if (f.html) {
        // An HTML field the tag gives no text starts its paragraphs left aligned.
        if (init.empty()) f.new_format.align = 0;
        f.content = player::parse_html(init, f.new_format, f.def->multiline, false);
    } else {
        f.content.text = player::field_newlines(player::utf8_to_u32(init));
        f.content.formats.assign(f.content.text.size(), f.new_format);
    }
    relayout(c, f);
    return &f;
}

void StageScripts::relayout(Clip& c, TextFieldState& f) {
    format::EditText& d = *f.def;
    player::FieldGeometry g;
    g.word_wrap = d.word_wrap, g.password = d.password;
    g.trim_aligned_spaces = interp_->version() >= 8;
    g.embedded = f.embed_fonts;
    if (f.embed_fonts) {
        g.font = d.font;
        const auto& dict = stage_.movie_of(c).dictionary;
        g.font_named = [&dict](const std::string& name, bool bold, bool italic) {
            return player::embedded_font(dict, name, bold, italic);
        };
    }
    g.bounds = d.bounds;
    f.layout = player::layout_field(g, f.content);
    if (f.auto_size) {
        // The box follows the text: wider or narrower about the side it keeps.
        const double gutter = 80;
        if (!d.word_wrap) {
            double w = std::ceil(f.layout.text_width) + gutter;
            double x0 = d.bounds.x_min, x1 = d.bounds.x_max;
            if (f.auto_size == 1) x1 = x0 + w;
            else if (f.auto_size == 3) x0 = x1 - w;
            else {
                double mid = (x0 + x1) / 2;
                x0 = mid - w / 2, x1 = mid + w / 2;
            }
            d.bounds.x_min = box_twips(x0), d.bounds.x_max = box_twips(x1);
        }
        d.bounds.y_max = box_twips(d.bounds.y_min + std::ceil(f.layout.text_height) + gutter);
        g.bounds = d.bounds;
        f.layout = player::layout_field(g, f.content);
    }
    c.field_frame = player::FieldFrame{f.background, d.border, f.background_color, f.border_color};
    // Scrolled text: lines before the first shown one move out of the box.
    int maxs = max_scroll(f);
    f.scroll = std::clamp(f.scroll, 1, maxs);
    c.runs = f.layout.runs;
    if (const double off = scroll_offset(f); off != 0) {
        std::vector<format::TextRun> shown;
        for (auto r : c.runs) {
            r.y -= off;
            if (r.y >= d.bounds.y_min) shown.push_back(std::move(r));
        }
        c.runs = std::move(shown);
    }
}

bool StageScripts::click_link(Clip& c) {
    TextFieldState* f = field_of(c);
    if (!f) return false;
    bool ok = false;
    const format::Matrix inv = player::global_matrix(c).inverse(ok);
    if (!ok) return false;
    const double sx = mouse_x_ * 20, sy = mouse_y_ * 20;
    const double x = inv.a * sx + inv.c * sy + inv.tx, y = inv.b * sx + inv.d * sy + inv.ty;
    const double hscrolled = std::min(f->hscroll, max_hscroll(*f)) * 20;
    const size_t k = player::char_at(f->layout, x + hscrolled, y + scroll_offset(*f));
    if (k >= f->content.formats.size() || f->content.formats[k].url.empty()) return false;
    const std::string& url = f->content.formats[k].url;
    static const std::string kScheme = "asfunction:";
    if (url.rfind(kScheme, 0) != 0) {
        url_request(url, f->content.formats[k].target, 0);
        return true;
    }
    // asfunction:name[,argument]: the name is a path from the field's timeline
    // (or a global), the object holding the function is `this`, and the rest
    // after the first comma is one string argument.
    const std::string call = url.substr(kScheme.size());
    const size_t comma = call.find(',');
    const std::string path = call.substr(0, comma);
    if (path.empty()) return true;
    std::vector<Value> args;
    if (comma != std::string::npos) args.push_back(Value(call.substr(comma + 1)));
    Value holder(object_of(c.parent ? *c.parent : stage_.root()));
    std::string name = path;
    for (size_t dot; (dot = name.find('.')) != std::string::npos; name = name.substr(dot + 1))
        holder = interp_->get_member(holder, name.substr(0, dot));
    if (path.find('.') == std::string::npos && interp_->get_member(holder, name).is_undefined())
        holder = Value(interp_->global());
    if (holder.is_object()) interp_->call_method_if_present(holder.o, name, args);
    stage_.run_scripts();
    return true;
}

void StageScripts::set_field_text(Clip& c, TextFieldState& f, const std::string& text, bool from_variable) {
    std::u32string t = player::field_newlines(player::utf8_to_u32(text));
    if (t == f.content.text) {
        bool same = true;
        for (const auto& cf : f.content.formats) same = same && cf == f.new_format;
        if (same) return;
    }
    f.content.text = std::move(t);
    f.content.formats.assign(f.content.text.size(), f.new_format);
    relayout(c, f);
    if (!from_variable) bind_back(c, f);
}

// A field with a style sheet reads and writes its text as HTML, whatever its html flag.
bool StageScripts::html_text_of(Clip& c, const TextFieldState& f) const {
    return f.html || style_sheets_.count(c.serial);
}

void StageScripts::set_field_html(Clip& c, TextFieldState& f, const std::string& html) {
    f.content = player::parse_html(html, f.new_format, f.def->multiline, f.condense_white);
    relayout(c, f);
}

// The object and name a field's variable path names, from the field's
// timeline ("v", "mc.v", "_root.a.v", "/a:v", "../v").
bool StageScripts::variable_slot(Clip& c, const std::string& path, Value& holder, std::string& name) {
    if (!c.parent) return false;
    size_t cut = path.find_last_of(":.");
    if (cut == std::string::npos) cut = path.find_last_of('/');
    holder = Value(object_of(*c.parent));
    name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (cut == std::string::npos) return !name.empty();
    std::string prefix = path.substr(0, cut);
    size_t i = 0;
    if (!prefix.empty() && prefix[0] == '/') {
        holder = Value(root());
        i = 1;
    }
    for (int guard = 0; i <= prefix.size() && guard < 64; ++guard) {
        size_t j = prefix.find_first_of("./", i);
        if (j == std::string::npos) j = prefix.size();
        std::string part = prefix.substr(i, j - i);
        if (part == "..") part = "_parent";
        if (!part.empty()) holder = interp_->get_member(holder, part);
        if (!holder.is_object()) return false;
        i = j + 1;
    }
    return !name.empty();
}

// The bound variable takes what the field now holds (its HTML for an HTML field).
void StageScripts::bind_back(Clip& c, TextFieldState& f) {
    Value holder;
    std::string name;
    if (f.variable.empty() || !variable_slot(c, f.variable, holder, name)) return;
    std::string shown = f.html ? player::to_html(f.content, f.new_format) : player::u32_to_utf8(f.content.text);
    interp_->set_member(holder, name, Value(shown));
    // A variable that refused the write still holds its old value; the field
    // keeps its own text until the variable next changes.
    Value now = interp_->get_member(holder, name);
    f.variable_seen = now.is_undefined() ? shown : interp_->to_string(now);
    f.has_variable_seen = true;
}

// A bound variable's value shown in its field.
void StageScripts::show_value(Clip& c, TextFieldState& f, const std::string& s) {
    if (f.html) {
        if (s != player::to_html(f.content, f.new_format)) set_field_html(c, f, s);
    } else if (s != player::u32_to_utf8(f.content.text)) {
        set_field_text(c, f, s, true);
    }
}

void StageScripts::init_text_object(Clip& c, Object* o) {
    o->proto = interp_->prototype_of("TextField");
    // Every field broadcasts to its listeners, itself first.
    Value bc = interp_->get_variable("AsBroadcaster");
    if (bc.is_object()) {
        std::vector<Value> a{Value(o)};
        Value init = interp_->get_member(bc, "initialize");
        interp_->call(init, bc, a);
        Value listeners = interp_->get_member(Value(o), "_listeners");
        if (listeners.is_object() && listeners.o->kind == Object::Kind::Array)
            static_cast<Array*>(listeners.o)->items.push_back(Value(o));
    }
    (void)c;
}

void StageScripts::text_placed(Clip& clip) {
    object_of(clip);
    TextFieldState* f = field_of(clip);
    if (!f) return;
    // A bound variable that is not set yet takes the field's text (when the
    // tag gives one); one that is set gives its value to the field.
    attach_variable(clip, *f);
}

void StageScripts::attach_variable(Clip& c, TextFieldState& f) {
    Value holder;
    std::string name;
    if (f.variable.empty() || !variable_slot(c, f.variable, holder, name)) return;
    Value v = interp_->get_member(holder, name);
    if (!v.is_undefined()) {
        f.variable_seen = interp_->to_string(v);
        f.has_variable_seen = true;
        show_value(c, f, f.variable_seen);
    } else if (!f.def->initial_text.empty()) {
        // An unset variable starts from the tag's text, whatever the field shows now.
        if (f.html) set_field_html(c, f, f.def->initial_text);
        else set_field_text(c, f, f.def->initial_text, true);
        bind_back(c, f);
    }
}

// A bound field shows its variable's value as it is now.
void StageScripts::pull_variable(Clip& c, TextFieldState& f) {
    Value holder;
    std::string name;
    if (f.variable.empty() || !variable_slot(c, f.variable, holder, name)) return;
    // Only timelines' variables are watched; an object's are written, not read back.
    if (holder.o->kind != Object::Kind::Clip) return;
    Value v = interp_->get_member(holder, name);
    if (v.is_undefined()) return;
    std::string s = interp_->to_string(v);
    if (f.has_variable_seen && s == f.variable_seen) return;
    f.variable_seen = s;
    f.has_variable_seen = true;
    show_value(c, f, s);
}

// Text fields bound to a variable show its value as it changes.
void StageScripts::sync_texts(Clip& c) {
    for (auto& [d, k] : c.children) {
        if (k->kind == Kind::EditText) {
            TextFieldState* f = field_of(*k);
            if (f && !f->variable.empty()) {
                pull_variable(*k, *f);
            }
        }
        sync_texts(*k);
    }
}

double StageScripts::text_origin(Clip& c, bool x) {
    if (c.kind != Kind::EditText) return 0;
    auto e = std::get_if<std::shared_ptr<const format::EditText>>(&c.character);
    if (!e || !*e) return 0;
    return x ? (*e)->bounds.x_min : (*e)->bounds.y_min;
}

void StageScripts::resize_text_field(Clip& c, bool width, double px) {
    TextFieldState* f = field_of(c);
    if (!f) return;
    int32_t tw = to_int32(std::trunc(px * 20));
    if (width) f->def->bounds.x_max = box_twips(double(f->def->bounds.x_min) + tw);
    else f->def->bounds.y_max = box_twips(double(f->def->bounds.y_min) + tw);
    relayout(c, *f);
}

Clip* StageScripts::create_text_field(Clip& parent, const std::string& name, int depth, double x, double y, double w,
                                      double h) {
    if (depth > 0xFFFF) return nullptr;
    Clip* c = fresh_child(parent, depth, Kind::EditText, name, false);
    if (!c) return nullptr;
    auto e = std::make_shared<format::EditText>();
    e->bounds = {0, to_int32(std::round(w * 20)), 0, to_int32(std::round(h * 20))};
    e->read_only = true;
    e->font_height = 240;
    c->character = std::shared_ptr<const format::EditText>(e);
    c->place.matrix.tx = to_int32(std::round(x * 20));
    c->place.matrix.ty = to_int32(std::round(y * 20));
    Clip& ref = *c;
    object_of(ref);
    field_of(ref);
    return &ref;
}

Value StageScripts::text_format_of(TextFieldState& f, size_t begin, size_t end) {
    Object* tf = make_text_format(*interp_);
    const auto& fm = f.content.formats;
    end = std::min(end, fm.size());
    std::vector<const CharFormat*> chars;
    for (size_t k = begin; k < end; ++k) chars.push_back(&fm[k]);
    if (chars.empty()) chars.push_back(begin < fm.size() ? &fm[begin] : &f.new_format);
    auto all = [&](auto get) {
        for (const CharFormat* c : chars)
            if (!(get(*c) == get(*chars[0]))) return false;
        return true;
    };
    Value t(tf);
    auto put = [&](const char* n, bool same, Value v) {
        if (same) set_text_format_slot(*interp_, t, n, v);
    };
    const CharFormat& a = *chars[0];
    // Margins, indent and leading read back in whole pixels, halves to even.
    put("font", all([](const CharFormat& c) { return c.font; }), Value(a.font));
    put("size", all([](const CharFormat& c) { return c.size; }), Value(a.size));
    put("color", all([](const CharFormat& c) { return c.color; }), Value(static_cast<double>(a.color)));
    put("bold", all([](const CharFormat& c) { return c.bold; }), Value(a.bold));
    put("italic", all([](const CharFormat& c) { return c.italic; }), Value(a.italic));
    put("underline", all([](const CharFormat& c) { return c.underline; }), Value(a.underline));
    put("url", all([](const CharFormat& c) { return c.url; }), Value(a.url));
    put("target", all([](const CharFormat& c) { return c.target; }), Value(a.target));
    put("align", all([](const CharFormat& c) { return c.align; }), Value(kAligns[a.align & 3]));
    put("leftMargin", all([](const CharFormat& c) { return c.left_margin; }), Value(std::nearbyint(a.left_margin)));
    put("rightMargin", all([](const CharFormat& c) { return c.right_margin; }), Value(std::nearbyint(a.right_margin)));
    put("indent", all([](const CharFormat& c) { return c.indent; }), Value(std::nearbyint(a.indent)));
    put("leading", all([](const CharFormat& c) { return c.leading; }), Value(std::nearbyint(a.leading)));
    put("blockIndent", all([](const CharFormat& c) { return c.block_indent; }), Value(std::nearbyint(a.block_indent)));
    put("bullet", all([](const CharFormat& c) { return c.bullet; }), Value(a.bullet));
    if (all([](const CharFormat& c) { return c.tab_stops; })) {
        std::vector<Value> stops;
        for (double s : a.tab_stops) stops.push_back(Value(s));
        put("tabStops", true, Value(interp_->new_array(std::move(stops))));
    }
    put("kerning", all([](const CharFormat& c) { return c.kerning; }), Value(a.kerning));
    put("letterSpacing", all([](const CharFormat& c) { return c.letter_spacing; }), Value(a.letter_spacing));
    return t;
}

namespace {

// The set values of a TextFormat onto a character's format.
void merge_format(Interp& I, const Value& tf, CharFormat& f, bool paragraph) {
    Value v;
    auto num = [&](const char* n, double& dst, bool non_negative) {
        if (text_format_slot(tf, n, v) && !v.is_null()) {
            double x = I.to_number(v);
            if (std::isfinite(x)) dst = non_negative ? std::max(0.0, x) : x;
        }
    };
    auto flag = [&](const char* n, bool& dst) {
        if (text_format_slot(tf, n, v) && !v.is_null()) dst = I.to_boolean(v);
    };
    auto str = [&](const char* n, std::string& dst) {
        if (text_format_slot(tf, n, v) && !v.is_null()) dst = I.to_string(v);
    };
    str("font", f.font);
    num("size", f.size, true);
    f.size = std::min(f.size, 10000.0);  // keeps layout sums finite and small
    if (text_format_slot(tf, "color", v) && !v.is_null()) f.color = to_uint32(I.to_number(v)) & 0xffffff;
    flag("bold", f.bold);
    flag("italic", f.italic);
    flag("underline", f.underline);
    str("url", f.url);
    str("target", f.target);
    flag("kerning", f.kerning);
    num("letterSpacing", f.letter_spacing, false);
    if (!paragraph) return;
    if (text_format_slot(tf, "align", v) && v.is_string())
        for (int i = 0; i < 4; ++i)
            if (v.s == kAligns[i]) f.align = i;
    num("leftMargin", f.left_margin, true);
    num("rightMargin", f.right_margin, true);
    num("indent", f.indent, I.version() < 8);  // negative from SWF 8 on
    num("leading", f.leading, I.version() < 8);
    num("blockIndent", f.block_indent, true);
    flag("bullet", f.bullet);
    if (text_format_slot(tf, "tabStops", v) && v.is_object() && v.o->kind == Object::Kind::Array) {
        f.tab_stops.clear();
        for (const Value& s : static_cast<Array*>(v.o)->items) f.tab_stops.push_back(I.to_number(s));
    }
}

}  // namespace

void StageScripts::apply_text_format(TextFieldState& f, const Value& tf, size_t begin, size_t end) {
    auto& t = f.content;
    end = std::min(end, t.text.size());
    if (begin >= end) return;
    for (size_t k = begin; k < end; ++k) merge_format(*interp_, tf, t.formats[k], false);
    // Paragraph values reach every character of the paragraphs touched.
    size_t p0 = begin;
    while (p0 > 0 && t.text[p0 - 1] != '\r') --p0;
    size_t p1 = end;
    while (p1 < t.text.size() && t.text[p1 - 1] != '\r') ++p1;
    for (size_t k = p0; k < p1; ++k) {
        CharFormat para = t.formats[k];
        merge_format(*interp_, tf, para, true);
        CharFormat& d = t.formats[k];
        d.align = para.align, d.left_margin = para.left_margin, d.right_margin = para.right_margin;
        d.indent = para.indent, d.leading = para.leading, d.block_indent = para.block_indent;
        d.bullet = para.bullet, d.tab_stops = para.tab_stops;
    }
}

Value StageScripts::text_method(Clip& c, const std::string& name, std::vector<Value>& args) {
    auto num = [&](size_t i) { return i < args.size() ? interp_->to_number(args[i]) : NAN; };
    auto str = [&](size_t i) { return i < args.size() ? interp_->to_string(args[i]) : std::string(); };
    if (name == "createTextField") {
        if (args.size() < 6) return {};
        double depth = num(1);
        if (std::isnan(depth)) return {};
        // Position and size are whole pixels, truncated. A negative size
        // grows the box left or up from the position (its _width is the magnitude).
        auto whole = [&](size_t i) { return static_cast<double>(to_int32(std::trunc(num(i)))); };
        Clip* k = create_text_field(c, str(0), to_bounded_int(depth) + 16384, whole(2), whole(3), whole(4), whole(5));
        if (!k) return {};
        return interp_->version() >= 8 ? Value(object_of(*k)) : Value();
    }
    if (name == "TextSnapshot.text") {
        // The static texts placed in the clip, a line end between lines.
        std::u32string out;
        for (const auto& [depth, k] : c.children) {
            auto t = std::get_if<std::shared_ptr<const format::StaticText>>(&k->character);
            if (k->kind != Kind::Text || !t || !*t) continue;
            const format::TextRun* prev = nullptr;
            for (const auto& run : (*t)->runs) {
                // Records on one baseline are one line.
                if (!out.empty() && (!prev || prev->y != run.y)) out.push_back(U'\n');
                prev = &run;
                // A font defined after the text gives the codes now.
                std::shared_ptr<const format::Font> font = run.font;
                if (!font) {
                    const auto& dict = stage_.movie_of(*k).dictionary;
                    auto it = dict.find(run.font_id);
                    if (it != dict.end())
                        if (auto f = std::get_if<std::shared_ptr<const format::Font>>(&it->second)) font = *f;
                }
                for (const auto& g : run.glyphs) {
                    uint32_t code = g.code;
                    if (!code && font && g.index < font->glyphs.size()) code = font->glyphs[g.index].code;
                    out.push_back(static_cast<char32_t>(code));
                }
            }
        }
        return Value(player::u32_to_utf8(out));
    }
    TextFieldState* fp = field_of(c);
    if (!fp) return {};
    TextFieldState& f = *fp;
    pull_variable(c, f);  // scripts see a bound field as its variable is now
    format::EditText& d = *f.def;
    const size_t n = f.content.text.size();
    auto index = [&](size_t i, size_t dflt) -> size_t {
        double v = num(i);
        if (std::isnan(v)) return dflt;
        return static_cast<size_t>(std::clamp<double>(std::trunc(v), 0, static_cast<double>(n)));
    };
    // The plain true/false properties, and whether a change moves the text.
    auto flag_of = [&](const std::string& p, bool& moves) -> bool* {
        struct Entry {
            const char* name;
            bool* field;
            bool moves;
        };
        const Entry entries[] = {
            {"html", &f.html, false},           {"multiline", &d.multiline, false},
            {"wordWrap", &d.word_wrap, true},   {"password", &d.password, true},
            {"border", &d.border, false},       {"background", &f.background, false},
            {"selectable", &f.selectable, false}, {"embedFonts", &f.embed_fonts, true},
            {"condenseWhite", &f.condense_white, false}, {"mouseWheelEnabled", &f.mouse_wheel, false},
        };
        for (const auto& e : entries)
            if (p == e.name) {
                moves = e.moves;
                return e.field;
            }
        return nullptr;
    };
    bool moves = false;
    if (name == "TextField.get") {
        std::string p = str(0);
        if (bool* flag = flag_of(p, moves)) return Value(*flag);
        if (p == "text") return Value(player::u32_to_utf8(f.content.text));
        if (p == "htmlText")
            return Value(html_text_of(c, f) ? player::to_html(f.content, f.new_format) : player::u32_to_utf8(f.content.text));
        if (p == "backgroundColor") return Value(static_cast<double>(f.background_color));
        if (p == "borderColor") return Value(static_cast<double>(f.border_color));
        if (p == "textColor")
            return Value(static_cast<double>(n ? f.content.formats[0].color : f.new_format.color));
        if (p == "autoSize") return Value(kAutoSizes[f.auto_size & 3]);
        if (p == "type") return Value(f.input ? "input" : "dynamic");
        if (p == "variable") return f.variable.empty() ? Value::null() : Value(f.variable);
        if (p == "maxChars") return f.max_chars ? Value(f.max_chars) : Value::null();
        if (p == "restrict") return f.has_restrict ? Value(f.restrict) : Value::null();
        if (p == "length") return Value(static_cast<double>(n));
        // Whole pixels, cut down.
        if (p == "textWidth") return Value(std::floor(f.layout.text_width / 20));
        if (p == "textHeight") return Value(std::floor(f.layout.text_height / 20));
        if (p == "scroll") return Value(f.scroll);
        if (p == "maxscroll" || p == "bottomScroll") {
            const auto& lines = f.layout.lines;
            const double box = d.bounds.y_max - d.bounds.y_min - 80;
            int maxs = max_scroll(f);
            if (p == "maxscroll") return Value(maxs);
            int bottom = f.scroll;
            if (!lines.empty() && static_cast<size_t>(f.scroll - 1) < lines.size()) {
                double top = lines[f.scroll - 1].top;
                for (size_t i = f.scroll; i < lines.size(); ++i)
                    if (lines[i].top + lines[i].ascent + lines[i].descent - top <= box + 0.5) bottom = static_cast<int>(i) + 1;
            }
            return Value(bottom);
        }
        if (p == "hscroll") return Value(f.hscroll);
        if (p == "maxhscroll") return Value(max_hscroll(f));
        if (p == "tabIndex") return input_->tab_index(c);
        if (p == "styleSheet") {
            auto it = style_sheets_.find(c.serial);
            return it == style_sheets_.end() ? Value() : Value(it->second);
        }
        if (p == "filters") return Value(interp_->new_array());
        if (p == "sharpness") return Value(f.sharpness);
        if (p == "thickness") return Value(f.thickness);
        if (p == "antiAliasType") return Value(f.anti_alias);
        if (p == "gridFitType") return Value(f.grid_fit);
        return {};
    }
    if (name == "TextField.set") {
        std::string p = str(0);
        const Value v = args.size() > 1 ? args[1] : Value();
        bool b = interp_->to_boolean(v);
        auto color = [&]() { return to_uint32(interp_->to_number(v)) & 0xffffff; };
        if (p == "text") {
            set_field_text(c, f, interp_->to_string(v), false);
        } else if (p == "htmlText") {
            if (!html_text_of(c, f)) {
                set_field_text(c, f, interp_->to_string(v), false);
            } else {
                set_field_html(c, f, interp_->to_string(v));
                bind_back(c, f);
            }
        } else if (bool* flag = flag_of(p, moves)) {
            *flag = b;
            if (moves) relayout(c, f);
            c.field_frame.background = f.background, c.field_frame.border = d.border;
        } else if (p == "backgroundColor") {
            f.background_color = color();
            c.field_frame.background_color = f.background_color;
        } else if (p == "borderColor") {
            f.border_color = color();
            c.field_frame.border_color = f.border_color;
        } else if (p == "textColor") {
            uint32_t col = color();
            for (auto& cf : f.content.formats) cf.color = col;
            f.new_format.color = col;
            relayout(c, f);
        } else if (p == "autoSize") {
            int mode = 0;
            if (v.is_bool()) mode = v.b ? 1 : 0;
            else if (v.is_string() || v.is_object()) {
                // Names in any case; objects by their string.
                std::string m = interp_->to_string(v);
                for (char& ch : m) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                for (int i = 0; i < 4; ++i)
                    if (m == kAutoSizes[i]) mode = i;
            }
            f.auto_size = mode;
            relayout(c, f);
        } else if (p == "type") {
            std::string t = interp_->to_string(v);
            if (t == "input") f.input = true;
            else if (t == "dynamic") f.input = false;
        } else if (p == "variable") {
            f.variable = v.is_nullish() ? std::string() : interp_->to_string(v);
            attach_variable(c, f);
        } else if (p == "maxChars") {
            double m = interp_->to_number(v);
            f.max_chars = v.is_nullish() || !std::isfinite(m) ? 0 : std::max(0, to_bounded_int(m));
        } else if (p == "restrict") {
            f.has_restrict = !v.is_nullish();
            f.restrict = f.has_restrict ? interp_->to_string(v) : std::string();
        } else if (p == "scroll") {
            // NaN, negative and huge values scroll to the top (the limit is
            // where the player's own conversion overflows).
            double s = interp_->to_number(v);
            f.scroll = std::isnan(s) || s < 0 || s >= 767100486418433.0 ? 1 : to_bounded_int(std::trunc(s));
            relayout(c, f);
        } else if (p == "antiAliasType" || p == "gridFitType") {
            // Only the known names are taken.
            std::string t = interp_->to_string(v);
            if (p == "antiAliasType" && (t == "normal" || t == "advanced")) f.anti_alias = t;
            if (p == "gridFitType" && (t == "none" || t == "pixel" || t == "subpixel")) f.grid_fit = t;
        } else if (p == "sharpness" || p == "thickness") {
            double x = interp_->to_number(v);
            if (std::isfinite(x)) (p == "sharpness" ? f.sharpness : f.thickness) = x;
        } else if (p == "hscroll") {
            f.hscroll = std::clamp(static_cast<double>(to_int32(interp_->to_number(v))), 0.0, max_hscroll(f));
        } else if (p == "styleSheet") {
            if (v.is_object()) style_sheets_[c.serial] = v.o;
            else style_sheets_.erase(c.serial);
        } else if (p == "tabIndex") {
            input_->set_tab_index(c, v);
        }
        return {};
    }
    if (name == "TextField.getTextFormat") {
        size_t b = index(0, 0);
        size_t e = args.size() >= 2 ? index(1, n) : args.size() == 1 ? b + 1 : n;
        return text_format_of(f, b, e);
    }
    if (name == "TextField.getNewTextFormat") {
        TextFieldState tmp;
        tmp.new_format = f.new_format;
        return text_format_of(tmp, 0, 0);
    }
    if (name == "TextField.setNewTextFormat") {
        if (!args.empty()) merge_format(*interp_, args[0], f.new_format, true);
        return {};
    }
    if (name == "TextField.setTextFormat") {
        if (args.empty()) return {};
        const Value& tf = args.back();
        size_t b = 0, e = n;
        if (args.size() == 2) b = index(0, 0), e = b + 1;
        else if (args.size() >= 3) b = index(0, 0), e = index(1, n);
        apply_text_format(f, tf, b, e);
        relayout(c, f);
        return {};
    }
    if (name == "TextField.replaceText" || name == "TextField.replaceSel") {
        size_t b = name == "TextField.replaceSel" ? n : index(0, 0);
        size_t e = name == "TextField.replaceSel" ? n : std::max(b, index(1, n));
        bool selected = name == "TextField.replaceSel" && input_->selection_of(c, b, e);
        b = std::min(b, n), e = std::min(std::max(b, e), n);
        std::u32string ins = player::field_newlines(player::utf8_to_u32(str(name == "TextField.replaceSel" ? 0 : 2)));
        if (selected) input_->set_caret(b + ins.size());
        CharFormat fmt = b < n ? f.content.formats[b] : n ? f.content.formats[n - 1] : f.new_format;
        f.content.text.replace(b, e - b, ins);
        f.content.formats.erase(f.content.formats.begin() + static_cast<long>(b), f.content.formats.begin() + static_cast<long>(e));
        f.content.formats.insert(f.content.formats.begin() + static_cast<long>(b), ins.size(), fmt);
        relayout(c, f);
        return {};
    }
    if (name == "TextField.removeTextField") {
        if (!c.parent || c.depth < 16384) return {};
        Clip* p = c.parent;
        auto it = p->children.find(c.depth);
        if (it != p->children.end() && it->second.get() == &c) {
            stage_.destroy_tree(c);
            p->children.erase(it);
        }
        return {};
    }
    if (name == "TextField.getDepth") return Value(static_cast<double>(c.depth) - 16384);
    return {};
}

}  // namespace swf::avm1
