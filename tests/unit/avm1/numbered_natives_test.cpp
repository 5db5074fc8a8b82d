// ASnative and ASconstructor: the built-ins by number, in every version,
// and what a movie builds from them; arguments.caller.
#include <gtest/gtest.h>

#include "engine.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

w::Actions& as_native(w::Actions& a, int cls, int index) {
    return a.push({I(index), I(cls), I(2), S("ASnative")}).op("CallFunction");
}

TEST(NumberedNatives, EachNumberIsTheBuiltInOfThatName) {
    struct Case {
        int cls, index;
        const char* builtin;
        int named_from = 5;  // versions before it hide the name, not the number
    };
    const Case cases[] = {
        {1, 0, "ASSetPropFlags"},
        {100, 0, "escape"},
        {100, 3, "parseFloat"},
        {101, 5, "Object.prototype.hasOwnProperty", 6},
        {101, 8, "Object.registerClass"},
        {103, 19, "Date.prototype.toString"},
        {103, 128, "Date.prototype.getUTCFullYear"},
        {103, 256, "Date"},
        {103, 257, "Date.UTC"},
        {200, 17, "Math.pow"},
        {200, 18, "isNaN"},
        {251, 3, "String.prototype.toUpperCase"},
        {252, 0, "Array"},
        {800, 2, "Key.isDown"},
        {900, 13, "MovieClip.prototype.stop"},
    };
    for (int version : {5, 6, 7, 8}) {
        for (const Case& c : cases) {
            w::Actions a;
            path(as_native(a, c.cls, c.index), c.builtin).op("StrictEquals").op("Trace");
            as_native(a, c.cls, c.index).op("TypeOf").op("Trace");
            Engine e(version);
            EXPECT_EQ(e.run(a), (Lines{version >= c.named_from ? "true" : "false", "function"})) << "ASnative(" << c.cls << ", " << c.index << ") in SWF " << version;
        }
    }
}

TEST(NumberedNatives, AnUnknownNumberIsUndefined) {
    w::Actions a;
    as_native(a, 101, 200).op("TypeOf").op("Trace");
    Engine e(6);
    EXPECT_EQ(e.run(a), Lines{"undefined"});
}

TEST(NumberedNatives, HasOwnPropertyByNumberWorksWhereTheVersionHidesIt) {
    // SWF 5 has no hasOwnProperty; a movie takes it by number:
    // Array.prototype.hasOwnProperty = ASnative(101, 5); trace(Array.prototype.hasOwnProperty("push"))
    for (int version : {5, 6, 8}) {
        w::Actions a;
        path(a, "Array.prototype").push(S("hasOwnProperty"));
        as_native(a, 101, 5).op("SetMember");
        path(a.push({S("push"), I(1)}), "Array.prototype").push(S("hasOwnProperty")).op("CallMethod").op("Trace");
        path(a.push({S("nothing"), I(1)}), "Array.prototype").push(S("hasOwnProperty")).op("CallMethod").op("Trace");
        Engine e(version);
        EXPECT_EQ(e.run(a), (Lines{"true", "false"})) << "SWF " << version;
    }
}

TEST(NumberedNatives, AsConstructorMakesTheNativeObjectWithItsOwnPrototype) {
    // f = ASconstructor(106, 2); ASSetNative(f.prototype, 106, "valueOf,toString");
    // o = new f(6); trace(typeof f, typeof f.prototype, o.__proto__ === f.prototype, o.toString())
    w::Actions a;
    a.push(S("f")).push({I(2), I(106), I(2), S("ASconstructor")}).op("CallFunction").op("SetVariable");
    path(a.push({S("valueOf,toString"), I(106)}), "f.prototype").push({I(3), S("ASSetNative")}).op("CallFunction").op("Pop");
    a.push(S("o")).push({I(6), I(1), S("f")}).op("NewObject").op("SetVariable");
    path(a, "f").op("TypeOf").op("Trace");
    path(a, "f.prototype").op("TypeOf").op("Trace");
    path(path(a, "o.__proto__"), "f.prototype").op("StrictEquals").op("Trace");
    path(a.push(I(0)), "o").push(S("toString")).op("CallMethod").op("Trace");
    for (int version : {6, 8}) {
        Engine e(version);
        EXPECT_EQ(e.run(a), (Lines{"function", "object", "true", "6"})) << "SWF " << version;
    }
}

TEST(Arguments, CallerIsTheCallingFunctionOrNull) {
    // function f1() { trace(arguments.caller == f2); trace(arguments.caller === null) }
    // function f2() { f1() }  f2(); f1()
    w::Actions f1;
    path(path(f1, "arguments.caller"), "f2").op("StrictEquals").op("Trace");
    path(f1, "arguments.caller").push(N()).op("StrictEquals").op("Trace");
    w::Actions f2;
    f2.push({I(0), S("f1")}).op("CallFunction").op("Pop");
    w::Actions a;
    a.defineFunction("f1", {}, f1);
    a.defineFunction("f2", {}, f2);
    a.push({I(0), S("f2")}).op("CallFunction").op("Pop");
    a.push({I(0), S("f1")}).op("CallFunction").op("Pop");
    for (int version : {5, 6, 7, 8}) {
        Engine e(version);
        EXPECT_EQ(e.run(a), (Lines{"true", "false", "false", "true"})) << "SWF " << version;
    }
}

}  // namespace

namespace {

TEST(BlockVersion, ABlockRunsByTheVersionOfItsMovie) {
    // trace("" + undefined); trace(typeof Function): a movie of one
    // version runs a block a movie of another version brought in.
    w::Actions a;
    a.push({S(""), U()}).op("Add2").op("Trace");
    path(a, "Function").op("TypeOf").op("Trace");
    w::Bytes bytes = a.withEnd();
    struct Case {
        int movie, block;
        Lines want;
    } cases[] = {
        {5, 7, {"undefined", "function"}},
        {8, 6, {"", "function"}},
        {8, 5, {"", "undefined"}},
        {6, 0, {"", "function"}},
    };
    for (const Case& c : cases) {
        Engine e(c.movie);
        e.host.lines.clear();
        e.interp->run(std::span<const uint8_t>(bytes.data(), bytes.size()), e.host.root_clip, c.block);
        EXPECT_EQ(e.host.lines, c.want) << "SWF " << c.movie << " running SWF " << c.block;
        EXPECT_EQ(e.interp->version(), c.movie);
    }
}

}  // namespace
