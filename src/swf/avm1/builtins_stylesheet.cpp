// TextField.StyleSheet: named styles (plain objects of CSS properties), read
// from CSS text or a file, and turned into TextFormats.
#include <cmath>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "swf/avm1/builtins.h"
#include "swf/avm1/text_objects.h"

namespace swf::avm1 {

namespace {

struct StyleSheetData : NativeData {
    std::vector<std::pair<std::string, Object*>> styles;  // in the order first set
    void trace(std::vector<Object*>& out) const override {
        for (const auto& s : styles) out.push_back(s.second);
    }
    Object** find(const std::string& name) {
        for (auto& s : styles)
            if (s.first == name) return &s.second;
        return nullptr;
    }
};

StyleSheetData* sheet_of(const Value& v) {
    return v.is_object() ? dynamic_cast<StyleSheetData*>(v.o->native_data.get()) : nullptr;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim_start(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && is_space(s[i])) ++i;
    return s.substr(i);
}

std::string trim(const std::string& s) {
    std::string t = trim_start(s);
    while (!t.empty() && is_space(t.back())) t.pop_back();
    return t;
}

// "font-style" to "fontStyle".
std::string camel_case(const std::string& name) {
    std::string out;
    bool upper = false;
    for (char c : name) {
        if (c == '-') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out;
}

using Declarations = std::vector<std::pair<std::string, std::string>>;

// Rules "sel, sel { name: value; ... }" in order; false on the first fault
// (then nothing is taken). Values keep what follows them up to ';' or '}'.
bool parse_css(std::string text, std::vector<std::pair<std::string, Declarations>>& rules) {
    for (size_t c = text.find("/*"); c != std::string::npos; c = text.find("/*", c)) {
        size_t e = text.find("*/", c + 2);
        text.erase(c, e == std::string::npos ? std::string::npos : e + 2 - c);
    }
    size_t pos = 0;
    while (true) {
        while (pos < text.size() && is_space(text[pos])) ++pos;
        if (pos >= text.size()) return true;
        size_t open = text.find('{', pos), close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) return false;
        Declarations decls;
        std::string body = text.substr(open + 1, close - open - 1);
        for (size_t at = 0; at <= body.size();) {
            size_t semi = body.find(';', at);
            if (semi == std::string::npos) semi = body.size();
            std::string decl = body.substr(at, semi - at);
            at = semi + 1;
            if (trim(decl).empty()) continue;
            size_t colon = decl.find(':');
            if (colon == std::string::npos) return false;
            decls.emplace_back(camel_case(trim(decl.substr(0, colon))), trim_start(decl.substr(colon + 1)));
        }
        std::string selectors = text.substr(pos, open - pos);
        for (size_t at = 0; at <= selectors.size();) {
            size_t comma = selectors.find(',', at);
            if (comma == std::string::npos) comma = selectors.size();
            std::string name = trim(selectors.substr(at, comma - at));
            at = comma + 1;
            if (name.empty()) return false;
            rules.emplace_back(name, decls);
        }
        pos = close + 1;
    }
}

// A copy of a style's enumerable properties, made oldest first so that it
// enumerates as the style does.
Object* copy_style(Interp& I, const Value& style) {
    Object* out = I.new_object();
    std::vector<std::string> names = enumerable_names(I, style.o);
    for (auto it = names.rbegin(); it != names.rend(); ++it) out->put(*it, I.get_member(style, *it));
    return out;
}

// The TextFormat a style stands for. CSS values arrive as strings or as
// anything a script put in; each property reads them its own way.
Value transform(Interp& I, const Value& style) {
    Value tf(make_text_format(I));
    auto get = [&](const char* name) { return I.get_member(style, name); };
    auto text = [&](const char* name) {
        Value v = get(name);
        return v.is_nullish() ? std::string() : I.to_string(v);
    };
    // Numbers read as parseInt does, and only from values that are true.
    auto whole = [&](const char* name, double& n) {
        Value v = get(name);
        if (!I.to_boolean(v)) return false;
        n = parse_int(I.to_string(v), 10);
        return true;
    };
    std::string color = text("color");
    if (color.size() == 7 && color[0] == '#' && color.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos)
        store_text_format_slot(tf, "color", Value(static_cast<double>(std::stoul(color.substr(1), nullptr, 16))));
    std::string display = text("display");
    store_text_format_slot(tf, "display", Value(display == "inline" || display == "none" ? display : "block"));
    if (Value font = get("fontFamily"); I.to_boolean(font)) {
        // Names lose their leading blanks; empty ones drop out.
        std::string list = I.to_string(font), out;
        for (size_t at = 0; at <= list.size();) {
            size_t comma = list.find(',', at);
            if (comma == std::string::npos) comma = list.size();
            std::string name = trim_start(list.substr(at, comma - at));
            at = comma + 1;
            if (!name.empty()) out += (out.empty() ? "" : ",") + name;
        }
        store_text_format_slot(tf, "font", Value(out));
    }
    double n;
    if (whole("fontSize", n) && n > 0) store_text_format_slot(tf, "size", Value(n));
    for (auto [css, slot, on, off] : {std::tuple{"fontStyle", "italic", "italic", "normal"},
                                      std::tuple{"fontWeight", "bold", "bold", "normal"},
                                      std::tuple{"textDecoration", "underline", "underline", "none"}}) {
        std::string v = text(css);
        if (v == on || v == off) store_text_format_slot(tf, slot, Value(v == on));
    }
    Value kerning = get("kerning");
    bool kern = false;
    if (kerning.is_string()) {
        double k = parse_int(kerning.s, 10);
        kern = kerning.s == "true" || (!std::isnan(k) && k != 0);
    } else if (kerning.is_number()) {
        kern = std::isfinite(kerning.n) && std::trunc(kerning.n) != 0;
    }
    store_text_format_slot(tf, "kerning", Value(kern));
    if (whole("leading", n)) store_text_format_slot(tf, "leading", Value(std::isnan(n) ? 0.0 : n));
    if (whole("letterSpacing", n)) store_text_format_slot(tf, "letterSpacing", Value(n));
    for (auto [css, slot] : {std::pair{"marginLeft", "leftMargin"}, std::pair{"marginRight", "rightMargin"}})
        if (whole(css, n)) store_text_format_slot(tf, slot, Value(std::isnan(n) || n < 0 ? 0.0 : n));
    std::string align = text("textAlign");
    for (char& c : align) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (align == "left" || align == "center" || align == "right" || align == "justify")
        store_text_format_slot(tf, "align", Value(align));
    return tf;
}

}  // namespace

void Builtins::style_sheet(Object* text_field) {
    Object* sp = make_proto(I.object_proto_);
    ctor("StyleSheet", sp, [](Interp&, const Value& self, Args&) -> Value {
        if (self.is_object() && !self.o->native_data) self.o->native_data = std::make_unique<StyleSheetData>();
        return {};
    }, nullptr, text_field);
    // SWF 5 movies do not see it.
    if (Property* p = text_field->find_own("StyleSheet")) p->flags |= 0x80;
    def(sp, "getStyle", [](Interp& I, const Value& self, Args& a) -> Value {
        StyleSheetData* d = sheet_of(self);
        Object** style = d ? d->find(I.to_string(arg(a, 0))) : nullptr;
        return style ? Value(copy_style(I, Value(*style))) : Value::null();
    });
    def(sp, "setStyle", [](Interp& I, const Value& self, Args& a) -> Value {
        StyleSheetData* d = sheet_of(self);
        if (!d || a.empty()) return {};
        std::string name = I.to_string(a[0]);
        Object** style = d->find(name);
        if (!arg(a, 1).is_object()) {
            // Anything but an object removes the style.
            if (style) std::erase_if(d->styles, [&](const auto& s) { return s.first == name; });
        } else if (style) {
            *style = copy_style(I, a[1]);
        } else {
            d->styles.emplace_back(name, copy_style(I, a[1]));
        }
        return {};
    });
    def(sp, "getStyleNames", [](Interp& I, const Value& self, Args&) -> Value {
        Array* names = I.new_array();
        if (StyleSheetData* d = sheet_of(self))
            for (const auto& s : d->styles) names->items.push_back(Value(s.first));
        return Value(names);
    });
    def(sp, "clear", [](Interp&, const Value& self, Args&) -> Value {
        if (StyleSheetData* d = sheet_of(self)) d->styles.clear();
        return {};
    });
    def(sp, "transform", [](Interp& I, const Value&, Args& a) -> Value {
        if (arg(a, 0).is_nullish()) return Value::null();
        return transform(I, a[0]);
    });
    // parse and parseCSS: all rules or none; a rule replaces its style whole.
    NativeFn parse = [](Interp& I, const Value& self, Args& a) -> Value {
        StyleSheetData* d = sheet_of(self);
        std::vector<std::pair<std::string, Declarations>> rules;
        if (!d || !parse_css(I.to_string(arg(a, 0)), rules)) return Value(false);
        for (auto& [name, decls] : rules) {
            Object* style = I.new_object();
            for (auto& [key, value] : decls) style->put(key, Value(value));
            if (Object** old = d->find(name)) *old = style;
            else d->styles.emplace_back(name, style);
        }
        return Value(true);
    };
    def(sp, "parseCSS", parse);
    def(sp, "parse", parse);
    loading_methods(sp, [](Interp& I, const Value& self, const Value& data) {
        bool ok = false;
        if (!data.is_undefined()) {
            Args text{data};
            ok = I.to_boolean(I.call_method(self, "parse", text));
        }
        I.set_member(self, "loaded", Value(ok));
        Args result{Value(ok)};
        I.call_method(self, "onLoad", result);
    });
}

}  // namespace swf::avm1
