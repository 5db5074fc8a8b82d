// The built-in objects: Object, Function, Array, String, Number, Boolean,
// Math, Date, the global functions, and the MovieClip/Key/Mouse/Stage/
// Color/Sound objects whose work the host does.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "swf/avm1/internal.h"
#include "swf/avm1/interp.h"

namespace swf::avm1 {

namespace {

using Args = std::vector<Value>;

const Value& arg(const Args& a, size_t i) {
    static const Value undef;
    return i < a.size() ? a[i] : undef;
}

Function* as_function(const Value& v) {
    return v.is_object() && v.o->kind == Object::Kind::Function ? static_cast<Function*>(v.o) : nullptr;
}

Array* as_array(const Value& v) {
    return v.is_object() && v.o->kind == Object::Kind::Array ? static_cast<Array*>(v.o) : nullptr;
}

// ---- Date arithmetic (ECMA-262 day and time functions) ----
double day_from_year(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}
bool leap(double y) { return std::fmod(y, 4) == 0 && (std::fmod(y, 100) != 0 || std::fmod(y, 400) == 0); }
double make_day(double year, double month, double date) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return NAN;
    double y = year + std::floor(month / 12);
    double m = std::fmod(month, 12);
    if (m < 0) m += 12;
    static const int cum[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    double day = day_from_year(y) + cum[static_cast<int>(m)] + (m >= 2 && leap(y) ? 1 : 0);
    return day + date - 1;
}
double make_time(double h, double mi, double s, double ms) { return h * 3600000 + mi * 60000 + s * 1000 + ms; }
struct Parts {
    double year, month, date, hours, minutes, seconds, ms, day;
};
Parts split(double t) {
    Parts p{};
    double day = std::floor(t / 86400000);
    double in_day = t - day * 86400000;
    double y = std::floor(day / 365.2425) + 1970;
    while (day_from_year(y) > day) --y;
    while (day_from_year(y + 1) <= day) ++y;
    double doy = day - day_from_year(y);
    static const int cum[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    int m = 0;
    for (m = 0; m < 11; ++m) {
        double next = cum[m + 1] + (m + 1 >= 2 && leap(y) ? 1 : 0);
        if (doy < next) break;
    }
    double start = cum[m] + (m >= 2 && leap(y) ? 1 : 0);
    p.year = y;
    p.month = m;
    p.date = doy - start + 1;
    p.hours = std::floor(in_day / 3600000);
    p.minutes = std::fmod(std::floor(in_day / 60000), 60);
    p.seconds = std::fmod(std::floor(in_day / 1000), 60);
    p.ms = std::fmod(in_day, 1000);
    p.day = std::fmod(day + 4, 7);
    if (p.day < 0) p.day += 7;
    return p;
}
// Local time offset (ms to add to UTC) at UTC time t.
double local_offset(double t) {
    if (!std::isfinite(t)) return 0;
    time_t s = static_cast<time_t>(std::floor(t / 1000));
    struct tm lt {};
#if defined(_WIN32)
    localtime_s(&lt, &s);
#else
    localtime_r(&s, &lt);
#endif
    double local = make_day(lt.tm_year + 1900, lt.tm_mon, lt.tm_mday) * 86400000 +
                   make_time(lt.tm_hour, lt.tm_min, lt.tm_sec, 0);
    return local - std::floor(t / 1000) * 1000;
}
double time_clip(double t) { return std::isfinite(t) && std::fabs(t) <= 8.64e15 ? std::trunc(t) : NAN; }

std::string join(Interp& I, Array* a, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < a->items.size(); ++i) {
        if (i) out += sep;
        const Value& v = a->items[i];
        out += I.to_string(v);
    }
    return out;
}

}  // namespace

bool Interp::strict_equals(const Value& a, const Value& b) const {
    if (a.type != b.type) return false;
    switch (a.type) {
    case Value::Type::Undefined:
    case Value::Type::Null: return true;
    case Value::Type::Boolean: return a.b == b.b;
    case Value::Type::Number: return a.n == b.n || (std::isnan(a.n) && std::isnan(b.n));
    case Value::Type::String: return a.s == b.s;
    case Value::Type::Object: return a.o == b.o;
    }
    return false;
}

bool Interp::loose_equals(const Value& a, const Value& b) {
    if (a.type == b.type) return a.is_number() ? a.n == b.n : strict_equals(a, b);
    if (a.is_nullish() && b.is_nullish()) return true;
    if (a.is_nullish() || b.is_nullish()) return false;
    if (a.is_number() && b.is_string()) return a.n == to_number(b);
    if (a.is_string() && b.is_number()) return to_number(a) == b.n;
    if (a.is_bool()) return loose_equals(Value(a.b ? 1.0 : 0.0), b);
    if (b.is_bool()) return loose_equals(a, Value(b.b ? 1.0 : 0.0));
    if (a.is_object() && !b.is_object()) {
        Value p = to_primitive(a);
        if (p.is_object()) return false;
        return loose_equals(p, b);
    }
    if (b.is_object() && !a.is_object()) {
        Value p = to_primitive(b);
        if (p.is_object()) return false;
        return loose_equals(a, p);
    }
    return false;
}

uint32_t Interp::random_u32() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 7;
    rng_ ^= rng_ << 17;
    return static_cast<uint32_t>(rng_ >> 16);
}

Value Interp::call_method(const Value& obj, const std::string& name, std::vector<Value>& args) {
    Object* start = nullptr;
    if (obj.is_object()) start = obj.o;
    else if (obj.is_string()) start = prototype_of("String");
    else if (obj.is_number()) start = prototype_of("Number");
    else if (obj.is_bool()) start = prototype_of("Boolean");
    else return {};
    Object* holder = nullptr;
    Value fn;
    if (obj.is_object() && (obj.o->kind == Object::Kind::Clip || obj.o->kind == Object::Kind::Array)) {
        fn = get_member(obj, name);
        lookup(start, name, &holder);
    } else if (Property* p = lookup(start, name, &holder)) {
        if (p->getter) {
            std::vector<Value> none;
            fn = call(Value(p->getter), obj, none);
        } else {
            fn = p->value;
        }
    }
    if (Function* f = as_function(fn)) return call_with_home(f, obj, args, nullptr, holder ? holder : (obj.is_object() ? obj.o->proto : nullptr));
    if (obj.is_object() && obj.o->kind == Object::Kind::Clip) {
        bool handled = false;
        Value r = host_.clip_method(obj.o, name, args, handled);
        if (handled) return r;
    }
    return {};
}

Value Interp::call_super(Object* super_obj, const std::string& name, std::vector<Value>& args) {
    Value self = super_obj->primitive;
    Object* home = super_obj->interfaces.empty() ? nullptr : super_obj->interfaces[0];
    Object* base = super_obj->proto;
    if (name.empty()) {
        Value ctor;
        if (home) {
            if (Property* p = home->find_own("__constructor__")) ctor = p->value;
        }
        if (!as_function(ctor) && base) ctor = get_member(Value(base), "constructor");
        if (Function* f = as_function(ctor)) return call_with_home(f, self, args, nullptr, base);
        return {};
    }
    Object* holder = nullptr;
    Property* p = lookup(base, name, &holder);
    if (!p) return {};
    Value fn = p->value;
    if (Function* f = as_function(fn)) return call_with_home(f, self, args, nullptr, holder);
    return {};
}

struct Builtins {
    Interp& I;
    Object* global;

    Function* def(Object* on, const char* name, NativeFn fn, uint16_t flags = DontEnum) {
        Function* f = I.new_native(name, std::move(fn));
        on->put(name, Value(f), flags);
        return f;
    }
    // A constructor with its prototype object.
    Function* ctor(const char* name, Object* proto, NativeFn call, NativeFn construct) {
        Function* f = I.new_native(name, std::move(call));
        f->construct = std::move(construct);
        f->put("prototype", Value(proto), DontEnum | DontDelete);
        proto->put("constructor", Value(f), DontEnum);
        global->put(name, Value(f), DontEnum);
        I.pinned_.push_back(f);
        I.pinned_.push_back(proto);
        return f;
    }
    Object* make_proto(Object* parent) {
        Object* p = I.heap_.make<Object>(Object::Kind::Plain, parent);
        I.pinned_.push_back(p);
        return p;
    }

    void install();
    void object_and_function();
    void array();
    void string();
    void number_boolean_math();
    void date();
    void globals();
    void clips_and_host_objects();
};

void Interp::install_builtins() {
    object_proto_ = heap_.make<Object>(Object::Kind::Plain, nullptr);
    function_proto_ = heap_.make<Object>(Object::Kind::Plain, object_proto_);
    global_ = heap_.make<Object>(Object::Kind::Plain, nullptr);  // _global is a bare object
    Builtins b{*this, global_};
    b.install();
}

void Builtins::install() {
    object_and_function();
    array();
    string();
    number_boolean_math();
    date();
    globals();
    clips_and_host_objects();
}

void Builtins::object_and_function() {
    Object* op = I.object_proto_;
    Object* fp = I.function_proto_;
    I.pinned_.push_back(op);
    I.pinned_.push_back(fp);
    auto obj_call = [](Interp& I, const Value&, Args& a) -> Value {
        const Value& v = arg(a, 0);
        if (v.is_nullish()) return Value(I.new_object());
        return Value(I.to_object(v));
    };
    ctor("Object", op, obj_call, obj_call);
    def(op, "toString", [](Interp& I, const Value& self, Args&) -> Value {
        if (self.is_object() && self.o->kind == Object::Kind::Function) return Value("[type Function]");
        return Value("[object Object]");
    });
    def(op, "toLocaleString", [](Interp&, const Value&, Args&) -> Value { return Value("[object Object]"); });
    def(op, "valueOf", [](Interp&, const Value& self, Args&) -> Value { return self; });
    def(op, "hasOwnProperty", [](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object() || a.empty()) return Value(false);
        std::string n = I.to_string(a[0]);
        if (Array* arr = as_array(self)) {
            char* e = nullptr;
            unsigned long idx = std::strtoul(n.c_str(), &e, 10);
            if (!n.empty() && *e == 0 && idx < arr->items.size()) return Value(true);
        }
        return Value(self.o->find_own(n) != nullptr);
    });
    def(op, "isPropertyEnumerable", [](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object() || a.empty()) return Value(false);
        Property* p = self.o->find_own(I.to_string(a[0]));
        return Value(p && !(p->flags & DontEnum));
    });
    def(op, "isPrototypeOf", [](Interp&, const Value& self, Args& a) -> Value {
        if (!self.is_object() || !arg(a, 0).is_object()) return Value(false);
        int g = 0;
        for (Object* p = a[0].o->proto; p && g < 256; p = p->proto, ++g)
            if (p == self.o) return Value(true);
        return Value(false);
    });
    def(op, "addProperty", [](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object() || a.size() < 2) return Value(false);
        std::string name = I.to_string(a[0]);
        Function* g = as_function(a[1]);
        const Value& sv = arg(a, 2);
        Function* s = as_function(sv);
        if (name.empty() || !g || (!s && !sv.is_null() && !sv.is_undefined() && a.size() > 2 && !sv.is_null()))
            return Value(false);
        Property& p = self.o->put(name, Value());
        p.getter = g;
        p.setter = s;
        return Value(true);
    });
    def(op, "watch", [](Interp&, const Value&, Args&) -> Value { return Value(false); });
    def(op, "unwatch", [](Interp&, const Value&, Args&) -> Value { return Value(false); });
    Object* object_ctor = I.global_->find_own("Object")->value.o;
    def(object_ctor, "registerClass", [](Interp& I, const Value&, Args& a) -> Value {
        if (a.size() < 2) return Value(false);
        if (!I.registered_) I.registered_ = I.heap().make<Object>(Object::Kind::Plain, nullptr);
        std::string name = I.to_string(a[0]);
        if (a[1].is_object() && a[1].o->kind == Object::Kind::Function) I.registered_->put(name, a[1]);
        else I.registered_->remove(name);
        return Value(true);
    });

    // Function(x) gives x back; Function() a bare object.
    auto fn_call = [](Interp& I, const Value&, Args& a) -> Value {
        if (!a.empty()) return a[0];
        return Value(I.heap().make<Object>(Object::Kind::Plain, nullptr));
    };
    Function* fctor = ctor("Function", fp, fn_call, fn_call);
    (void)fctor;
    def(fp, "call", [](Interp& I, const Value& self, Args& a) -> Value {
        Value thisv = arg(a, 0);
        Args rest(a.size() > 1 ? a.begin() + 1 : a.end(), a.end());
        if (thisv.is_nullish()) thisv = Value(I.global());
        return I.call(self, thisv, rest);
    });
    def(fp, "apply", [](Interp& I, const Value& self, Args& a) -> Value {
        Value thisv = arg(a, 0);
        Args rest;
        if (Array* arr = as_array(arg(a, 1))) rest = arr->items;
        if (thisv.is_nullish()) thisv = Value(I.global());
        return I.call(self, thisv, rest);
    });
    def(fp, "toString", [](Interp&, const Value&, Args&) -> Value { return Value("[type Function]"); });
}

void Builtins::array() {
    Object* ap = make_proto(I.object_proto_);
    auto make = [](Interp& I, const Value&, Args& a) -> Value {
        if (a.size() == 1 && a[0].is_number()) {
            Array* arr = I.new_array();
            double n = a[0].n;
            if (n >= 0 && n < 1e7) arr->items.resize(static_cast<size_t>(n));
            return Value(arr);
        }
        return Value(I.new_array(a));
    };
    Function* ac = ctor("Array", ap, make, make);
    ac->put("CASEINSENSITIVE", Value(1), DontEnum | DontDelete | ReadOnly);
    ac->put("DESCENDING", Value(2), DontEnum | DontDelete | ReadOnly);
    ac->put("UNIQUESORT", Value(4), DontEnum | DontDelete | ReadOnly);
    ac->put("RETURNINDEXEDARRAY", Value(8), DontEnum | DontDelete | ReadOnly);
    ac->put("NUMERIC", Value(16), DontEnum | DontDelete | ReadOnly);

    def(ap, "push", [](Interp&, const Value& self, Args& a) -> Value {
        Array* arr = as_array(self);
        if (!arr) return {};
        for (auto& v : a) arr->items.push_back(v);
        return Value(static_cast<double>(arr->items.size()));
    });
    def(ap, "pop", [](Interp&, const Value& self, Args&) -> Value {
        Array* arr = as_array(self);
        if (!arr || arr->items.empty()) return {};
        Value v = arr->items.back();
        arr->items.pop_back();
        return v;
    });
    def(ap, "shift", [](Interp&, const Value& self, Args&) -> Value {
        Array* arr = as_array(self);
        if (!arr || arr->items.empty()) return {};
        Value v = arr->items.front();
        arr->items.erase(arr->items.begin());
        return v;
    });
    def(ap, "unshift", [](Interp&, const Value& self, Args& a) -> Value {
        Array* arr = as_array(self);
        if (!arr) return {};
        arr->items.insert(arr->items.begin(), a.begin(), a.end());
        return Value(static_cast<double>(arr->items.size()));
    });
    auto tostr = [](Interp& I, const Value& self, Args&) -> Value {
        Array* arr = as_array(self);
        return arr ? Value(join(I, arr, ",")) : Value("");
    };
    def(ap, "toString", tostr);
    def(ap, "join", [](Interp& I, const Value& self, Args& a) -> Value {
        Array* arr = as_array(self);
        if (!arr) return {};
        std::string sep = arg(a, 0).is_undefined() ? "," : I.to_string(a[0]);
        return Value(join(I, arr, sep));
    });
    def(ap, "reverse", [](Interp&, const Value& self, Args&) -> Value {
        if (Array* arr = as_array(self)) std::reverse(arr->items.begin(), arr->items.end());
        return self;
    });
    def(ap, "concat", [](Interp& I, const Value& self, Args& a) -> Value {
        Array* arr = as_array(self);
        Array* out = I.new_array(arr ? arr->items : std::vector<Value>{});
        for (auto& v : a) {
            if (Array* other = as_array(v)) out->items.insert(out->items.end(), other->items.begin(), other->items.end());
            else out->items.push_back(v);
        }
        return Value(out);
    });
    auto clamp_index = [](Interp& I, const Value& v, size_t len, size_t dflt) -> size_t {
        if (v.is_undefined()) return dflt;
        double d = I.to_number(v);
        if (std::isnan(d)) d = 0;
        d = std::trunc(d);
        if (d < 0) d = std::max(0.0, static_cast<double>(len) + d);
        return static_cast<size_t>(std::min(d, static_cast<double>(len)));
    };
    def(ap, "slice", [clamp_index](Interp& I, const Value& self, Args& a) -> Value {
        Array* arr = as_array(self);
        if (!arr) return {};
        size_t len = arr->items.size();
        size_t s = clamp_index(I, arg(a, 0), len, 0), e = clamp_index(I, arg(a, 1), len, len);
        std::vector<Value> out;
        for (size_t i = s; i < e; ++i) out.push_back(arr->items[i]);
        return Value(I.new_array(std::move(out)));
    });
    def(ap, "splice", [clamp_index](Interp& I, const Value& self, Args& a) -> Value {
        Array* arr = as_array(self);
        if (!arr || a.empty()) return {};
        size_t len = arr->items.size();
        size_t s = clamp_index(I, a[0], len, 0);
        size_t count = len - s;
        if (a.size() > 1) {
            double c = I.to_number(a[1]);
            count = std::isnan(c) || c < 0 ? 0 : static_cast<size_t>(std::min(c, static_cast<double>(len - s)));
        }
        std::vector<Value> removed(arr->items.begin() + static_cast<long>(s), arr->items.begin() + static_cast<long>(s + count));
        arr->items.erase(arr->items.begin() + static_cast<long>(s), arr->items.begin() + static_cast<long>(s + count));
        if (a.size() > 2) arr->items.insert(arr->items.begin() + static_cast<long>(s), a.begin() + 2, a.end());
        return Value(I.new_array(std::move(removed)));
    });
    auto sorter = [](Interp& I, Array* arr, Function* cmp, int flags, const std::vector<std::string>& fields) -> Value {
        std::vector<size_t> order(arr->items.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        auto key = [&](const Value& v, const std::string& field) -> Value {
            return field.empty() ? v : I.get_member(v, field);
        };
        auto compare = [&](const Value& x, const Value& y) -> int {
            if (cmp) {
                Args args{x, y};
                double r = I.to_number(I.call(Value(cmp), Value(), args));
                return r < 0 ? -1 : r > 0 ? 1 : 0;
            }
            for (const std::string& fld : fields.empty() ? std::vector<std::string>{""} : fields) {
                Value a = key(x, fld), b = key(y, fld);
                int c = 0;
                if (flags & 16) {
                    double p = I.to_number(a), q = I.to_number(b);
                    c = p < q ? -1 : p > q ? 1 : 0;
                } else {
                    std::string p = I.to_string(a), q = I.to_string(b);
                    if (flags & 1) {
                        for (auto& ch : p) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                        for (auto& ch : q) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                    }
                    c = p < q ? -1 : p > q ? 1 : 0;
                }
                if (c) return c;
            }
            return 0;
        };
        bool desc = flags & 2;
        bool equal_found = false;
        std::stable_sort(order.begin(), order.end(), [&](size_t p, size_t q) {
            int c = compare(arr->items[p], arr->items[q]);
            if (c == 0) equal_found = true;
            return desc ? c > 0 : c < 0;
        });
        if ((flags & 4) && equal_found) return Value(0);
        if (flags & 8) {
            std::vector<Value> idx;
            for (size_t i : order) idx.push_back(Value(static_cast<double>(i)));
            return Value(I.new_array(std::move(idx)));
        }
        std::vector<Value> sorted;
        for (size_t i : order) sorted.push_back(arr->items[i]);
        arr->items = std::move(sorted);
        return Value(arr);
    };
    def(ap, "sort", [sorter](Interp& I, const Value& self, Args& a) -> Value {
        Array* arr = as_array(self);
        if (!arr) return {};
        Function* cmp = as_function(arg(a, 0));
        if (!a.empty() && !cmp && !a[0].is_number()) return {};
        const int flags = to_bounded_int(I.to_number(cmp ? arg(a, 1) : arg(a, 0)));
        return sorter(I, arr, cmp, flags, {});
    });
    def(ap, "sortOn", [sorter](Interp& I, const Value& self, Args& a) -> Value {
        Array* arr = as_array(self);
        if (!arr) return {};
        std::vector<std::string> fields;
        if (Array* fa = as_array(arg(a, 0))) {
            for (auto& v : fa->items) fields.push_back(I.to_string(v));
        } else if (!arg(a, 0).is_undefined()) {
            fields.push_back(I.to_string(a[0]));
        }
        double fl = I.to_number(arg(a, 1));
        return sorter(I, arr, nullptr, std::isnan(fl) ? 0 : static_cast<int>(fl), fields);
    });
}

void Builtins::string() {
    Object* sp = make_proto(I.object_proto_);
    Function* sc = ctor(
        "String", sp,
        [](Interp& I, const Value&, Args& a) -> Value { return Value(a.empty() ? std::string() : I.to_string(a[0])); },
        [](Interp& I, const Value&, Args& a) -> Value {
            Object* o = I.to_object(Value(a.empty() ? std::string() : I.to_string(a[0])));
            return Value(o);
        });
    def(sc, "fromCharCode", [](Interp& I, const Value&, Args& a) -> Value {
        std::string s;
        for (auto& v : a) {
            uint32_t c = static_cast<uint32_t>(to_int32(I.to_number(v))) & 0xFFFF;
            if (c) s += utf8_char(c);
        }
        return Value(s);
    });
    auto self_str = [](Interp& I, const Value& self) -> std::string {
        if (self.is_object() && self.o->kind == Object::Kind::String) return I.to_string(self.o->primitive);
        return I.to_string(self);
    };
    def(sp, "toString", [self_str](Interp& I, const Value& self, Args&) -> Value { return Value(self_str(I, self)); });
    def(sp, "valueOf", [self_str](Interp& I, const Value& self, Args&) -> Value { return Value(self_str(I, self)); });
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
    def(sp, "charAt", [self_str](Interp& I, const Value& self, Args& a) -> Value {
        auto cps = utf8_decode(self_str(I, self));
        double i = to_int32(I.to_number(arg(a, 0)));
        if (i < 0 || i >= static_cast<double>(cps.size())) return Value("");
        return Value(utf8_char(cps[static_cast<size_t>(i)]));
    });
    def(sp, "charCodeAt", [self_str](Interp& I, const Value& self, Args& a) -> Value {
        auto cps = utf8_decode(self_str(I, self));
        double i = to_int32(I.to_number(arg(a, 0)));
        if (i < 0 || i >= static_cast<double>(cps.size())) return Value(NAN);
        return Value(static_cast<double>(cps[static_cast<size_t>(i)]));
    });
    def(sp, "concat", [self_str](Interp& I, const Value& self, Args& a) -> Value {
        std::string s = self_str(I, self);
        for (auto& v : a) s += I.to_string(v);
        return Value(s);
    });
    def(sp, "indexOf", [self_str](Interp& I, const Value& self, Args& a) -> Value {
        auto cps = utf8_decode(self_str(I, self));
        auto pat = utf8_decode(I.to_string(arg(a, 0)));
        double from = a.size() > 1 ? std::trunc(I.to_number(a[1])) : 0;
        if (std::isnan(from) || from < 0) from = 0;
        for (size_t i = static_cast<size_t>(std::min(from, 1e9)); i + pat.size() <= cps.size(); ++i)
            if (std::equal(pat.begin(), pat.end(), cps.begin() + static_cast<long>(i))) return Value(static_cast<double>(i));
        return Value(-1);
    });
    def(sp, "lastIndexOf", [self_str](Interp& I, const Value& self, Args& a) -> Value {
        auto cps = utf8_decode(self_str(I, self));
        auto pat = utf8_decode(I.to_string(arg(a, 0)));
        if (pat.size() > cps.size()) return Value(-1);
        double from = a.size() > 1 ? std::trunc(I.to_number(a[1])) : 1e9;
        if (std::isnan(from)) from = 1e9;
        if (from < 0) return Value(-1);
        size_t start = std::min(static_cast<size_t>(std::min(from, 1e9)), cps.size() - pat.size());
        for (size_t i = start + 1; i-- > 0;)
            if (std::equal(pat.begin(), pat.end(), cps.begin() + static_cast<long>(i))) return Value(static_cast<double>(i));
        return Value(-1);
    });
    def(sp, "substr", [self_str](Interp& I, const Value& self, Args& a) -> Value {
        auto cps = utf8_decode(self_str(I, self));
        double len = static_cast<double>(cps.size());
        double s = std::trunc(I.to_number(arg(a, 0)));
        if (std::isnan(s)) s = 0;
        if (s < 0) s = std::max(0.0, len + s);
        double n = arg(a, 1).is_undefined() ? len - s : std::trunc(I.to_number(a[1]));
        if (std::isnan(n)) n = 0;
        if (n < 0) n = std::max(0.0, len - s + n);
        if (s >= len || n <= 0) return Value("");
        return Value(utf8_encode(cps, static_cast<size_t>(s), static_cast<size_t>(std::min(n, len))));
    });
    def(sp, "substring", [self_str](Interp& I, const Value& self, Args& a) -> Value {
        auto cps = utf8_decode(self_str(I, self));
        double len = static_cast<double>(cps.size());
        auto cl = [&](const Value& v, double d) {
            if (v.is_undefined()) return d;
            double x = std::trunc(I.to_number(v));
            if (std::isnan(x) || x < 0) x = 0;
            return std::min(x, len);
        };
        double s = cl(arg(a, 0), 0), e = cl(arg(a, 1), len);
        if (s > e) std::swap(s, e);
        return Value(utf8_encode(cps, static_cast<size_t>(s), static_cast<size_t>(e - s)));
    });
    def(sp, "slice", [self_str](Interp& I, const Value& self, Args& a) -> Value {
        auto cps = utf8_decode(self_str(I, self));
        double len = static_cast<double>(cps.size());
        auto cl = [&](const Value& v, double d) {
            if (v.is_undefined()) return d;
            double x = std::trunc(I.to_number(v));
            if (std::isnan(x)) x = 0;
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
        if (arg(a, 0).is_undefined()) {
            out->items.push_back(Value(s));
            return Value(out);
        }
        std::string sep = I.to_string(a[0]);
        double limit = a.size() > 1 && !a[1].is_undefined() ? I.to_number(a[1]) : 1e9;
        if (sep.empty()) {
            auto cps = utf8_decode(s);
            for (auto c : cps) out->items.push_back(Value(utf8_char(c)));
        } else {
            size_t pos = 0;
            while (true) {
                size_t f = s.find(sep, pos);
                if (f == std::string::npos) {
                    out->items.push_back(Value(s.substr(pos)));
                    break;
                }
                out->items.push_back(Value(s.substr(pos, f - pos)));
                pos = f + sep.size();
            }
        }
        if (limit >= 0 && limit < static_cast<double>(out->items.size())) out->items.resize(static_cast<size_t>(limit));
        return Value(out);
    });
}

void Builtins::number_boolean_math() {
    Object* np = make_proto(I.object_proto_);
    Function* nc = ctor(
        "Number", np, [](Interp& I, const Value&, Args& a) -> Value { return Value(a.empty() ? 0.0 : I.to_number(a[0])); },
        [](Interp& I, const Value&, Args& a) -> Value { return Value(I.to_object(Value(a.empty() ? 0.0 : I.to_number(a[0])))); });
    uint8_t k = DontEnum | DontDelete | ReadOnly;
    nc->put("MAX_VALUE", Value(1.7976931348623157e308), k);
    nc->put("MIN_VALUE", Value(4.9406564584124654e-324), k);
    nc->put("NaN", Value(NAN), k);
    nc->put("POSITIVE_INFINITY", Value(INFINITY), k);
    nc->put("NEGATIVE_INFINITY", Value(-INFINITY), k);
    auto self_num = [](Interp& I, const Value& self) -> double {
        if (self.is_object() && self.o->kind == Object::Kind::Number) return I.to_number(self.o->primitive);
        return I.to_number(self);
    };
    def(np, "toString", [self_num](Interp& I, const Value& self, Args& a) -> Value {
        double d = self_num(I, self);
        double r = a.empty() || a[0].is_undefined() ? 10 : I.to_number(a[0]);
        return Value(number_to_radix(d, std::isnan(r) ? 10 : static_cast<int>(r)));
    });
    def(np, "valueOf", [self_num](Interp& I, const Value& self, Args&) -> Value { return Value(self_num(I, self)); });

    Object* bp = make_proto(I.object_proto_);
    ctor("Boolean", bp, [](Interp& I, const Value&, Args& a) -> Value { return Value(!a.empty() && I.to_boolean(a[0])); },
         [](Interp& I, const Value&, Args& a) -> Value { return Value(I.to_object(Value(!a.empty() && I.to_boolean(a[0])))); });
    auto self_bool = [](Interp& I, const Value& self) -> bool {
        if (self.is_object() && self.o->kind == Object::Kind::Boolean) return I.to_boolean(self.o->primitive);
        return I.to_boolean(self);
    };
    def(bp, "toString", [self_bool](Interp& I, const Value& self, Args&) -> Value { return Value(self_bool(I, self) ? "true" : "false"); });
    def(bp, "valueOf", [self_bool](Interp& I, const Value& self, Args&) -> Value { return Value(self_bool(I, self)); });

    Object* math = I.new_object();
    global->put("Math", Value(math), DontEnum);
    I.pinned_.push_back(math);
    math->put("PI", Value(M_PI), k);
    math->put("E", Value(M_E), k);
    math->put("LN2", Value(M_LN2), k);
    math->put("LN10", Value(M_LN10), k);
    math->put("LOG2E", Value(M_LOG2E), k);
    math->put("LOG10E", Value(M_LOG10E), k);
    math->put("SQRT2", Value(M_SQRT2), k);
    math->put("SQRT1_2", Value(M_SQRT1_2), k);
    struct Unary {
        const char* name;
        double (*f)(double);
    };
    static const Unary unary[] = {
        {"abs", [](double x) { return std::fabs(x); }},   {"acos", [](double x) { return std::acos(x); }},
        {"asin", [](double x) { return std::asin(x); }},  {"atan", [](double x) { return std::atan(x); }},
        {"ceil", [](double x) { return std::ceil(x); }},  {"cos", [](double x) { return std::cos(x); }},
        {"exp", [](double x) { return std::exp(x); }},    {"floor", [](double x) { return std::floor(x); }},
        {"log", [](double x) { return std::log(x); }},    {"sin", [](double x) { return std::sin(x); }},
        {"sqrt", [](double x) { return std::sqrt(x); }},  {"tan", [](double x) { return std::tan(x); }},
        {"round", [](double x) { return std::floor(x + 0.5); }},
    };
    for (const Unary& u : unary) {
        auto fn = u.f;
        def(math, u.name, [fn](Interp& I, const Value&, Args& a) -> Value {
            // Flash converts the first two arguments (valueOf runs) and uses the first.
            double x = NAN;
            for (size_t i = 0; i < a.size() && i < 2; ++i) {
                double v = I.to_number(a[i]);
                if (i == 0) x = v;
            }
            return Value(a.empty() ? NAN : fn(x));
        });
    }
    def(math, "atan2", [](Interp& I, const Value&, Args& a) -> Value {
        double x[2] = {NAN, NAN};
        for (size_t i = 0; i < a.size() && i < 2; ++i) x[i] = I.to_number(a[i]);
        return Value(std::atan2(x[0], x[1]));
    });
    def(math, "pow", [](Interp& I, const Value&, Args& a) -> Value {
        double x[2] = {NAN, NAN};
        for (size_t i = 0; i < a.size() && i < 2; ++i) x[i] = I.to_number(a[i]);
        return Value(std::pow(x[0], x[1]));
    });
    def(math, "min", [](Interp& I, const Value&, Args& a) -> Value {
        // No arguments: the identity; otherwise the first two, a missing one as NaN.
        if (a.empty()) return Value(INFINITY);
        double x = I.to_number(a[0]);
        double y = a.size() > 1 ? I.to_number(a[1]) : NAN;
        if (std::isnan(x) || std::isnan(y)) return Value(NAN);
        return Value(std::min(x, y));
    });
    def(math, "max", [](Interp& I, const Value&, Args& a) -> Value {
        // No arguments: the identity; otherwise the first two, a missing one as NaN.
        if (a.empty()) return Value(-INFINITY);
        double x = I.to_number(a[0]);
        double y = a.size() > 1 ? I.to_number(a[1]) : NAN;
        if (std::isnan(x) || std::isnan(y)) return Value(NAN);
        return Value(std::max(x, y));
    });
    def(math, "random", [](Interp& I, const Value&, Args&) -> Value {
        return Value(static_cast<double>(I.random_u32()) / 4294967296.0);
    });
}

void Builtins::date() {
    Object* dp = make_proto(I.object_proto_);
    auto construct = [](Interp& I, const Value&, Args& a) -> Value {
        Object* d = I.heap().make<Object>(Object::Kind::Date, I.prototype_of("Date"));
        double t;
        if (a.empty()) {
            t = std::floor(I.host().wall_ms());
        } else if (a.size() == 1) {
            t = time_clip(I.to_number(a[0]));
        } else {
            double f[7] = {0, 0, 1, 0, 0, 0, 0};
            for (size_t i = 0; i < 7 && i < a.size(); ++i) f[i] = I.to_number(a[i]);
            if (f[0] >= 0 && f[0] <= 99 && f[0] == std::trunc(f[0])) f[0] += 1900;
            double local = make_day(f[0], f[1], f[2]) * 86400000 + make_time(f[3], f[4], f[5], f[6]);
            t = time_clip(local - local_offset(local));
        }
        d->primitive = Value(t);
        return Value(d);
    };
    Function* dc = ctor("Date", dp, [construct](Interp& I, const Value& s, Args&) -> Value {
        Args none;
        return Value(I.to_string(construct(I, s, none)));
    }, construct);
    def(dc, "UTC", [](Interp& I, const Value&, Args& a) -> Value {
        double f[7] = {0, 0, 1, 0, 0, 0, 0};
        for (size_t i = 0; i < 7 && i < a.size(); ++i) f[i] = I.to_number(a[i]);
        if (f[0] >= 0 && f[0] <= 99 && f[0] == std::trunc(f[0])) f[0] += 1900;
        return Value(time_clip(make_day(f[0], f[1], f[2]) * 86400000 + make_time(f[3], f[4], f[5], f[6])));
    });
    auto tv = [](const Value& self) -> double {
        return self.is_object() && self.o->kind == Object::Kind::Date && self.o->primitive.is_number() ? self.o->primitive.n : NAN;
    };
    struct Getter {
        const char* name;
        int field;  // 0 year 1 month 2 date 3 hours 4 minutes 5 seconds 6 ms 7 day
        bool utc;
    };
    static const Getter getters[] = {
        {"getFullYear", 0, false}, {"getMonth", 1, false}, {"getDate", 2, false}, {"getHours", 3, false},
        {"getMinutes", 4, false}, {"getSeconds", 5, false}, {"getMilliseconds", 6, false}, {"getDay", 7, false},
        {"getUTCFullYear", 0, true}, {"getUTCMonth", 1, true}, {"getUTCDate", 2, true}, {"getUTCHours", 3, true},
        {"getUTCMinutes", 4, true}, {"getUTCSeconds", 5, true}, {"getUTCMilliseconds", 6, true}, {"getUTCDay", 7, true},
    };
    for (const Getter& g : getters) {
        int field = g.field;
        bool utc = g.utc;
        def(dp, g.name, [tv, field, utc](Interp&, const Value& self, Args&) -> Value {
            double t = tv(self);
            if (std::isnan(t)) return Value(NAN);
            if (!utc) t += local_offset(t);
            Parts p = split(t);
            double v[8] = {p.year, p.month, p.date, p.hours, p.minutes, p.seconds, p.ms, p.day};
            return Value(v[field]);
        });
    }
    def(dp, "getYear", [tv](Interp&, const Value& self, Args&) -> Value {
        double t = tv(self);
        if (std::isnan(t)) return Value(NAN);
        return Value(split(t + local_offset(t)).year - 1900);
    });
    def(dp, "getTime", [tv](Interp&, const Value& self, Args&) -> Value { return Value(tv(self)); });
    def(dp, "valueOf", [tv](Interp&, const Value& self, Args&) -> Value { return Value(tv(self)); });
    def(dp, "getTimezoneOffset", [tv](Interp&, const Value& self, Args&) -> Value {
        double t = tv(self);
        if (std::isnan(t)) t = 0;
        return Value(-local_offset(t) / 60000);
    });
    def(dp, "setTime", [](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object() || self.o->kind != Object::Kind::Date) return Value(NAN);
        double t = time_clip(I.to_number(arg(a, 0)));
        self.o->primitive = Value(t);
        return Value(t);
    });
    struct Setter {
        const char* name;
        int first;  // first field set
        int count;  // fields it may take
        bool utc;
    };
    static const Setter setters[] = {
        {"setFullYear", 0, 3, false}, {"setMonth", 1, 2, false}, {"setDate", 2, 1, false}, {"setHours", 3, 4, false},
        {"setMinutes", 4, 3, false}, {"setSeconds", 5, 2, false}, {"setMilliseconds", 6, 1, false},
        {"setUTCFullYear", 0, 3, true}, {"setUTCMonth", 1, 2, true}, {"setUTCDate", 2, 1, true}, {"setUTCHours", 3, 4, true},
        {"setUTCMinutes", 4, 3, true}, {"setUTCSeconds", 5, 2, true}, {"setUTCMilliseconds", 6, 1, true},
        {"setYear", 0, 3, false},
    };
    for (const Setter& s : setters) {
        Setter c = s;
        bool year2 = std::strcmp(s.name, "setYear") == 0;
        def(dp, s.name, [tv, c, year2](Interp& I, const Value& self, Args& a) -> Value {
            if (!self.is_object() || self.o->kind != Object::Kind::Date) return Value(NAN);
            double t = tv(self);
            if (std::isnan(t)) t = 0;
            double off = c.utc ? 0 : local_offset(t);
            Parts p = split(t + off);
            double f[7] = {p.year, p.month, p.date, p.hours, p.minutes, p.seconds, p.ms};
            for (int i = 0; i < c.count && static_cast<size_t>(i) < a.size(); ++i) f[c.first + i] = I.to_number(a[static_cast<size_t>(i)]);
            if (year2 && f[0] >= 0 && f[0] <= 99) f[0] += 1900;
            double local = make_day(f[0], f[1], f[2]) * 86400000 + make_time(f[3], f[4], f[5], f[6]);
            double nt = time_clip(c.utc ? local : local - local_offset(local));
            self.o->primitive = Value(nt);
            return Value(nt);
        });
    }
    def(dp, "toString", [tv](Interp&, const Value& self, Args&) -> Value {
        double t = tv(self);
        if (std::isnan(t)) return Value("Invalid Date");
        double off = local_offset(t);
        Parts p = split(t + off);
        static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        int om = static_cast<int>(off / 60000);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT%c%02d%02d %d", days[static_cast<int>(p.day)],
                      months[static_cast<int>(p.month)], static_cast<int>(p.date), static_cast<int>(p.hours),
                      static_cast<int>(p.minutes), static_cast<int>(p.seconds), om < 0 ? '-' : '+', std::abs(om) / 60,
                      std::abs(om) % 60, static_cast<int>(p.year));
        return Value(buf);
    });
}

void Builtins::globals() {
    uint8_t k = DontEnum;
    global->put("NaN", Value(NAN), k);
    global->put("Infinity", Value(INFINITY), k);
    def(global, "isNaN", [](Interp& I, const Value&, Args& a) -> Value { return Value(std::isnan(I.to_number(arg(a, 0)))); });
    def(global, "isFinite", [](Interp& I, const Value&, Args& a) -> Value { return Value(std::isfinite(I.to_number(arg(a, 0)))); });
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
        double r = a.size() > 1 ? I.to_number(a[1]) : 0;
        if (a.size() > 1 && !(r >= 2 && r <= 36)) return Value(NAN);
        int radix = std::isnan(r) ? 0 : static_cast<int>(r);
        size_t i = 0;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        if (radix == 0) {
            if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                radix = 16;
                i += 2;
            } else if (i + 1 < s.size() && s[i] == '0') {
                radix = 8;
            } else {
                radix = 10;
            }
        } else if (radix == 16 && i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
            i += 2;
        }
        if (radix < 2 || radix > 36) return Value(NAN);
        double v = 0;
        size_t digits = 0;
        for (; i < s.size(); ++i) {
            int c = std::tolower(static_cast<unsigned char>(s[i]));
            int d = std::isdigit(c) ? c - '0' : (c >= 'a' && c <= 'z') ? c - 'a' + 10 : 99;
            if (d >= radix) break;
            v = v * radix + d;
            ++digits;
        }
        if (!digits) return Value(NAN);
        return Value(neg ? -v : v);
    });
    def(global, "escape", [](Interp& I, const Value&, Args& a) -> Value {
        std::string s = I.to_string(arg(a, 0)), o;
        static const char* hex = "0123456789ABCDEF";
        for (unsigned char c : s) {
            if (std::isalnum(c)) o += static_cast<char>(c);
            else {
                o += '%';
                o += hex[c >> 4];
                o += hex[c & 15];
            }
        }
        return Value(o);
    });
    def(global, "unescape", [](Interp& I, const Value&, Args& a) -> Value {
        std::string s = I.to_string(arg(a, 0)), o;
        auto hv = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10 : -1; };
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '%' && i + 2 < s.size() + 0 && hv(s[i + 1]) >= 0 && hv(s[i + 2]) >= 0) {
                o += static_cast<char>(hv(s[i + 1]) * 16 + hv(s[i + 2]));
                i += 2;
            } else if (s[i] == '+') {
                o += ' ';
            } else {
                o += s[i];
            }
        }
        return Value(o);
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
        } else if (pv.is_string()) {
            std::string s = pv.s;
            size_t pos = 0;
            while (true) {
                size_t c = s.find(',', pos);
                names.push_back(s.substr(pos, c == std::string::npos ? std::string::npos : c - pos));
                if (c == std::string::npos) break;
                pos = c + 1;
            }
        }
        bool all = pv.is_null() || pv.is_undefined();
        for (Property* p : o->own_properties()) {
            bool hit = all;
            for (auto& n : names)
                if (o->key(n) == o->key(p->name)) hit = true;
            if (hit) p->flags = static_cast<uint16_t>((p->flags & ~cf) | sf);
        }
        return {};
    });
    // AsBroadcaster: listeners for Key, Mouse, Stage and the movie's own objects.
    Function* bc = I.new_native("AsBroadcaster", [](Interp&, const Value&, Args&) -> Value { return {}; });
    bc->construct = [](Interp& I, const Value&, Args&) -> Value { return Value(I.new_object()); };
    global->put("AsBroadcaster", Value(bc), DontEnum);
    Function* add_l = def(bc, "addListener", [](Interp& I, const Value& self, Args& a) -> Value {
        Array* l = as_array(I.get_member(self, "_listeners"));
        if (!l) return Value(false);
        for (auto& v : l->items)
            if (I.strict_equals(v, arg(a, 0))) return Value(true);
        l->items.push_back(arg(a, 0));
        return Value(true);
    });
    Function* rem_l = def(bc, "removeListener", [](Interp& I, const Value& self, Args& a) -> Value {
        Array* l = as_array(I.get_member(self, "_listeners"));
        if (!l) return Value(false);
        for (size_t i = 0; i < l->items.size(); ++i)
            if (I.strict_equals(l->items[i], arg(a, 0))) {
                l->items.erase(l->items.begin() + static_cast<long>(i));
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
            I.call_method(v, m, r);
        }
        return Value(!copy.empty());
    });
    def(bc, "initialize", [add_l, rem_l, bcast](Interp& I, const Value&, Args& a) -> Value {
        if (!arg(a, 0).is_object()) return {};
        Object* o = a[0].o;
        o->put("_listeners", Value(I.new_array()), DontEnum);
        o->put("addListener", Value(add_l), DontEnum);
        o->put("removeListener", Value(rem_l), DontEnum);
        o->put("broadcastMessage", Value(bcast), DontEnum);
        return {};
    });
    I.pinned_.push_back(bc);
}

void Builtins::clips_and_host_objects() {
    Object* mp = make_proto(I.object_proto_);
    I.clip_proto_ = mp;
    ctor("MovieClip", mp, [](Interp&, const Value&, Args&) -> Value { return {}; },
         [](Interp& I, const Value&, Args&) -> Value { return Value(I.new_object()); });
    def(mp, "play", [](Interp& I, const Value& self, Args&) -> Value {
        if (self.is_object() && self.o->kind == Object::Kind::Clip) I.host().set_playing(self.o, true);
        return {};
    });
    def(mp, "stop", [](Interp& I, const Value& self, Args&) -> Value {
        if (self.is_object() && self.o->kind == Object::Kind::Clip) I.host().set_playing(self.o, false);
        return {};
    });
    def(mp, "nextFrame", [](Interp& I, const Value& self, Args&) -> Value {
        if (self.is_object() && self.o->kind == Object::Kind::Clip) I.host().step_frame(self.o, 1);
        return {};
    });
    def(mp, "prevFrame", [](Interp& I, const Value& self, Args&) -> Value {
        if (self.is_object() && self.o->kind == Object::Kind::Clip) I.host().step_frame(self.o, -1);
        return {};
    });
    def(mp, "gotoAndPlay", [](Interp& I, const Value& self, Args& a) -> Value {
        if (self.is_object() && self.o->kind == Object::Kind::Clip && !a.empty()) I.host().goto_frame(self.o, a[0], true);
        return {};
    });
    def(mp, "gotoAndStop", [](Interp& I, const Value& self, Args& a) -> Value {
        if (self.is_object() && self.o->kind == Object::Kind::Clip && !a.empty()) I.host().goto_frame(self.o, a[0], false);
        return {};
    });
    static const char* const forwarded[] = {
        "duplicateMovieClip", "attachMovie", "createEmptyMovieClip", "removeMovieClip", "swapDepths", "getDepth",
        "getBounds", "getRect", "hitTest", "localToGlobal", "globalToLocal", "startDrag", "stopDrag",
        "getNextHighestDepth", "getBytesLoaded", "getBytesTotal", "loadMovie", "unloadMovie", "loadVariables",
        "getURL", "createTextField", "setMask", "getInstanceAtDepth",
        "beginFill", "beginGradientFill", "lineStyle", "moveTo", "lineTo", "curveTo", "endFill", "clear",
    };
    for (const char* name : forwarded) {
        std::string n = name;
        def(mp, name, [n](Interp& I, const Value& self, Args& a) -> Value {
            if (!self.is_object() || self.o->kind != Object::Kind::Clip) return {};
            bool handled = false;
            return I.host().clip_method(self.o, n, a, handled);
        });
    }
    def(mp, "getSWFVersion", [](Interp& I, const Value&, Args&) -> Value { return Value(I.version()); });

    // Key, Mouse, Stage: listeners and host state.
    auto broadcaster = [&](const char* name) -> Object* {
        Object* o = I.new_object();
        global->put(name, Value(o), DontEnum);
        I.pinned_.push_back(o);
        Object* bc = global->find_own("AsBroadcaster")->value.o;
        Args a{Value(o)};
        I.call_method(Value(bc), "initialize", a);
        return o;
    };
    Object* key = broadcaster("Key");
    static const std::pair<const char*, int> codes[] = {
        {"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40}, {"END", 35},
        {"ENTER", 13}, {"ESCAPE", 27}, {"HOME", 36}, {"INSERT", 45}, {"LEFT", 37}, {"PGDN", 34}, {"PGUP", 33},
        {"RIGHT", 39}, {"SHIFT", 16}, {"SPACE", 32}, {"TAB", 9}, {"UP", 38}, {"ALT", 18},
    };
    for (auto& c : codes) key->put(c.first, Value(c.second), DontEnum | DontDelete | ReadOnly);
    def(key, "isDown", [](Interp& I, const Value&, Args& a) -> Value {
        return Value(I.host().key_is_down(to_bounded_int(I.to_number(arg(a, 0)))));
    });
    def(key, "getCode", [](Interp& I, const Value&, Args&) -> Value { return Value(I.host().last_key_code()); });
    def(key, "getAscii", [](Interp& I, const Value&, Args&) -> Value { return Value(I.host().last_key_ascii()); });
    def(key, "isToggled", [](Interp&, const Value&, Args&) -> Value { return Value(false); });
    Object* mouse = broadcaster("Mouse");
    def(mouse, "show", [](Interp&, const Value&, Args&) -> Value { return Value(1); });
    def(mouse, "hide", [](Interp&, const Value&, Args&) -> Value { return Value(1); });
    Object* stage = broadcaster("Stage");
    stage->put("scaleMode", Value("showAll"), DontEnum);
    stage->put("align", Value(""), DontEnum);
    Property& w = stage->put("width", Value(), DontEnum);
    w.getter = I.new_native("width", [](Interp& I, const Value&, Args&) -> Value { return Value(I.host().stage_width()); });
    Property& h = stage->put("height", Value(), DontEnum);
    h.getter = I.new_native("height", [](Interp& I, const Value&, Args&) -> Value { return Value(I.host().stage_height()); });

    // Color(clip): the clip's colour transform through the host.
    Object* cp = make_proto(I.object_proto_);
    ctor("Color", cp, [](Interp&, const Value&, Args&) -> Value { return {}; },
         [](Interp& I, const Value&, Args& a) -> Value {
             Object* c = I.new_object();
             c->proto = I.prototype_of("Color");
             c->put("target", arg(a, 0), DontEnum);
             return Value(c);
         });
    for (const char* name : {"setRGB", "getRGB", "setTransform", "getTransform"}) {
        std::string n = std::string("Color.") + name;
        def(cp, name, [n](Interp& I, const Value& self, Args& a) -> Value {
            Value t = I.get_member(self, "target");
            Object* clip = nullptr;
            if (t.is_object() && t.o->kind == Object::Kind::Clip) clip = t.o;
            else if (!t.is_nullish()) {
                Value v = I.get_variable(I.to_string(t));
                if (v.is_object() && v.o->kind == Object::Kind::Clip) clip = v.o;
            }
            if (!clip) return {};
            bool handled = false;
            return I.host().clip_method(clip, n, a, handled);
        });
    }

    // Sound: an object whose output is elsewhere.
    Object* snd = make_proto(I.object_proto_);
    ctor("Sound", snd, [](Interp&, const Value&, Args&) -> Value { return {}; },
         [](Interp& I, const Value&, Args& a) -> Value {
             Object* s = I.new_object();
             s->proto = I.prototype_of("Sound");
             s->put("target", arg(a, 0), DontEnum);
             s->put("volume", Value(100), DontEnum);
             s->put("pan", Value(0), DontEnum);
             return Value(s);
         });
    for (const char* name : {"attachSound", "start", "stop", "loadSound", "setTransform"})
        def(snd, name, [](Interp&, const Value&, Args&) -> Value { return {}; });
    def(snd, "setVolume", [](Interp& I, const Value& self, Args& a) -> Value {
        if (self.is_object()) self.o->put("volume", Value(I.to_number(arg(a, 0))), DontEnum);
        return {};
    });
    def(snd, "getVolume", [](Interp& I, const Value& self, Args&) -> Value { return I.get_member(self, "volume"); });
    def(snd, "setPan", [](Interp& I, const Value& self, Args& a) -> Value {
        if (self.is_object()) self.o->put("pan", Value(I.to_number(arg(a, 0))), DontEnum);
        return {};
    });
    def(snd, "getPan", [](Interp& I, const Value& self, Args&) -> Value { return I.get_member(self, "pan"); });

    Object* tp = make_proto(I.object_proto_);
    ctor("TextField", tp, [](Interp&, const Value&, Args&) -> Value { return {}; },
         [](Interp& I, const Value&, Args&) -> Value { return Value(I.new_object()); });
    Object* tf = make_proto(I.object_proto_);
    ctor("TextFormat", tf, [](Interp&, const Value&, Args&) -> Value { return {}; },
         [](Interp& I, const Value&, Args&) -> Value {
             Object* o = I.new_object();
             o->proto = I.prototype_of("TextFormat");
             return Value(o);
         });
    // Error: message and name, toString gives the message.
    Object* ep = make_proto(I.object_proto_);
    auto make_error = [](Interp& I, const Value&, Args& a) -> Value {
        Object* e = I.new_object();
        e->proto = I.prototype_of("Error");
        if (!a.empty() && !a[0].is_undefined()) e->put("message", a[0]);
        return Value(e);
    };
    ctor("Error", ep, make_error, make_error);
    ep->put("name", Value("Error"), DontEnum);
    ep->put("message", Value("Error"), DontEnum);
    def(ep, "toString", [](Interp& I, const Value& self, Args&) -> Value { return I.get_member(self, "message"); });

    // Classes of the player that this engine gives only their names (their
    // objects do nothing here): scripts that test for them find them.
    for (const char* name : {"Button", "Camera", "ContextMenu", "ContextMenuItem", "LoadVars", "LocalConnection",
                             "Microphone", "MovieClipLoader", "NetConnection", "NetStream", "PrintJob",
                             "SharedObject", "TextSnapshot", "Video", "XML", "XMLNode", "XMLSocket"}) {
        Object* proto = make_proto(I.object_proto_);
        std::string n = name;
        ctor(name, proto, [](Interp&, const Value&, Args&) -> Value { return {}; },
             [n](Interp& I, const Value&, Args&) -> Value {
                 Object* o = I.new_object();
                 o->proto = I.prototype_of(n.c_str());
                 return Value(o);
             });
    }
    for (const char* name : {"Accessibility", "Selection"}) {
        Object* o = I.new_object();
        global->put(name, Value(o), DontEnum);
        I.pinned_.push_back(o);
    }
    if (Property* fn = global->find_own("Function")) fn->flags |= 0x80;  // not in SWF 5

    Object* sys = I.new_object();
    global->put("System", Value(sys), DontEnum);
    sys->put("IME", Value(I.new_object()), DontEnum);
    sys->put("security", Value(I.new_object()), DontEnum);
    Object* caps = I.new_object();
    sys->put("capabilities", Value(caps), DontEnum);
    caps->put("version", Value("WIN 8,0,0,0"));
    caps->put("os", Value("Windows XP"));
    I.pinned_.push_back(sys);
}

}  // namespace swf::avm1
