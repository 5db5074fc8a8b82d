// Object and Function.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "swf/avm1/builtins.h"

namespace swf::avm1 {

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
    Function* object_fn = ctor("Object", op, obj_call, nullptr);
    // Object.prototype cannot be replaced.
    object_fn->find_own("prototype")->flags |= ReadOnly;
    // new Object() knows its constructor like any constructed object.
    object_fn->construct = [obj_call, object_fn](Interp& I, const Value& self, Args& a) -> Value {
        Value r = obj_call(I, self, a);
        if (!arg(a, 0).is_nullish()) return r;
        r.o->put("__constructor__", Value(object_fn), DontEnum | version_flags(6));
        if (I.version() < 7) r.o->put("constructor", Value(object_fn), DontEnum);
        return r;
    };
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
            if (!n.empty() && *e == 0 && idx < arr->items.size()) return Value(!is_hole(arr->items[idx]));
        }
        // The prototype link is held apart from the slots but counts as an own property.
        if (n == "__proto__") return Value(self.o->proto != nullptr);
        return Value(self.o->find_own(n) != nullptr);
    }, DontEnum | version_flags(6));
    def(op, "isPropertyEnumerable", [](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object() || a.empty()) return Value(false);
        Property* p = self.o->find_own(I.to_string(a[0]));
        return Value(p && !(p->flags & DontEnum));
    }, DontEnum | version_flags(6));
    def(op, "isPrototypeOf", [](Interp&, const Value& self, Args& a) -> Value {
        if (!self.is_object() || !arg(a, 0).is_object()) return Value(false);
        int g = 0;
        for (Object* p = a[0].o->proto; p && g < 256; p = p->proto, ++g)
            if (p == self.o) return Value(true);
        return Value(false);
    }, DontEnum | version_flags(6));
    def(op, "addProperty", [](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object() || a.size() < 2) return Value(false);
        std::string name = I.to_string(a[0]);
        Function* g = as_function(a[1]);
        const Value& sv = arg(a, 2);
        Function* s = as_function(sv);
        // The setter is a function or null (read-only), never left out.
        if (name.empty() || !g || a.size() < 3 || (!s && !sv.is_null())) return Value(false);
        Property* old = self.o->find_own(name);
        Property& p = old ? *old : self.o->put(name, Value());
        p.getter = g;
        p.setter = s;
        return Value(true);
    }, DontEnum | version_flags(6));
    def(op, "watch", [](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object() || a.size() < 2 || !a[1].is_object()) return Value(false);
        return Value(I.watch(self.o, I.to_string(a[0]), a[1].o, arg(a, 2)));
    }, DontEnum | version_flags(6));
    def(op, "unwatch", [](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object() || a.empty()) return Value(false);
        return Value(I.unwatch(self.o, I.to_string(a[0])));
    }, DontEnum | version_flags(6));
    Object* object_ctor = I.global_->find_own("Object")->value.o;
    def(object_ctor, "registerClass", [](Interp& I, const Value&, Args& a) -> Value {
        if (a.size() < 2) return Value(false);
        bool is_fn = a[1].is_object() && a[1].o->kind == Object::Kind::Function;
        // Only a function links a class and only null/undefined unlinks; anything else is refused.
        if (!is_fn && !a[1].is_nullish()) return Value(false);
        if (!I.registered_) I.registered_ = I.heap().make<Object>(Object::Kind::Plain, nullptr);
        std::string name = I.to_string(a[0]);
        // Registering again takes the newest spelling (SWF 6 names ignore case)
        // and makes it the newest registration.
        I.registered_->remove(name);
        if (is_fn) I.registered_->put(name, a[1]);
        return Value(true);
    });

    // Function(x) gives x back; Function() a bare object.
    auto fn_call = [](Interp& I, const Value&, Args& a) -> Value {
        if (!a.empty()) return a[0];
        return Value(I.heap().make<Object>(Object::Kind::Plain, nullptr));
    };
    // new Function() is a plain object of Function's: its prototype, its __constructor__.
    Function* fctor = ctor("Function", fp, fn_call, nullptr);
    fctor->construct = [fctor](Interp& I, const Value&, Args&) -> Value {
        Object* o = I.new_object();
        Value proto = I.get_member(Value(fctor), "prototype");
        o->proto = proto.is_object() ? proto.o : nullptr;
        o->put("__constructor__", Value(fctor), DontEnum | version_flags(6));
        if (I.version() < 7) o->put("constructor", Value(fctor), DontEnum);
        return Value(o);
    };
    def(fp, "call", [](Interp& I, const Value& self, Args& a) -> Value {
        Value thisv = arg(a, 0);
        Args rest(a.size() > 1 ? a.begin() + 1 : a.end(), a.end());
        if (thisv.is_nullish()) thisv = Value(I.global());
        return I.call(self, thisv, rest);
    });
    def(fp, "apply", [](Interp& I, const Value& self, Args& a) -> Value {
        Value thisv = arg(a, 0);
        Args rest;
        if (Array* arr = as_array(arg(a, 1)))
            for (const Value& v : arr->items) rest.push_back(element_value(v));
        if (thisv.is_nullish()) thisv = Value(I.global());
        return I.call(self, thisv, rest);
    });
    // Object.prototype's methods cannot be deleted (until ASSetPropFlags clears that).
    for (Property* p : op->own_properties())
        if (p->name != "constructor") p->flags |= DontDelete;
}

}  // namespace swf::avm1
