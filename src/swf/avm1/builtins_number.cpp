// Number, Boolean and Math.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "swf/avm1/builtins.h"

namespace swf::avm1 {

void Builtins::number_boolean_math() {
    Object* np = make_proto(I.object_proto_);
    Function* nc = ctor(
        "Number", np, [](Interp& I, const Value&, Args& a) -> Value { return Value(a.empty() ? 0.0 : I.to_number(a[0])); },
        [](Interp& I, const Value&, Args& a) -> Value { return Value(I.wrap_primitive(Value(a.empty() ? 0.0 : I.to_number(a[0])))); });
    uint8_t k = DontEnum | DontDelete | ReadOnly;
    nc->put("MAX_VALUE", Value(1.7976931348623157e308), k);
    nc->put("MIN_VALUE", Value(4.9406564584124654e-324), k);
    nc->put("NaN", Value::not_a_number(), k);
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
    ctor("Boolean", bp, [](Interp& I, const Value&, Args& a) -> Value { return a.empty() ? Value() : Value(I.to_boolean(a[0])); },
         [](Interp& I, const Value&, Args& a) -> Value { return Value(I.wrap_primitive(Value(!a.empty() && I.to_boolean(a[0])))); });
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
    def(math, "random", [](Interp& I, const Value&, Args& a) -> Value {
        // Like the other Math functions, the first two arguments convert (valueOf runs).
        for (size_t i = 0; i < a.size() && i < 2; ++i) I.to_number(a[i]);
        return Value(static_cast<double>(I.random_u32()) / 4294967296.0);
    });
}

}  // namespace swf::avm1
