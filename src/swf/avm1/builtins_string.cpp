// String.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "swf/avm1/builtins.h"

namespace swf::avm1 {

std::string ansi_to_utf8(const std::string& s) {
    // 0x80..0x9F of code page 1252; the rest of the high half is Latin-1.
    static const uint16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                     0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) out += static_cast<char>(c);
        else out += utf8_char(c < 0xA0 ? k80[c - 0x80] : c);
    }
    return out;
}

void Builtins::string() {
    Object* sp = make_proto(I.object_proto_);
    Function* sc = ctor(
        "String", sp,
        [](Interp& I, const Value&, Args& a) -> Value { return Value(a.empty() ? std::string() : I.to_string(a[0])); },
        [](Interp& I, const Value&, Args& a) -> Value {
            Object* o = I.wrap_primitive(Value(a.empty() ? std::string() : I.to_string(a[0])));
            return Value(o);
        });
    def(sc, "fromCharCode", [](Interp& I, const Value&, Args& a) -> Value {
        std::string s;
        for (auto& v : a) {
            uint32_t c = static_cast<uint32_t>(to_int32(I.to_number(v))) & 0xFFFF;
            // SWF 5 strings end at a NUL.
            if (!c && I.version() <= 5) break;
            if (c) s += utf8_char(c);
        }
        return Value(s);
    });
    auto self_str = [](Interp& I, const Value& self) -> std::string {
        if (self.is_object() && self.o->kind == Object::Kind::String) return I.to_string(self.o->primitive);
        return I.to_string(self);
    };
    // Positions convert as 32-bit integers (4294967297 is 1, NaN is 0).
    auto pos = [](Interp& I, const Value& v) -> double { return static_cast<double>(to_int32(I.to_number(v))); };
    // SWF 5 methods called without arguments give undefined.
    auto bare_swf5 = [](Interp& I, const Args& a) { return a.empty() && I.version() <= 5; };
    // On an object that wraps no string (String.prototype itself) they give
    // the object back: its conversion then goes on without them.
    auto own_value = [self_str](Interp& I, const Value& self, Args&) -> Value {
        if (self.is_object() && self.o->kind != Object::Kind::String) return self;
        return Value(self_str(I, self));
    };
    def(sp, "toString", own_value);
    def(sp, "valueOf", own_value);
    def(sp, "toUpperCase", [self_str](Interp& I, const Value& self, Args&) -> Value {
        std::string s = self_str(I, self);
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return Value(s);
    });
    def(sp, "toLowerCase", [self_str](Interp& I, const Value& self, Args&) -> Value {
        std::string s = self_str(I, self);
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return Value(s);
    });
    def(sp, "charAt", [self_str, pos](Interp& I, const Value& self, Args& a) -> Value {
        auto cps = utf8_decode(self_str(I, self));
        double i = pos(I, arg(a, 0));
        if (i < 0 || i >= static_cast<double>(cps.size())) return Value("");
        return Value(utf8_char(cps[static_cast<size_t>(i)]));
    });
    def(sp, "charCodeAt", [self_str, pos](Interp& I, const Value& self, Args& a) -> Value {
        auto cps = utf8_decode(self_str(I, self));
        double i = pos(I, arg(a, 0));
        if (i < 0) return Value(NAN);
        if (i >= static_cast<double>(cps.size())) return I.version() <= 5 ? Value(0) : Value(NAN);
        return Value(static_cast<double>(cps[static_cast<size_t>(i)]));
    });
    def(sp, "concat", [self_str](Interp& I, const Value& self, Args& a) -> Value {
        std::string s = self_str(I, self);
        for (auto& v : a) s += I.to_string(v);
        return Value(s);
    });
    def(sp, "indexOf", [self_str, pos, bare_swf5](Interp& I, const Value& self, Args& a) -> Value {
        if (bare_swf5(I, a)) return {};
        auto cps = utf8_decode(self_str(I, self));
        auto pat = utf8_decode(I.to_string(arg(a, 0)));
        double from = a.size() > 1 && !a[1].is_undefined() ? pos(I, a[1]) : 0;
        if (from < 0) from = 0;
        for (size_t i = static_cast<size_t>(from); i + pat.size() <= cps.size(); ++i)
            if (std::equal(pat.begin(), pat.end(), cps.begin() + static_cast<long>(i))) return Value(static_cast<double>(i));
        return Value(-1);
    });
    def(sp, "lastIndexOf", [self_str, pos, bare_swf5](Interp& I, const Value& self, Args& a) -> Value {
        if (bare_swf5(I, a)) return {};
        auto cps = utf8_decode(self_str(I, self));
        auto pat = utf8_decode(I.to_string(arg(a, 0)));
        if (pat.size() > cps.size()) return Value(-1);
        double from = a.size() > 1 && !a[1].is_undefined() ? pos(I, a[1]) : 2147483647.0;
        if (from < 0) return Value(-1);
        size_t start = std::min(static_cast<size_t>(from), cps.size() - pat.size());
        for (size_t i = start + 1; i-- > 0;)
            if (std::equal(pat.begin(), pat.end(), cps.begin() + static_cast<long>(i))) return Value(static_cast<double>(i));
        return Value(-1);
    });
    def(sp, "substr", [self_str, pos, bare_swf5](Interp& I, const Value& self, Args& a) -> Value {
        if (bare_swf5(I, a)) return {};
        auto cps = utf8_decode(self_str(I, self));
        double len = static_cast<double>(cps.size());
        double s = pos(I, arg(a, 0));
        if (s < 0) s = std::max(0.0, len + s);
        double n = arg(a, 1).is_undefined() ? len - s : pos(I, a[1]);
        if (n < 0) n = std::max(0.0, len - s + n);
        if (s >= len || n <= 0) return Value("");
        return Value(utf8_encode(cps, static_cast<size_t>(s), static_cast<size_t>(std::min(n, len))));
    });
    def(sp, "substring", [self_str, pos, bare_swf5](Interp& I, const Value& self, Args& a) -> Value {
        if (bare_swf5(I, a)) return {};
        auto cps = utf8_decode(self_str(I, self));
        double len = static_cast<double>(cps.size());
        auto cl = [&](const Value& v, double d) {
            if (v.is_undefined()) return d;
            double x = pos(I, v);
            return std::clamp(x, 0.0, len);
        };
        double s = cl(arg(a, 0), 0), e = cl(arg(a, 1), len);
        if (s > e) std::swap(s, e);
        return Value(utf8_encode(cps, static_cast<size_t>(s), static_cast<size_t>(e - s)));
    });
    // slice needs its start in every version: without arguments it gives undefined.
    def(sp, "slice", [self_str, pos](Interp& I, const Value& self, Args& a) -> Value {
        if (a.empty()) return {};
        auto cps = utf8_decode(self_str(I, self));
        double len = static_cast<double>(cps.size());
        auto cl = [&](const Value& v, double d) {
            if (v.is_undefined()) return d;
            double x = pos(I, v);
            if (x < 0) x = std::max(0.0, len + x);
            return std::min(x, len);
        };
        double s = cl(arg(a, 0), 0), e = cl(arg(a, 1), len);
        if (e <= s) return Value("");
        return Value(utf8_encode(cps, static_cast<size_t>(s), static_cast<size_t>(e - s)));
    });
    def(sp, "split", [self_str](Interp& I, const Value& self, Args& a) -> Value {
        std::string s = self_str(I, self);
        Array* out = I.new_array();
        const bool swf5 = I.version() <= 5;
        double limit = a.size() > 1 && !a[1].is_undefined() ? I.to_number(a[1]) : 1e9;
        // A limit below 1 gives nothing. From SWF 6 on that is checked after
        // the cases that need no search: no separator keeps the whole string,
        // and the empty string is one empty piece (none at an empty separator).
        if (swf5 && !(limit >= 1)) return Value(out);
        std::string sep;
        if (arg(a, 0).is_undefined()) {
            // SWF 5 splits at commas then.
            if (!swf5) {
                out->items.push_back(Value(s));
                return Value(out);
            }
            sep = ",";
        } else {
            sep = I.to_string(a[0]);
        }
        if (!swf5 && s.empty()) {
            if (!sep.empty()) out->items.push_back(Value(s));
            return Value(out);
        }
        if (!(limit >= 1)) return Value(out);
        if (sep.empty() && !swf5) {
            auto cps = utf8_decode(s);
            for (auto c : cps) out->items.push_back(Value(utf8_char(c)));
        } else if (sep.empty()) {
            out->items.push_back(Value(s));
        } else {
            size_t at = 0;
            while (true) {
                size_t f = s.find(sep, at);
                if (f == std::string::npos) {
                    out->items.push_back(Value(s.substr(at)));
                    break;
                }
                out->items.push_back(Value(s.substr(at, f - at)));
                at = f + sep.size();
            }
        }
        if (limit >= 0 && limit < static_cast<double>(out->items.size())) out->items.resize(static_cast<size_t>(limit));
        return Value(out);
    });
    // The methods cannot be deleted (until ASSetPropFlags clears that).
    for (Property* p : sp->own_properties())
        if (p->name != "constructor") p->flags |= DontDelete;
}

}  // namespace swf::avm1
