// Array.prototype's methods called on an object that is not an Array: they
// read `length` and the elements by name, and the ones that change the array
// write the elements and the length back.
#include <gtest/gtest.h>

#include "engine.h"

namespace {

using namespace avm1test;

struct Case {
    const char* method;
    std::vector<Value> args;
    int length;         // the object's length; elements "a", "b", ... below it
    const char* result;  // the method's answer, as a string
    const char* after;   // the object afterwards: "0,1,...,|length"
};

// undefined spelled out in every version.
std::string show(Interp& I, const Value& v) { return v.is_undefined() ? "undefined" : I.to_string(v); }

// Elements 0..3 and the length, read back by name.
std::string state(Interp& I, const Value& obj) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += show(I, I.get_member(obj, std::to_string(i))) + ",";
    return s + "|" + I.to_string(I.get_member(obj, "length"));
}

TEST(ArrayGeneric, MethodsWorkOnAnyObjectByLengthAndIndex) {
    const Case cases[] = {
        {"push", {Value("c")}, 1, "2", "a,c,undefined,undefined,|2"},
        {"pop", {}, 2, "b", "a,undefined,undefined,undefined,|1"},
        {"pop", {}, 0, "undefined", "undefined,undefined,undefined,undefined,|0"},
        {"shift", {}, 2, "a", "b,undefined,undefined,undefined,|1"},
        {"unshift", {Value("z")}, 2, "3", "z,a,b,undefined,|3"},
        {"reverse", {}, 3, "[object Object]", "c,b,a,undefined,|3"},
        {"join", {Value("-")}, 3, "a-b-c", "a,b,c,undefined,|3"},
        {"toString", {}, 2, "a,b", "a,b,undefined,undefined,|2"},
        {"slice", {Value(1), Value(2)}, 3, "b", "a,b,c,undefined,|3"},
        {"splice", {Value(1), Value(1)}, 3, "b", "a,c,undefined,undefined,|2"},
        {"splice", {Value(1), Value(0), Value("d")}, 3, "", "a,d,b,c,|4"},
        {"concat", {Value(1)}, 1, "a,1", "a,undefined,undefined,undefined,|1"},
        {"sort", {Value(2)}, 3, "[object Object]", "c,b,a,undefined,|3"},
        // A length that is not a count reads as none.
        {"join", {}, -1, "", "undefined,undefined,undefined,undefined,|-1"},
    };
    for (int version : {5, 6, 7, 8, 10}) {
        for (const Case& c : cases) {
            HostedScripts<RootHost> s(version);
            Interp& I = *s.interp;
            Value obj = s.make("Object");
            for (int i = 0; i < c.length; ++i) I.set_member(obj, std::to_string(i), Value(std::string(1, char('a' + i))));
            I.set_member(obj, "length", Value(c.length));
            Value proto = I.get_member(I.get_variable("Array"), "prototype");
            std::vector<Value> args = c.args;
            Value r = I.call(I.get_member(proto, c.method), obj, args);
            SCOPED_TRACE(std::string(c.method) + " swf" + std::to_string(version));
            EXPECT_EQ(show(I, r), c.result);
            EXPECT_EQ(state(I, obj), c.after);
        }
    }
}

TEST(ArrayGeneric, ConcatSpreadsOnlyArrayArguments) {
    for (int version : {5, 6, 7, 8}) {
        HostedScripts<RootHost> s(version);
        Interp& I = *s.interp;
        Value like = s.make("Object");
        I.set_member(like, "0", Value("x"));
        I.set_member(like, "length", Value(1));
        Value arr = s.make("Array", {Value("b"), Value("c")});
        Value r = s.call(s.make("Array", {Value("a")}), "concat", {arr, like});
        SCOPED_TRACE(version);
        EXPECT_EQ(I.to_string(I.get_member(r, "length")), "4");
        EXPECT_EQ(I.to_string(I.get_member(r, "3")), "[object Object]");
    }
}

}  // namespace
