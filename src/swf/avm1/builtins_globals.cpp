// The global functions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "swf/avm1/builtins.h"
#include "swf/avm1/builtins_load.h"

namespace swf::avm1 {

double parse_int(const std::string& s, int radix) {
    auto at = [&](size_t k) -> char { return k < s.size() ? s[k] : '\0'; };
    auto is_x = [](char c) { return c == 'x' || c == 'X'; };
    size_t i = 0;
    bool neg = false;
    bool signed_start = at(0) == '-' || at(0) == '+';
    size_t z = signed_start ? 1 : 0;
    if (at(z) == '0' && is_x(at(z + 1))) {
        // Flash skips two characters from the very start, so after a
        // sign the 'x' stays and the sign is lost.
        if (!radix) radix = 16;
        i = 2;
    } else if (!radix && at(z) == '0' && s.find_first_not_of("01234567", z) == std::string::npos) {
        // Octal only when nothing but octal digits follow the sign.
        double v = 0;
        for (size_t k = z; k < s.size(); ++k) v = v * 8 + (s[k] - '0');
        return at(0) == '-' ? -v : v;
    }
    if (!radix) radix = 10;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (at(i) == '+' || at(i) == '-') neg = s[i++] == '-';
    double v = 0;
    size_t digits = 0;
    for (; i < s.size(); ++i) {
        int c = std::tolower(static_cast<unsigned char>(s[i]));
        int d = std::isdigit(c) ? c - '0' : (c >= 'a' && c <= 'z') ? c - 'a' + 10 : 99;
        if (d >= radix) break;
        v = v * radix + d;
        ++digits;
    }
    if (!digits) return NAN;
    return neg ? -v : v;
}

void Builtins::globals() {
    uint8_t k = DontEnum;
    global->put("NaN", Value::not_a_number(), k);
    global->put("Infinity", Value(INFINITY), k);
    // The player's _global has a hidden `o` that is null: scripts reading an
    // unset `o` get null, not undefined.
    global->put("o", Value::null(), k);
    // Without an argument the number tested is NaN (not undefined's 0 of SWF 6).
    def(global, "isNaN", [](Interp& I, const Value&, Args& a) -> Value { return Value(a.empty() || std::isnan(I.to_number(a[0]))); });
    // The stage is drawn again every frame anyway: asking for it sooner does nothing.
    def(global, "updateAfterEvent", [](Interp&, const Value&, Args&) -> Value { return {}; });
    def(global, "isFinite", [](Interp& I, const Value&, Args& a) -> Value { return Value(!a.empty() && std::isfinite(I.to_number(a[0]))); });
    def(global, "parseFloat", [](Interp& I, const Value&, Args& a) -> Value {
        std::string s = I.to_string(arg(a, 0));
        size_t i = 0;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        const char* b = s.c_str() + i;
        // Longest decimal prefix; no hex, no "Infinity".
        size_t j = 0;
        if (b[j] == '+' || b[j] == '-') ++j;
        size_t digits = 0;
        while (std::isdigit(static_cast<unsigned char>(b[j]))) ++j, ++digits;
        if (b[j] == '.') {
            ++j;
            while (std::isdigit(static_cast<unsigned char>(b[j]))) ++j, ++digits;
        }
        if (!digits) return Value(NAN);
        if (b[j] == 'e' || b[j] == 'E') {
            size_t e = j + 1;
            if (b[e] == '+' || b[e] == '-') ++e;
            if (std::isdigit(static_cast<unsigned char>(b[e]))) {
                while (std::isdigit(static_cast<unsigned char>(b[e]))) ++e;
                j = e;
            }
        }
        return Value(std::strtod(std::string(b, j).c_str(), nullptr));
    });
    def(global, "parseInt", [](Interp& I, const Value&, Args& a) -> Value {
        if (a.empty()) return {};
        std::string s = I.to_string(arg(a, 0));
        int radix = 0;
        if (a.size() > 1) {
            double r = std::trunc(I.to_number(a[1]));
            if (!(r >= 2 && r <= 36)) return Value(NAN);
            radix = static_cast<int>(r);
        }
        return Value(parse_int(s, radix));
    });
    def(global, "escape", [](Interp& I, const Value&, Args& a) -> Value { return Value(url_escape(I.to_string(arg(a, 0)))); });
    def(global, "unescape", [](Interp& I, const Value&, Args& a) -> Value {
        return Value(url_unescape(I.to_string(arg(a, 0))));
    });
    def(global, "getTimer", [](Interp& I, const Value&, Args&) -> Value { return Value(std::floor(I.host().timer_ms())); });
    def(global, "trace", [](Interp& I, const Value&, Args& a) -> Value {
        I.host().trace(I.to_string(arg(a, 0)));
        return {};
    });
    auto add_interval = [](Interp& I, Args& a, bool once) -> Value {
        Interp::Interval iv{};
        size_t i = 0;
        if (as_function(arg(a, 0))) {
            iv.fn = a[0];
            i = 1;
        } else if (arg(a, 0).is_object() && a.size() >= 2) {
            iv.fn = a[0];
            iv.method = I.to_string(a[1]);
            i = 2;
        } else {
            return {};
        }
        double ms = I.to_number(arg(a, i));
        iv.period = std::isnan(ms) ? 0 : ms;
        iv.args.assign(a.size() > i + 1 ? a.begin() + static_cast<long>(i + 1) : a.end(), a.end());
        iv.next = I.host().timer_ms() + std::max(iv.period, 1.0);
        iv.once = once;
        iv.id = I.next_interval_++;
        I.intervals_.push_back(iv);
        return Value(iv.id);
    };
    def(global, "setInterval", [add_interval](Interp& I, const Value&, Args& a) -> Value { return add_interval(I, a, false); });
    def(global, "setTimeout", [add_interval](Interp& I, const Value&, Args& a) -> Value { return add_interval(I, a, true); });
    auto clear = [](Interp& I, const Value&, Args& a) -> Value {
        double id = I.to_number(arg(a, 0));
        auto& v = I.intervals_;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const Interp::Interval& x) { return x.id == id; }), v.end());
        return {};
    };
    def(global, "clearInterval", clear);
    def(global, "clearTimeout", clear);
    def(global, "ASSetPropFlags", [](Interp& I, const Value&, Args& a) -> Value {
        if (!arg(a, 0).is_object()) return {};
        Object* o = a[0].o;
        double set = I.to_number(arg(a, 2)), clr = I.to_number(arg(a, 3));
        uint16_t sf = std::isnan(set) ? 0 : static_cast<uint16_t>(to_int32(set) & 0xFFFF);
        uint16_t cf = std::isnan(clr) ? 0 : static_cast<uint16_t>(to_int32(clr) & 0xFFFF);
        std::vector<std::string> names;
        const Value& pv = arg(a, 1);
        if (Array* arr = as_array(pv)) {
            for (auto& v : arr->items) names.push_back(I.to_string(v));
        } else if (!pv.is_null() && !(pv.is_undefined() && I.version() < 7)) {
            // Anything else is a comma-separated list of names (after the flags convert).
            std::string s = I.to_string(pv);
            size_t pos = 0;
            while (true) {
                size_t c = s.find(',', pos);
                names.push_back(s.substr(pos, c == std::string::npos ? std::string::npos : c - pos));
                if (c == std::string::npos) break;
                pos = c + 1;
            }
        }
        bool all = pv.is_null() || (pv.is_undefined() && I.version() < 7);
        for (Property* p : o->own_properties()) {
            bool hit = all;
            for (auto& n : names)
                if (o->key(n) == o->key(p->name)) hit = true;
            if (hit) p->flags = static_cast<uint16_t>((p->flags & ~cf) | sf);
        }
        return {};
    });
    // ASnative(class, index): the player's built-ins by number; an unknown
    // Math index converts two arguments and gives NaN.
    auto native_fn = [](Interp& I, double cls, double idx) -> Value {
        bool whole = idx >= 0 && idx == std::floor(idx) && idx < 65536 && cls >= 0 && cls == std::floor(cls) && cls < 65536;
        if (whole) {
            auto it = I.numbered_.find(static_cast<uint32_t>(cls) << 16 | static_cast<uint32_t>(idx));
            if (it != I.numbered_.end()) return Value(it->second);
        }
        if (cls != 200) return {};
        return Value(I.new_native("", [](Interp& I, const Value&, Args& a) -> Value {
            for (size_t i = 0; i < a.size() && i < 2; ++i) I.to_number(a[i]);
            return Value(NAN);
        }));
    };
    def(global, "ASnative", [native_fn](Interp& I, const Value&, Args& a) -> Value {
        if (a.size() < 2) return {};
        return native_fn(I, I.to_number(a[0]), I.to_number(a[1]));
    });
    // ASSetNative(obj, class, "names", first index) and ASSetNativeAccessor
    // (a getter and setter pair per name) put numbered built-ins on obj. Every
    // comma-separated piece takes the next index, empty ones too; a leading
    // 6-9 or 10 keeps the name from movies older than that version.
    struct NativeName {
        std::string name;
        uint16_t flags;
    };
    auto native_names = [](const std::string& list) {
        std::vector<NativeName> out;
        size_t pos = 0;
        while (pos <= list.size()) {
            size_t c = list.find(',', pos);
            if (c == std::string::npos) c = list.size();
            std::string n = list.substr(pos, c - pos);
            uint16_t f = 0;
            if (!n.empty() && n[0] >= '6' && n[0] <= '9') {
                static const uint16_t kVer[] = {0x80, 0x80 | 0x100, 0x1000, 0x2000};
                f = kVer[n[0] - '6'];
                n.erase(0, 1);
            } else if (!n.empty() && n[0] == '1') {
                if (n.size() > 1 && n[1] == '0') {
                    f = 0x4000;
                    n.erase(0, 2);
                } else {
                    n.erase(0, 1);
                }
            }
            out.push_back({n, f});
            pos = c + 1;
        }
        return out;
    };
    auto set_native = [native_fn, native_names](Interp& I, Args& a, bool accessor) -> Value {
        if (a.size() < 3 || !a[0].is_object()) return {};
        Object* o = a[0].o;
        double cls = I.to_number(a[1]);
        std::string list = I.to_string(a[2]);
        double start = I.to_number(arg(a, 3));
        double idx = std::isnan(start) ? 0 : std::trunc(start);
        for (auto& n : native_names(list)) {
            double here = idx;
            idx += accessor ? 2 : 1;
            if (n.name.empty()) continue;
            Value fn = native_fn(I, cls, here);
            if (!fn.is_object()) continue;
            if (!accessor) {
                Property* old = o->find_own(n.name);
                if (old && !old->getter) old->value = fn;
                else o->put(n.name, fn, n.flags);
                continue;
            }
            Value set = native_fn(I, cls, here + 1);
            Property* old = o->find_own(n.name);
            Property& p = old ? *old : o->put(n.name, Value());
            p.value = Value();
            p.getter = fn.o;
            p.setter = set.is_object() ? set.o : nullptr;
            p.flags = n.flags;
        }
        return {};
    };
    def(global, "ASSetNative", [set_native](Interp& I, const Value&, Args& a) -> Value { return set_native(I, a, false); });
    def(global, "ASSetNativeAccessor", [set_native](Interp& I, const Value&, Args& a) -> Value {
        // Called with nothing at all it answers a function.
        if (a.empty()) return Value(I.new_native("", [](Interp&, const Value&, Args&) -> Value { return {}; }));
        return set_native(I, a, true);
    });
    // ASconstructor(class, index): a constructor of its own with a fresh
    // prototype; `new` on it makes what the numbered built-in makes, or a
    // plain object, with that prototype.
    def(global, "ASconstructor", [native_fn](Interp& I, const Value&, Args& a) -> Value {
        if (a.size() < 2) return {};
        // Only a numbered built-in (held for the movie's life) is kept here.
        Value native = native_fn(I, I.to_number(a[0]), I.to_number(a[1]));
        if (!native.is_object() || std::none_of(I.numbered_.begin(), I.numbered_.end(),
                                                [&](const auto& e) { return e.second == native.o; }))
            native = Value();
        Function* made = I.new_native("", [native](Interp& I, const Value& self, Args& args) -> Value {
            return I.call(native, self, args);
        });
        Object* proto = I.new_object();
        proto->put("constructor", Value(made), DontEnum);
        made->put("prototype", Value(proto), DontEnum | DontDelete);
        Function* inner = as_function(native);
        if (inner && inner->construct)
            made->construct = [inner, made](Interp& I, const Value& self, Args& args) -> Value {
                Value obj = inner->construct(I, self, args);
                Value p = I.get_member(Value(made), "prototype");
                if (obj.is_object()) obj.o->proto = p.is_object() ? p.o : nullptr;
                return obj;
            };
        return Value(made);
    });
    // AsBroadcaster: listeners for Key, Mouse, Stage and the movie's own
    // objects. A class with a prototype of its own; its methods work through
    // the object's own methods and its list's (removeListener, push, splice),
    // as a movie may replace them.
    Function* bc = I.new_native("AsBroadcaster", [](Interp&, const Value&, Args&) -> Value { return {}; });
    Object* bc_proto = make_proto(I.object_proto_);
    bc->put("prototype", Value(bc_proto), DontEnum | DontDelete | version_flags(6));
    bc_proto->put("constructor", Value(bc), DontEnum);
    I.pinned_.push_back(bc_proto);
    global->put("AsBroadcaster", Value(bc), DontEnum);
    Function* add_l = def(bc, "addListener", [](Interp& I, const Value& self, Args& a) -> Value {
        Args x{arg(a, 0)};
        I.call_method(self, "removeListener", x);
        Args push{arg(a, 0)};
        I.call_method(I.get_member(self, "_listeners"), "push", push);
        return Value(true);
    });
    // Listeners match by loose equality (undefined and null are one).
    Function* rem_l = def(bc, "removeListener", [](Interp& I, const Value& self, Args& a) -> Value {
        Value l = I.get_member(self, "_listeners");
        if (!l.is_object()) return Value(false);
        const double n = I.to_number(I.get_member(l, "length"));
        for (double i = 0; i < n; ++i)
            if (I.loose_equals(I.get_member(l, number_to_string(i)), arg(a, 0))) {
                Args at{Value(i), Value(1.0)};
                I.call_method(l, "splice", at);
                return Value(true);
            }
        return Value(false);
    });
    Function* bcast = def(bc, "broadcastMessage", [](Interp& I, const Value& self, Args& a) -> Value {
        Array* l = as_array(I.get_member(self, "_listeners"));
        if (!l || a.empty()) return {};
        std::string m = I.to_string(a[0]);
        Args rest(a.begin() + 1, a.end());
        std::vector<Value> copy = l->items;
        for (auto& v : copy) {
            Args r = rest;
            // An empty name calls the listener itself.
            if (m.empty()) I.call(v, Value(), r);
            else I.call_method(v, m, r);
        }
        // Nobody to tell: undefined.
        return copy.empty() ? Value() : Value(true);
    });
    def(bc, "initialize", [add_l, rem_l, bcast](Interp& I, const Value&, Args& a) -> Value {
        if (!arg(a, 0).is_object()) return {};
        Object* o = a[0].o;
        // A reference to a removed clip means the clip now at its path, if any.
        if (o->kind == Object::Kind::Clip) {
            o = I.host().rebind(o);
            if (!I.host().clip_alive(o)) return {};
        }
        o->put("_listeners", Value(I.new_array()), DontEnum);
        o->put("addListener", Value(add_l), DontEnum);
        o->put("removeListener", Value(rem_l), DontEnum);
        o->put("broadcastMessage", Value(bcast), DontEnum);
        return {};
    });
    I.pinned_.push_back(bc);
}

void Builtins::number_natives() {
    // A holder's members are taken as installed, whatever version flags hide them.
    auto own = [](Object* o, const std::string& name) -> Property* { return o ? o->find_own(name) : nullptr; };
    for (const NumberedNatives& row : numbered_natives()) {
        Object* holder = global;
        for (size_t pos = 0, end; holder && *row.holder && pos <= std::strlen(row.holder); pos = end + 1) {
            const std::string path = row.holder;
            end = path.find('.', pos);
            if (end == std::string::npos) end = path.size();
            Property* p = own(holder, path.substr(pos, end - pos));
            holder = p && p->value.is_object() ? p->value.o : nullptr;
        }
        if (!holder) continue;
        uint32_t index = static_cast<uint32_t>(row.first);
        const std::string names = row.names;
        for (size_t pos = 0; pos <= names.size();) {
            size_t end = names.find(',', pos);
            if (end == std::string::npos) end = names.size();
            Property* p = own(holder, names.substr(pos, end - pos));
            const uint32_t key = static_cast<uint32_t>(row.cls) << 16 | index;
            if (row.accessors) {
                if (p && p->getter) I.numbered_[key] = p->getter;
                if (p && p->setter) I.numbered_[key + 1] = p->setter;
                index += 2;
            } else {
                if (p && p->value.is_object()) I.numbered_[key] = p->value.o;
                index += 1;
            }
            pos = end + 1;
        }
    }
    for (auto& [key, fn] : I.numbered_) I.pinned_.push_back(fn);
}

}  // namespace swf::avm1
