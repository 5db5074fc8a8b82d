// == and === as Flash has them: a NaN equals only itself (one stored value
// read twice), two objects are equal only when they are one, and an object
// next to a clip stands for what its valueOf answers.
#include <gtest/gtest.h>

#include <cmath>

#include "engine.h"

namespace {

using namespace avm1test;

// x = 0/0; y = x; s = new String("a"); t = new String("a");
// o = {valueOf: function() { return _root }}; p = {valueOf: function() { return 1 }}
w::Actions fixture() {
    w::Actions a, root, one;
    a.push({S("x"), I(0), I(0)}).op("Divide").op("SetVariable");
    a.push({S("y"), S("x")}).op("GetVariable").op("SetVariable");
    for (const char* name : {"s", "t"}) a.push({S(name), S("a"), I(1), S("String")}).op("NewObject").op("SetVariable");
    root.push(S("_root")).op("GetVariable").op("Return");
    one.push(I(1)).op("Return");
    a.push({S("o"), S("valueOf")}).defineFunction("", {}, root).push(I(1)).op("InitObject").op("SetVariable");
    a.push({S("p"), S("valueOf")}).defineFunction("", {}, one).push(I(1)).op("InitObject").op("SetVariable");
    return a;
}

// An operand: a variable, or a member of one ("Number.NaN").
void operand(w::Actions& a, const std::string& name) {
    const size_t dot = name.find('.');
    if (dot == std::string::npos) {
        a.push(S(name)).op("GetVariable");
    } else {
        a.push(S(name.substr(0, dot))).op("GetVariable").push(S(name.substr(dot + 1))).op("GetMember");
    }
}

TEST(Equality, NaNsObjectsAndClips) {
    struct Case {
        const char* left;
        const char* right;
        bool equals;        // ==
        bool strict;        // ===
    };
    const Case cases[] = {
        {"NaN", "NaN", true, true},          // one stored value
        {"Number.NaN", "NaN", true, true},   // the same one
        {"x", "x", true, true},
        {"x", "y", true, true},              // a copy keeps it
        {"x", "NaN", false, false},          // two NaNs computed apart
        {"s", "s", true, true},
        {"s", "t", false, false},            // two String objects of one text
        {"_root", "o", true, false},         // o's valueOf answers the clip
        {"o", "_root", true, false},
        {"p", "_root", false, false},
        {"p", "o", false, false},            // plain objects are not converted
    };
    for (int version : {5, 6, 7, 8}) {
        for (const Case& c : cases) {
            w::Actions a = fixture();
            for (const char* op : {"Equals2", "StrictEquals"}) {
                operand(a, c.left);
                operand(a, c.right);
                a.op(op).op("Trace");
            }
            Engine e(version);
            const std::vector<std::string> want{c.equals ? "true" : "false", c.strict ? "true" : "false"};
            EXPECT_EQ(e.run(a), want) << c.left << " vs " << c.right << " in SWF " << version;
        }
    }
}

// Each NaN made anew is a value of its own; copies and the wire do not see it.
TEST(Equality, FreshNaNsStayNaN) {
    swf::avm1::Value a(std::nan("")), b(0.0 / 0.0), c = a;
    EXPECT_TRUE(std::isnan(a.n) && std::isnan(b.n));
    EXPECT_FALSE(swf::avm1::Value::same_number(a.n, b.n));
    EXPECT_TRUE(swf::avm1::Value::same_number(a.n, c.n));
    EXPECT_TRUE(swf::avm1::Value::same_number(0.0, -0.0));
    EXPECT_EQ(swf::avm1::number_to_string(a.n), "NaN");
}

}  // namespace
