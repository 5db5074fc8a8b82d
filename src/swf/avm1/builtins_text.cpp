// TextField, TextFormat and TextSnapshot. A field's properties and methods
// are the host's: its declared rows go on TextField.prototype.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "swf/avm1/builtins.h"

namespace swf::avm1 {

namespace {

// A TextFormat keeps its values in slots that its prototype's properties
// read and write with Flash's conversions.
enum TfSlot {
    TfFont, TfSize, TfColor, TfBold, TfItalic, TfUnderline, TfUrl, TfTarget, TfAlign, TfLeftMargin,
    TfRightMargin, TfIndent, TfLeading, TfBlockIndent, TfBullet, TfTabStops, TfKerning, TfLetterSpacing,
    TfDisplay, TfCount
};
const char* const kTfNames[TfCount] = {"font",     "size",        "color",       "bold",   "italic",
                                       "underline", "url",        "target",      "align",  "leftMargin",
                                       "rightMargin", "indent",   "leading",     "blockIndent", "bullet",
                                       "tabStops", "kerning",     "letterSpacing", "display"};

class TextFormatObject : public Object {
public:
    explicit TextFormatObject(Object* proto) : Object(Kind::Plain, proto) {
        for (auto& v : slots) v = Value::null();
        slots[TfDisplay] = Value("block");
    }
    Value slots[TfCount];
    void trace(std::vector<Object*>& out) const override {
        Object::trace(out);
        for (const auto& v : slots)
            if (v.is_object()) out.push_back(v.o);
    }
};

Value convert_slot(Interp& I, int slot, const Value& v, const Value& old) {
    // An align or display stays until a known one.
    if (v.is_nullish()) return slot == TfAlign || slot == TfDisplay ? old : Value::null();
    switch (slot) {
    case TfFont:
    case TfUrl:
    case TfTarget: return Value(I.to_string(v));
    case TfBold:
    case TfItalic:
    case TfUnderline:
    case TfBullet:
    case TfKerning: return Value(I.to_boolean(v));
    case TfColor: {
        double n = I.to_number(v);
        return Value(static_cast<double>(to_uint32(std::isfinite(n) ? std::trunc(n) : 0)));
    }
    case TfAlign: {
        std::string s = I.to_string(v);
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (s == "left" || s == "right" || s == "center" || s == "justify") return Value(s);
        return old;
    }
    case TfDisplay: {
        // How a style sheet's element shows: "block" (its own paragraph), "inline" or "none".
        const std::string s = I.to_string(v);
        return s == "block" || s == "inline" || s == "none" ? Value(s) : old;
    }
    case TfLetterSpacing: {
        double n = I.to_number(v);
        return Value(std::isfinite(n) ? n : 0.0);
    }
    case TfTabStops: {
        if (!v.is_object() || v.o->kind != Object::Kind::Array) return Value::null();
        std::vector<Value> items;
        for (const Value& e : static_cast<Array*>(v.o)->items) {
            double n = I.to_number(e);
            items.push_back(Value(static_cast<double>(to_int32(std::isfinite(n) ? std::trunc(n) : 0))));
        }
        return Value(I.new_array(std::move(items)));
    }
    default: {
        // Sizes are whole; SWF 8 keeps fractions of margins, indent and leading for the field to round.
        double n = I.to_number(v);
        if (slot != TfSize && I.version() >= 8) return Value(std::isfinite(n) ? n : 0.0);
        return Value(static_cast<double>(to_int32(std::isfinite(n) ? std::trunc(n) : 0)));
    }
    }
}

TextFormatObject* as_text_format(const Value& v) {
    return v.is_object() ? dynamic_cast<TextFormatObject*>(v.o) : nullptr;
}

// The text of a clip's static texts: characters, and where lines start.
class SnapshotObject : public Object {
public:
    explicit SnapshotObject(Object* proto) : Object(Kind::Plain, proto) {}
    std::u32string text;
    std::vector<bool> line_start;
};

SnapshotObject* as_snapshot(const Value& v) { return v.is_object() ? dynamic_cast<SnapshotObject*>(v.o) : nullptr; }

std::u32string to_u32(const std::string& s) {
    std::u32string out;
    for (uint32_t c : utf8_decode(s)) out.push_back(static_cast<char32_t>(c));
    return out;
}

std::string from_u32(const std::u32string& s) {
    std::vector<uint32_t> cps(s.begin(), s.end());
    return utf8_encode(cps);
}

char32_t fold(char32_t c) { return c < 128 ? static_cast<char32_t>(std::tolower(static_cast<int>(c))) : c; }

void text_snapshot(Builtins& B, Object* object_proto, Object* clip_proto) {
    Interp& I = B.I;
    Object* sp = B.make_proto(object_proto);
    B.ctor("TextSnapshot", sp, [](Interp&, const Value&, Args&) -> Value { return {}; },
           [](Interp& I, const Value&, Args& a) -> Value {
               auto* o = I.heap().make<SnapshotObject>(I.prototype_of("TextSnapshot"));
               const Value& clip = arg(a, 0);
               if (clip.is_object() && clip.o->kind == Object::Kind::Clip) {
                   // The host gives the text with a line end between lines.
                   Value t = I.host().clip_alive(clip.o) ? I.host().static_text(clip.o) : Value();
                   bool start = true;
                   for (char32_t c : to_u32(I.to_string(t))) {
                       if (c == '\n') {
                           start = true;
                           continue;
                       }
                       o->line_start.push_back(start && !o->text.empty());
                       o->text.push_back(c);
                       start = false;
                   }
               }
               return Value(o);
           });
    // Enumerable, in the reverse of creation; movies before SWF 6 see names only.
    auto method = [&](const char* name, NativeFn fn) {
        if (I.version() < 6) sp->put(name, Value(), 0);
        else sp->put(name, Value(I.new_native(name, std::move(fn))), 0);
    };
    method("getCount", [](Interp&, const Value& self, Args&) -> Value {
        SnapshotObject* s = as_snapshot(self);
        return s ? Value(static_cast<double>(s->text.size())) : Value();
    });
    method("setSelected", [](Interp&, const Value&, Args&) -> Value { return {}; });
    method("getSelected", [](Interp&, const Value& self, Args&) -> Value {
        return as_snapshot(self) ? Value(false) : Value();
    });
    method("getText", [](Interp& I, const Value& self, Args& a) -> Value {
        SnapshotObject* s = as_snapshot(self);
        if (!s || a.size() < 2 || a.size() > 3) return {};
        const double n = static_cast<double>(s->text.size());
        if (n == 0) return Value("");
        auto index = [&](const Value& v, double hi) {
            double x = I.to_number(v);
            return std::isnan(x) ? 0.0 : std::clamp(std::trunc(x), 0.0, hi);
        };
        size_t b = static_cast<size_t>(index(a[0], n - 1));
        size_t e = static_cast<size_t>(index(a[1], n));
        if (e <= b) e = b + 1;  // at least one character
        bool line_ends = a.size() > 2 && I.to_boolean(a[2]);
        std::u32string out;
        for (size_t k = b; k < e; ++k) {
            if (line_ends && k > b && s->line_start[k]) out.push_back('\n');
            out.push_back(s->text[k]);
        }
        return Value(from_u32(out));
    });
    method("getSelectedText", [](Interp&, const Value& self, Args&) -> Value {
        return as_snapshot(self) ? Value("") : Value();
    });
    method("hitTestTextNearPos", [](Interp&, const Value& self, Args&) -> Value {
        return as_snapshot(self) ? Value(-1) : Value();
    });
    method("findText", [](Interp& I, const Value& self, Args& a) -> Value {
        SnapshotObject* s = as_snapshot(self);
        if (!s || a.size() != 3) return {};
        double from = I.to_number(a[0]);
        std::u32string needle = to_u32(I.to_string(a[1]));
        bool exact = I.to_boolean(a[2]);
        const std::u32string& hay = s->text;
        if (std::isnan(from) || from < 0 || needle.empty()) return Value(-1);
        for (size_t k = static_cast<size_t>(std::trunc(std::min(from, 1e9))); k + needle.size() <= hay.size(); ++k) {
            size_t m = 0;
            while (m < needle.size() && (exact ? hay[k + m] == needle[m] : fold(hay[k + m]) == fold(needle[m]))) ++m;
            if (m == needle.size()) return Value(static_cast<double>(k));
        }
        return Value(-1);
    });
    method("setSelectColor", [](Interp&, const Value&, Args&) -> Value { return {}; });
    method("getTextRunInfo", [](Interp& I, const Value& self, Args&) -> Value {
        return as_snapshot(self) ? Value(I.new_array()) : Value();
    });
    // clip.getTextSnapshot(): a new _global.TextSnapshot of the clip.
    B.def(clip_proto, "getTextSnapshot", [](Interp& I, const Value& self, Args&) -> Value {
        Value ctor = I.get_member(Value(I.global()), "TextSnapshot");
        if (!ctor.is_object()) return {};
        Args a{self};
        return Value(I.construct(ctor.o, a));
    });
}

}  // namespace

Object* make_text_format(Interp& I) {
    auto* o = I.heap().make<TextFormatObject>(I.prototype_of("TextFormat"));
    // getTextExtent is each TextFormat's own property, not its prototype's.
    if (Object* m = I.text_format_methods())
        for (const Property* p : m->own_properties()) o->put(p->name, p->value, p->flags);
    return o;
}

bool text_format_slot(const Value& tf, const char* name, Value& out) {
    TextFormatObject* t = as_text_format(tf);
    if (!t) return false;
    for (int i = 0; i < TfCount; ++i)
        if (std::strcmp(kTfNames[i], name) == 0) {
            out = t->slots[i];
            return true;
        }
    return false;
}

void store_text_format_slot(const Value& tf, const char* name, const Value& v) {
    TextFormatObject* t = as_text_format(tf);
    if (!t) return;
    for (int i = 0; i < TfCount; ++i)
        if (std::strcmp(kTfNames[i], name) == 0) t->slots[i] = v;
}

void set_text_format_slot(Interp& I, const Value& tf, const char* name, const Value& v) {
    TextFormatObject* t = as_text_format(tf);
    if (!t) return;
    for (int i = 0; i < TfCount; ++i)
        if (std::strcmp(kTfNames[i], name) == 0) t->slots[i] = convert_slot(I, i, v, t->slots[i]);
}

void Builtins::text_objects() {
    // TextFormat(font, size, color, bold, italic, underline, url, target, align, leftMargin, rightMargin, indent, leading)
    Object* fp = make_proto(I.object_proto_);
    ctor("TextFormat", fp, [](Interp&, const Value&, Args&) -> Value { return {}; },
         [](Interp& I, const Value&, Args& a) -> Value {
             auto* o = static_cast<TextFormatObject*>(make_text_format(I));
             for (int i = 0; i <= TfLeading && i < static_cast<int>(a.size()); ++i)
                 o->slots[i] = convert_slot(I, i, a[i], o->slots[i]);
             return Value(o);
         });
    for (int i = TfCount; i-- > 0;) {
        Property& p = fp->put(kTfNames[i], Value(), 0);
        p.getter = I.new_native(kTfNames[i], [i](Interp&, const Value& self, Args&) -> Value {
            TextFormatObject* t = as_text_format(self);
            return t ? t->slots[i] : Value();
        });
        p.setter = I.new_native(kTfNames[i], [i](Interp& I, const Value& self, Args& a) -> Value {
            TextFormatObject* t = as_text_format(self);
            if (!t) return {};
            Value v = convert_slot(I, i, arg(a, 0), t->slots[i]);
            // Set one by one (not through the constructor), margins are never
            // negative; indent and leading may be from SWF 8 on.
            bool margin = i == TfLeftMargin || i == TfRightMargin || i == TfBlockIndent;
            bool spacing = i == TfIndent || i == TfLeading;
            if (v.is_number() && v.n < 0 && (margin || (spacing && I.version() < 8))) v = Value(0);
            t->slots[i] = v;
            return {};
        });
    }
    // getTextExtent: the stage's text layout measures.
    I.text_format_methods_ = I.new_object();
    I.pinned_.push_back(I.text_format_methods_);
    host_natives(I.text_format_methods_, HostClass::TextFormat);

    // TextField: a field's properties as getters and setters on the prototype.
    Object* tp = make_proto(I.object_proto_);
    Function* tf = ctor("TextField", tp, [](Interp&, const Value&, Args&) -> Value { return {}; },
                        [](Interp& I, const Value&, Args&) -> Value {
                            Object* o = I.new_object();
                            o->proto = I.prototype_of("TextField");
                            return Value(o);
                        });
    host_natives(tp, HostClass::TextField);
    text_snapshot(*this, I.object_proto_, I.clip_proto_);
    style_sheet(tf);
    def(tf, "getFontList", [](Interp& I, const Value&, Args&) -> Value {
        return Value(I.new_array({Value("_sans"), Value("_serif"), Value("_typewriter"), Value("Arial"),
                                  Value("Times New Roman"), Value("Courier New")}));
    });
}

}  // namespace swf::avm1
