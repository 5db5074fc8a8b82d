// The built-in objects: equality, method calls and super calls that they
// share with the interpreter, and the installer that runs each group.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "swf/avm1/builtins.h"

namespace swf::avm1 {

bool Interp::strict_equals(const Value& a, const Value& b) const {
    if (a.type != b.type) return false;
    switch (a.type) {
    case Value::Type::Undefined:
    case Value::Type::Null: return true;
    case Value::Type::Boolean: return a.b == b.b;
    case Value::Type::Number: return Value::same_number(a.n, b.n);
    case Value::Type::String: return a.s == b.s;
    case Value::Type::Object: return a.o == b.o || same_clip_path(a.o, b.o);
    }
    return false;
}

// A clip reference stands for its path: two clips at one path (a script's
// and a timeline's of one name) are the same to a comparison.
bool Interp::same_clip_path(Object* a, Object* b) const {
    if (a->kind != Object::Kind::Clip || b->kind != Object::Kind::Clip) return false;
    const std::string path = host_.target_path(a, false);
    return !path.empty() && path == host_.target_path(b, false);
}

bool Interp::loose_equals(const Value& a, const Value& b) {
    // Values of one type compare as === does (NaN equals NaN, objects by
    // identity), but a clip and another object: that one stands for what its
    // valueOf answers, which may be the clip itself.
    if (a.type == b.type) {
        if (!a.is_object() || strict_equals(a, b)) return strict_equals(a, b);
        const bool clip_a = a.o->kind == Object::Kind::Clip, clip_b = b.o->kind == Object::Kind::Clip;
        if (clip_a == clip_b) return false;
        const Value& other = clip_a ? b : a;
        const Value& clip = clip_a ? a : b;
        Value fn = get_member(other, "valueOf");
        if (!fn.is_object() || fn.o->kind != Object::Kind::Function) return false;
        std::vector<Value> none;
        Value v = call(fn, other, none);
        if (v.is_object()) return v.o->kind == Object::Kind::Clip && strict_equals(v, clip);
        return loose_equals(clip, v);
    }
    if (a.is_nullish() && b.is_nullish()) return true;
    // An object without valueOf (a bare one like _global) is undefined here.
    if (a.is_object() && b.is_nullish()) return to_primitive(a).is_nullish();
    if (b.is_object() && a.is_nullish()) return to_primitive(b).is_nullish();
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
    if (obj.is_object() && obj.o->kind == Object::Kind::Clip)
        if (Function* native = clip_native(name)) return native->native(*this, obj, args);
    return {};
}

// Gives `to` the built-in state of `from`, made by a built-in constructor.
static void adopt_native_state(Object* to, Object* from) {
    using K = Object::Kind;
    if (to->kind == K::Plain && (from->kind == K::Number || from->kind == K::String || from->kind == K::Boolean ||
                                 from->kind == K::Date))
        to->kind = from->kind;
    if (to->kind == from->kind) to->primitive = from->primitive;
    if (to->kind == K::Array && from->kind == K::Array) static_cast<Array*>(to)->items = static_cast<Array*>(from)->items;
    if (!to->native_data) to->native_data = from->native_data;
    for (Property* p : from->own_properties())
        if (!to->find_own(p->name)) {
            Property& q = to->put(p->name, p->value, p->flags);
            q.getter = p->getter;
            q.setter = p->setter;
        }
}

Value Interp::call_super(Object* super_obj, const std::string& name, std::vector<Value>& args) {
    refresh_super(super_obj);
    Value self = super_obj->primitive;
    Object* home = super_obj->interfaces.empty() ? nullptr : super_obj->interfaces[0];
    Object* base = super_obj->proto;
    if (name.empty()) {
        Value ctor;
        if (home) {
            if (Property* p = home->find_own("__constructor__")) ctor = p->value;
        }
        if (!as_function(ctor) && base) ctor = get_member(Value(base), "constructor");
        Function* f = as_function(ctor);
        if (!f) return {};
        if (f->construct && self.is_object()) {
            // A built-in class as the base: its new object's state goes
            // into the subclass instance (the value of a Number, a
            // String's text, an Array's elements, a filter's fields).
            Value made = f->construct(*this, Value(), args);
            if (made.is_object() && made.o != self.o) adopt_native_state(self.o, made.o);
            return made;
        }
        return call_with_home(f, self, args, nullptr, base);
    }
    Object* holder = nullptr;
    Property* p = lookup(base, name, &holder);
    if (!p) return {};
    Value fn = p->value;
    Function* f = as_function(fn);
    if (!f) return {};
    // The method's own super is one prototype up from this one, wherever the
    // method was found: SWF 6 takes the prototype super stands for as its
    // home; later versions that one when it has the method itself, else the
    // next one up (a method found further up still sees its super there).
    Object* callee_home = base;
    if (version_ >= 7 && holder != base && base->proto) callee_home = base->proto;
    return call_with_home(f, self, args, nullptr, callee_home);
}

void Interp::install_builtins() {
    object_proto_ = heap_.make<Object>(Object::Kind::Plain, nullptr);
    function_proto_ = heap_.make<Object>(Object::Kind::Plain, object_proto_);
    global_ = heap_.make<Object>(Object::Kind::Plain, nullptr);  // _global is a bare object
    Builtins b{*this, global_};
    b.install();
}

std::vector<std::string> enumerable_names(Interp& I, Object* o) {
    std::vector<std::string> names, keys;
    auto add = [&](const std::string& n, const std::string& k) {
        if (std::find(keys.begin(), keys.end(), k) != keys.end()) return;
        keys.push_back(k);
        names.push_back(n);
    };
    int guard = 0;
    for (; o && guard < 256; o = o->proto, ++guard) {
        if (o->kind == Object::Kind::Array) {
            auto* a = static_cast<Array*>(o);
            for (size_t i : a->present_in_creation_order()) {
                std::string n = number_to_string(static_cast<double>(i));
                add(n, o->key(n));
            }
        }
        for (Property* p : o->own_properties())
            if (!(p->flags & DontEnum) && !hidden_in_version(p->flags, I.version())) add(p->name, o->key(p->name));
    }
    std::reverse(names.begin(), names.end());
    return names;
}

Object* Builtins::package(const std::string& dotted) {
    Object* at = global;
    size_t from = 0;
    while (from <= dotted.size()) {
        size_t dot = dotted.find('.', from);
        std::string part = dotted.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        Property* p = at->find_own(part);
        if (p && p->value.is_object()) {
            at = p->value.o;
        } else {
            Object* next = I.new_object();
            at->put(part, Value(next), DontEnum);
            at = next;
        }
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    return at;
}

void Builtins::host_natives(Object* on, HostClass cls) {
    const std::span<const Native> rows = I.host().natives(cls);
    declare(I, on, rows);
    if (cls != HostClass::MovieClip) return;
    for (const Native& row : rows)
        if (row.kind == Native::Kind::Method)
            if (Property* p = on->find_own(row.name); p && p->value.is_object()) {
                auto* fn = static_cast<Function*>(p->value.o);
                I.clip_natives_[row.name] = fn;
                I.pinned_.push_back(fn);
            }
}

void Builtins::install() {
    object_and_function();
    array();
    string();
    number_boolean_math();
    date();
    globals();
    clips_and_host_objects();
    text_objects();
    xml();
    loaders();
    bitmap_and_geom();
    filters();
    input_objects();
    external_interface();
    number_natives();
    // The classes a primitive's object comes from unless a movie replaces them.
    I.builtin_wrappers_ = make_proto(nullptr);
    for (const char* cls : {"String", "Number", "Boolean"})
        if (Property* p = global->find_own(cls)) I.builtin_wrappers_->put(cls, p->value);
    // Functions are objects made by Function: each class's constructor has
    // its own constructor property naming it.
    Value function_ctor = I.get_member(Value(I.function_proto_), "constructor");
    for (Object* o : I.pinned_)
        if (o->kind == Object::Kind::Function && o->find_own("prototype") && !o->find_own("constructor"))
            o->put("constructor", function_ctor, DontEnum);
    // The packages came with SWF 8: older movies do not see them. Nor do
    // SWF 5 movies see the prototype of TextField (its class came with SWF 6).
    if (Property* p = global->find_own("flash")) p->flags |= 0x1000;
    if (Property* tf = global->find_own("TextField"); tf && tf->value.is_object())
        if (Property* p = tf->value.o->find_own("prototype")) p->flags |= 0x80;
}

}  // namespace swf::avm1
