// Conversions and operators as each SWF version has them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine.h"
#include "swf/avm1/builtins_load.h"
#include "swf/avm1/value.h"

namespace {

using namespace avm1test;

TEST(Conversions, NumberPrinting) {
    struct Case {
        double d;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"}, {-0.0, "0"}, {1, "1"}, {-42, "-42"}, {0.5, "0.5"}, {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"}, {123456789012345, "123456789012345"}, {1e15, "1e+15"},
        {1e21, "1e+21"}, {1.5e-7, "1.5e-7"}, {0.0001, "0.0001"},
        // Plain decimals reach down to 1e-5; below, the exponent form.
        {0.00001, "0.00001"}, {1.23456789012346e-5, "0.0000123456789012346"}, {5.4e-5, "0.000054"},
        {5.4e-6, "5.4e-6"}, {-1.5e-6, "-1.5e-6"},
        {NAN, "NaN"}, {INFINITY, "Infinity"}, {-INFINITY, "-Infinity"}, {4294967296.0, "4294967296"},
        // The digits come from scaling by a computed power of ten and taking
        // them one at a time, then rounding on the 16th: not always the
        // correctly rounded value.
        {1.7976931348623157e308, "1.79769313486231e+308"}, {1.234567891234565e308, "1.23456789123456e+308"},
        {1.234567891234565e-308, "1.23456789123457e-308"}, {-1.234567891234565e-6, "-1.23456789123457e-6"},
        {-0.001234567891234565, "-0.00123456789123457"}, {-0.001244567891234565, "-0.00124456789123456"},
        {0.001234567891234564, "0.00123456789123456"}, {2.123456789123455, "2.12345678912346"},
        {0.99999999999999938, "0.999999999999999"}, {0.0999999999999999, "0.0999999999999999"},
        {1111111111111111.1, "1.11111111111111e+15"}, {999999999999999.9, "1e+15"}, {5e-324, "4.94065645841247e-324"},
    };
    for (const Case& c : cases) EXPECT_EQ(swf::avm1::number_to_string(c.d), c.text) << c.d;
}

TEST(Conversions, StringsToNumbersPerVersion) {
    struct Case {
        const char* s;
        int version;
        double want;  // NaN compared as NaN
    };
    const Case cases[] = {
        {"", 4, 0},          {"", 5, NAN},         {"12abc", 4, 12},    {"12abc", 5, NAN},
        {" 12", 6, 12},     {"12 ", 6, NAN},     {"0x10", 5, NAN},     {"0x10", 6, 16},     {"0xFFFFFFFF", 7, -1},
        {"1e3", 7, 1000},    {"-.5", 7, -0.5},     {"Infinity", 7, NAN}, {"010", 6, 8}, {"010", 5, 10}, {"019", 7, 19}, {"abc", 4, 0},
        {".", 7, NAN},       {"+", 7, NAN},
        {"2e", 6, 2},        {"-56e-", 7, -56},    {"-56e+", 8, -56},    {"-56eu", 7, NAN},   {" 0x2", 6, NAN},
        {" 0x2", 8, NAN},    {"2e", 5, 2},
        {"0x-10", 6, -16},   {"0X+10", 8, 16},     {"0x-", 7, NAN},      {"0x-10", 5, NAN},   {"0x+-1", 7, NAN},
    };
    for (const Case& c : cases) {
        double got = swf::avm1::string_to_number(c.s, c.version);
        if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(got)) << c.s << " v" << c.version;
        else EXPECT_EQ(got, c.want) << c.s << " v" << c.version;
    }
}

// A clip counts as NaN in Less2 and Greater whatever its valueOf gives,
// as in every number conversion: _root.valueOf = function() { return 5 }.
TEST(Conversions, AClipComparesAsNaN) {
    w::Actions five;
    five.push(I(5)).op("Return");
    w::Actions a;
    a.push(S("_root")).op("GetVariable").push(S("valueOf")).defineFunction("", {}, five).op("SetMember");
    a.push(S("_root")).op("GetVariable").push(S("18")).op("Less2").op("Trace");
    a.push(S("_root")).op("GetVariable").push(I(18)).op("Greater").op("Trace");
    a.push(I(18)).push(S("_root")).op("GetVariable").op("Less2").op("Trace");
    // A plain object with that valueOf compares by it.
    a.push(S("o")).push(I(0)).op("InitObject").op("SetVariable");
    a.push(S("o")).op("GetVariable").push(S("valueOf")).defineFunction("", {}, five).op("SetMember");
    a.push(S("o")).op("GetVariable").push(S("18")).op("Less2").op("Trace");
    for (int version : {5, 6, 7, 8}) {
        Engine e(version);
        EXPECT_EQ(e.run(a), (std::vector<std::string>{"undefined", "undefined", "undefined", "true"})) << "SWF " << version;
    }
}

// Each row: one expression run in several versions, with its trace per version.
TEST(Conversions, OperatorsPerVersion) {
    struct Case {
        const char* what;
        w::Actions code;  // leaves one value
        const char* v4;
        const char* v6;
        const char* v7;
    };
    auto A = [] { return w::Actions(); };
    std::vector<Case> cases;
    cases.push_back({"undefined as a string", A().push({U(), S("")}).op("Add2"), "", "", "undefined"});
    cases.push_back({"undefined as a number", A().push({U(), I(1)}).op("Add"), "1", "1", "NaN"});
    cases.push_back({"empty string as a number", A().push({S(""), I(0)}).op("Add"), "0", "NaN", "NaN"});
    cases.push_back({"string as a boolean", A().push(S("abc")).op("Not"), "1", "true", "false"});
    cases.push_back({"numeric string as a boolean", A().push(S("0")).op("Not"), "1", "true", "false"});
    cases.push_back({"SWF 4 prints booleans as digits", A().push({I(2), I(2)}).op("Equals"), "1", "true", "true"});
    cases.push_back({"comparisons give booleans in SWF 4 too", A().push({I(2), I(2)}).op("Equals").op("TypeOf"), "boolean", "boolean", "boolean"});
    cases.push_back({"division by zero", A().push({I(1), I(0)}).op("Divide"), "#ERROR#", "Infinity", "Infinity"});
    cases.push_back({"Add2 concatenates with a string", A().push({I(1), S("2")}).op("Add2"), "12", "12", "12"});
    cases.push_back({"Add2 adds numbers and booleans", A().push({I(1), B(true)}).op("Add2"), "2", "2", "2"});
    cases.push_back({"null == undefined", A().push({N(), U()}).op("Equals2"), "1", "true", "true"});
    cases.push_back({"'1' == 1", A().push({S("1"), I(1)}).op("Equals2"), "1", "true", "true"});
    cases.push_back({"'1' === 1", A().push({S("1"), I(1)}).op("StrictEquals"), "0", "false", "false"});
    cases.push_back({"NaN < 1 is undefined", A().push({D(NAN), I(1)}).op("Less2"), "undefined", "undefined", "undefined"});
    cases.push_back({"strings compare as strings", A().push({S("10"), S("9")}).op("Less2"), "1", "true", "true"});
    cases.push_back({"string and number compare as numbers", A().push({S("10"), I(9)}).op("Less2"), "0", "false", "false"});
    cases.push_back({"bit ops are 32-bit", A().push({D(4294967297.0), I(3)}).op("BitAnd"), "1", "1", "1"});
    cases.push_back({"unsigned shift", A().push({I(-1), I(28)}).op("BitURShift"), "15", "15", "15"});
    cases.push_back({"modulo keeps the sign", A().push({I(-7), I(3)}).op("Modulo"), "-1", "-1", "-1"});
    cases.push_back({"typeof null", A().push(N()).op("TypeOf"), "null", "null", "null"});
    cases.push_back({"ToInteger truncates", A().push(D(-2.7)).op("ToInteger"), "-2", "-2", "-2"});
    cases.push_back({"ToInteger wraps to 32 bits", A().push(D(4294967295.0)).op("ToInteger"), "-1", "-1", "-1"});
    cases.push_back({"ToInteger of 1e10", A().push(D(1e10)).op("ToInteger"), "1410065408", "1410065408", "1410065408"});
    cases.push_back({"ToInteger of Infinity", A().push(D(INFINITY)).op("ToInteger"), "0", "0", "0"});
    cases.push_back({"ToInteger of a hex string with a sign", A().push(S("0x-10")).op("ToInteger"), "0", "-16", "-16"});
    cases.push_back({"StringExtract is 1-based", A().push({S("hello"), I(2), I(3)}).op("StringExtract"), "ell", "ell", "ell"});
    for (const Case& c : cases) {
        const char* want[3] = {c.v4, c.v6, c.v7};
        int versions[3] = {4, 6, 7};
        for (int i = 0; i < 3; ++i) {
            Engine e(versions[i]);
            auto lines = e.run(traced(c.code));
            ASSERT_EQ(lines.size(), 1u) << c.what;
            EXPECT_EQ(lines[0], want[i]) << c.what << " in SWF " << versions[i];
        }
    }
}

// a >>> b: unsigned, but up to SWF 8 the result is read back as a signed
// 32-bit integer, which only a shift by a multiple of 32 can show.
TEST(Conversions, UnsignedShiftPerVersion) {
    struct Case {
        double value, shift;
        const char* upto8;
        const char* later;
    };
    const Case cases[] = {
        {-1, 28, "15", "15"},
        {-2, 0, "-2", "4294967294"},
        {-1, 32, "-1", "4294967295"},
        {-1, NAN, "-1", "4294967295"},
        {-1, INFINITY, "-1", "4294967295"},
        {4294967295.0, 0, "-1", "4294967295"},
        {2147483648.0, 0, "-2147483648", "2147483648"},
        {2147483648.0, 1, "1073741824", "1073741824"},
        {3, 1, "1", "1"},
    };
    for (int version : {5, 6, 8, 9, 10}) {
        for (const Case& c : cases) {
            Engine e(version);
            w::Actions a;
            a.push({D(c.value), D(c.shift)}).op("BitURShift").op("Trace");
            EXPECT_EQ(e.run(a), std::vector<std::string>{version <= 8 ? c.upto8 : c.later})
                << c.value << " >>> " << c.shift << " in SWF " << version;
        }
    }
}

TEST(Conversions, ObjectsConvertThroughValueOfAndToString) {
    // o = {valueOf: function() { return 5 }, toString: function() { return "five" }}
    w::Actions five, name;
    five.push(I(5)).op("Return");
    name.push(S("five")).op("Return");
    w::Actions a;
    a.push(S("o"))
        .push(S("valueOf"))
        .defineFunction("", {}, five)
        .push(S("toString"))
        .defineFunction("", {}, name)
        .push(I(2))
        .op("InitObject")
        .op("SetVariable");
    a.push(S("o")).op("GetVariable").push(I(1)).op("Add2").op("Trace");          // 6: valueOf
    a.push(S("o")).op("GetVariable").op("ToString").op("Trace");                 // five
    a.push(S("o")).op("GetVariable").push(S("!")).op("Add2").op("Trace");        // 5!: Add2 takes valueOf
    a.push(S("o")).op("GetVariable").push(I(5)).op("Equals2").op("Trace");       // true
    a.push(S("p")).push(I(0)).op("InitObject").op("SetVariable");
    a.push(S("p")).op("GetVariable").push(I(1)).op("Add2").op("Trace");          // NaN: valueOf gives the object
    Engine e(7);
    EXPECT_EQ(e.run(a), (std::vector<std::string>{"6", "five", "5!", "true", "NaN"}));
}

}  // namespace

TEST(BoundedInt, HugeAndOddNumbersStayInRange) {
    struct Case { double in; int out; };
    const Case cases[] = {
        {0, 0}, {2.9, 2}, {-2.9, -2}, {std::nan(""), 0},
        {4294967295.0, 1 << 30}, {-1e300, -(1 << 30)},
        {std::numeric_limits<double>::infinity(), 1 << 30},
    };
    for (const Case& c : cases) EXPECT_EQ(swf::avm1::to_bounded_int(c.in), c.out) << c.in;
}

namespace {

TEST(Escapes, UnescapeDecodesPairsAndDropsAnEscapeCutShort) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"%3a%2F", ":/"}, {"a+b", "a b"}, {"%3a%26%", ":&"}, {"ab%4", "ab"},
        {"%zz1", "%zz1"}, {"%", ""}, {"100%25", "100%"},
    };
    for (const Case& c : cases) EXPECT_EQ(swf::avm1::url_unescape(c.in), c.out) << c.in;
}

}  // namespace
