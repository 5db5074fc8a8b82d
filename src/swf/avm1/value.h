// AVM1 values and the conversions between them. Several conversions depend
// on the SWF version of the movie whose code runs (undefined as "" before
// SWF 7, strings as booleans, ...), so they take it as an argument.
#pragma once

#include <cstdint>
#include <string>

namespace swf::avm1 {

class Object;

struct Value {
    enum class Type : uint8_t { Undefined, Null, Boolean, Number, String, Object };
    Type type = Type::Undefined;
    bool b = false;
    double n = 0;
    std::string s;
    Object* o = nullptr;

    Value() = default;
    static Value undefined() { return {}; }
    static Value null() { Value v; v.type = Type::Null; return v; }
    Value(bool v) : type(Type::Boolean), b(v) {}
    // Flash keeps each computed number in a cell of its own, and two NaNs
    // are equal only when they are one cell (a variable read twice). So each
    // new NaN gets a payload of its own, which copies keep.
    Value(double v) : type(Type::Number), n(v != v ? fresh_nan() : v) {}
    Value(int v) : type(Type::Number), n(v) {}
    Value(std::string v) : type(Type::String), s(std::move(v)) {}
    Value(const char* v) : type(Type::String), s(v) {}
    Value(Object* v) : type(v ? Type::Object : Type::Null), o(v) {}

    bool is_undefined() const { return type == Type::Undefined; }
    bool is_null() const { return type == Type::Null; }
    bool is_nullish() const { return type == Type::Undefined || type == Type::Null; }
    bool is_number() const { return type == Type::Number; }
    bool is_string() const { return type == Type::String; }
    bool is_object() const { return type == Type::Object; }
    bool is_bool() const { return type == Type::Boolean; }

    // The global NaN (and Number.NaN): one cell.
    static const Value& not_a_number();
    // Two numbers are one value: equal, or the same NaN.
    static bool same_number(double a, double b);

private:
    static double fresh_nan();
};

// Bytes a value takes, with a string's heap storage.
inline size_t value_bytes(const Value& v) { return sizeof(Value) + (v.s.capacity() > 15 ? v.s.capacity() : 0); }

// Flash's number printing: integers plainly, otherwise 15 significant
// digits, exponents as "1e+21" / "1e-7".
std::string number_to_string(double d);
// A number in another radix (2..36) as Number.toString(radix) prints it.
std::string number_to_radix(double d, int radix);

// String to number as the engine's ToNumber does it for the version:
// leading/trailing white space allowed, "0x" hex from SWF 6 on, "" is NaN
// from SWF 5 on (0 in SWF 4), SWF 4 reads the longest numeric prefix.
double string_to_number(const std::string& s, int version);

// ECMA ToInt32 / ToUint32 on a number.
int32_t to_int32(double d);
uint32_t to_uint32(double d);

// A number as an int for frame numbers and depths: truncated, NaN gives 0,
// and values beyond +-2^30 are held there, so that scripts passing huge
// numbers cannot make the arithmetic that follows overflow.
int to_bounded_int(double d);

}  // namespace swf::avm1
