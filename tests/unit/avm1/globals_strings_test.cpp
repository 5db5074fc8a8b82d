// Global functions, String methods and AsBroadcaster as movies of each
// version see them, on hand-built bytecode.
#include <gtest/gtest.h>

#include "engine.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

// trace(name(args...)); args are pushed last first, as compilers do.
w::Actions call_traced(const std::string& name, std::vector<w::PushValue> args) {
    w::Actions a;
    for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(*it);
    a.push(I(static_cast<int32_t>(args.size()))).push(S(name)).op("CallFunction").op("Trace");
    return a;
}

// trace(subject.method(args...)) with subject a string literal.
w::Actions method_traced(const std::string& subject, const std::string& method, std::vector<w::PushValue> args) {
    w::Actions a;
    for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(*it);
    a.push(I(static_cast<int32_t>(args.size()))).push(S(subject)).push(S(method)).op("CallMethod").op("Trace");
    return a;
}

// A call in a movie of the version, and what it traces.
struct VersionCase {
    int version;
    const char* name;
    std::vector<w::PushValue> args;
    const char* want;
};

std::string run_one(int version, const w::Actions& a) {
    Engine e(version);
    Lines l = e.run(a);
    return l.empty() ? "<none>" : l[0];
}

TEST(Globals, ParseIntPrefixesSignsAndRadix) {
    struct Case {
        std::vector<w::PushValue> args;
        const char* want;
    };
    const Case cases[] = {
        {{S("123")}, "123"},
        {{S("0x1F")}, "31"},
        {{S("0x-100")}, "-256"},        // a sign may follow the hex prefix
        {{S("0x -100")}, "-256"},       // and white space before it
        {{S(" 0x100")}, "0"},           // the prefix counts only at the very start
        {{S("-0x100")}, "NaN"},         // after a sign the 'x' stays unread
        {{S("-0x100"), I(36)}, "1540944"},
        {{S("0x100"), I(36)}, "1296"},  // the prefix is skipped for any radix
        {{S("-0100")}, "-64"},          // octal when all digits are octal
        {{S("-0100z")}, "-100"},
        {{S("  077")}, "77"},           // leading white space: decimal
        {{S("077 ")}, "77"},
        {{S("010"), I(2)}, "2"},
        {{S("11"), D(3.8)}, "4"},       // the radix truncates
        {{S("100"), I(1)}, "NaN"},
        {{S("100"), I(37)}, "NaN"},
        {{S("100"), U()}, "NaN"},
        {{S("++1")}, "NaN"},
        {{S("0x")}, "NaN"},
        {{S("12aaa")}, "12"},
        {{}, "undefined"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_one(7, call_traced("parseInt", c.args)), c.want);
}

TEST(Globals, NumberTestsWithoutArgumentsAndBooleanCalledBare) {
    const VersionCase cases[] = {
        {6, "isNaN", {}, "true"},         {6, "isFinite", {}, "false"},   {6, "isNaN", {U()}, "false"},
        {7, "isNaN", {U()}, "true"},      {6, "Boolean", {}, "undefined"}, {6, "Boolean", {S("1")}, "true"},
        {6, "Number", {S("037777777777")}, "-1"},  // octal wraps to 32 bits
        {6, "Number", {S("-037777777777")}, "1"},
        {6, "Number", {S(" 010")}, "10"},          // not octal after white space
        {6, "Number", {S("+010")}, "8"},
        {5, "Number", {S("010")}, "10"},
    };
    for (const VersionCase& c : cases)
        EXPECT_EQ(run_one(c.version, call_traced(c.name, c.args)), c.want) << c.name << " v" << c.version;
}

TEST(Strings, MethodsTakePositionsAs32BitIntegers) {
    const char* s = "HELLOhello";
    const VersionCase cases[] = {
        {7, "charAt", {D(4294967297.0)}, "E"},
        {7, "substr", {D(4294967296.0), D(-4294967294.0)}, "HE"},
        {7, "substring", {D(4294967296.0), D(-4294967294.0)}, "HE"},
        {7, "indexOf", {S("l"), D(4294967300.0)}, "7"},
        {7, "lastIndexOf", {S("L"), U()}, "3"},
        {7, "charCodeAt", {I(20)}, "NaN"},
        {5, "charCodeAt", {I(20)}, "0"},
        {5, "charCodeAt", {I(-1)}, "NaN"},
        // SWF 5 methods without arguments give undefined; slice in every version.
        {5, "indexOf", {}, "undefined"},
        {5, "slice", {}, "undefined"},
        {6, "slice", {}, "undefined"},
        {8, "slice", {}, "undefined"},
        {8, "slice", {I(-3)}, "llo"},
    };
    for (const VersionCase& c : cases)
        EXPECT_EQ(run_one(c.version, method_traced(s, c.name, c.args)), c.want) << c.name << " v" << c.version;
}

TEST(Strings, SplitInSwf5AndLater) {
    // trace(r.length + ":" + r) for r = "a,b,c".split(args)
    auto split = [](std::vector<w::PushValue> args, const char* subject = "a,b,c") {
        w::Actions a;
        for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(*it);
        a.push(I(static_cast<int32_t>(args.size()))).push(S(subject)).push(S("split")).op("CallMethod");
        a.storeRegister(0);
        a.push(S("length")).op("GetMember").push(S(":")).op("Add2").push(R(0)).op("Add2").op("Trace");
        return a;
    };
    struct Case {
        int version;
        std::vector<w::PushValue> args;
        const char* want;
    };
    const Case cases[] = {
        {5, {}, "3:a,b,c"},           {6, {}, "1:a,b,c"},
        {5, {S("")}, "1:a,b,c"},      {6, {S("")}, "5:a,,,b,,,c"},
        {5, {S(","), I(0)}, "0:"},    {5, {S(","), I(-100)}, "0:"},
        {5, {S(","), N()}, "0:"},     {5, {S(","), I(2)}, "2:a,b"},
        {7, {S(","), I(2)}, "2:a,b"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_one(c.version, split(c.args)), c.want) << "v" << c.version;
    // A limit below 1 gives nothing; from SWF 6 on, not where no search is
    // needed: a missing separator, or the empty string (one empty piece, none
    // at an empty separator).
    struct Limit {
        const char* subject;
        std::vector<w::PushValue> args;
        const char* swf5;
        const char* later;
    };
    const Limit limits[] = {
        {"a,b,c", {S(","), I(-1)}, "0:", "0:"},
        {"aa", {S(""), I(-1)}, "0:", "0:"},
        {"aa", {S("aa"), I(-1)}, "0:", "0:"},
        {"a,b,c", {S(","), I(0)}, "0:", "0:"},
        {"a,b,c", {S(","), D(2.5)}, "2:a,b", "2:a,b"},
        {"aa", {U(), I(0)}, "0:", "1:aa"},
        {"", {S("x"), I(0)}, "0:", "1:"},
        {"", {S("x"), I(-5)}, "0:", "1:"},
        {"", {S("x")}, "1:", "1:"},
        {"", {S(""), I(0)}, "0:", "0:"},
        {"", {S("")}, "1:", "0:"},
    };
    for (int version : {5, 6, 7, 8})
        for (const Limit& c : limits)
            EXPECT_EQ(run_one(version, split(c.args, c.subject)), version <= 5 ? c.swf5 : c.later)
                << "'" << c.subject << "' v" << version;
}

TEST(Strings, FromCharCodeEndsAtNulInSwf5) {
    std::vector<w::PushValue> args{I(80), I(0), I(82)};
    w::Actions a;
    for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(*it);
    a.push(I(3)).push(S("String")).op("GetVariable").push(S("fromCharCode")).op("CallMethod").op("Trace");
    EXPECT_EQ(run_one(5, a), "P");
    EXPECT_EQ(run_one(6, a), "PR");
}

TEST(Broadcaster, ListenersMatchLooselyAndMoveToTheEnd) {
    // b = {}; AsBroadcaster.initialize(b); then add/remove, tracing b._listeners.
    w::Actions a;
    a.push(S("b")).push(I(0)).op("InitObject").op("SetVariable");
    a.push(S("b")).op("GetVariable").push(I(1)).push(S("AsBroadcaster")).op("GetVariable").push(S("initialize"))
        .op("CallMethod").op("Pop");
    auto call = [&](const char* m, std::vector<w::PushValue> args) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(*it);
        a.push(I(static_cast<int32_t>(args.size()))).push(S("b")).op("GetVariable").push(S(m)).op("CallMethod").op("Trace");
        a.push(S("b")).op("GetVariable").push(S("_listeners")).op("GetMember").op("Trace");
    };
    call("addListener", {U()});
    call("addListener", {N()});         // replaces undefined (they are equal)
    call("addListener", {S("x")});
    call("addListener", {N()});         // moves null to the end
    call("removeListener", {U()});
    call("removeListener", {B(false)});
    Engine e(7);
    EXPECT_EQ(e.run(a), (Lines{"true", "undefined", "true", "null", "true", "null,x", "true", "x,null", "true", "x",
                               "false", "x"}));
}


TEST(SystemObject, CapabilitiesAndSettingsAsTheirTypesSay) {
    struct Case {
        const char* expr;  // a dotted path
        const char* type;
    } cases[] = {
        {"System.capabilities.version", "string"},   {"System.capabilities.serverString", "string"},
        {"System.capabilities.screenDPI", "number"}, {"System.capabilities.pixelAspectRatio", "number"},
        {"System.capabilities.hasAudio", "boolean"}, {"System.capabilities.windowlessDisable", "boolean"},
        {"System.exactSettings", "boolean"},         {"System.useCodepage", "boolean"},
        {"System.setClipboard", "function"},         {"System.security.allowDomain", "function"},
        {"System.Product.prototype.launch", "function"},
    };
    for (int version : {6, 7, 8}) {
        w::Actions a;
        for (const Case& c : cases) path(a, c.expr).op("TypeOf").op("Trace");
        path(a.push({S("hasMP3"), I(1)}), "System.capabilities").push(S("hasOwnProperty")).op("CallMethod").op("Trace");
        path(a, "System.exactSettings").op("Trace");
        path(a.push({S("a.com"), I(1)}), "System.security").push(S("allowDomain")).op("CallMethod").op("Trace");
        path(a.push(I(0)), "System.security").push(S("allowDomain")).op("CallMethod").op("Trace");
        Engine e(version);
        Lines want;
        for (const Case& c : cases) want.push_back(c.type);
        for (const char* more : {"true", version >= 7 ? "true" : "false", "true", "false"}) want.push_back(more);
        EXPECT_EQ(e.run(a), want) << "SWF " << version;
    }
}

TEST(Broadcaster, WorksThroughTheObjectsOwnMethodsAndIsAClass) {
    // o = {}: addListener with no list is still true and goes through the
    // object's own removeListener; a list's own push and splice are used;
    // broadcastMessage to nobody is undefined; new AsBroadcaster() is an
    // instance of it (its prototype hidden from SWF 5).
    for (int version : {6, 7, 8}) {
        w::Actions rec_remove, rec_push, rec_splice;
        rec_remove.push(S("removeListener")).op("Trace");
        rec_push.push(S("push")).op("Trace");
        rec_splice.push(S("splice")).op("Trace");
        w::Actions a;
        a.push(S("o")).push(I(0)).op("InitObject").op("SetVariable");
        path(a, "o").push(S("addListener"));
        path(a, "AsBroadcaster.addListener").op("SetMember");
        path(a, "o").push(S("removeListener")).defineFunction("", {}, rec_remove).op("SetMember");
        path(a.push({S("x"), I(1)}), "o").push(S("addListener")).op("CallMethod").op("Trace");
        path(a, "o").push(S("_listeners")).push(I(0)).op("InitObject").op("SetMember");
        path(a, "o._listeners").push(S("push")).defineFunction("", {}, rec_push).op("SetMember");
        path(a.push({S("x"), I(1)}), "o").push(S("addListener")).op("CallMethod").op("Pop");
        path(a, "o").push(S("removeListener"));
        path(a, "AsBroadcaster.removeListener").op("SetMember");
        path(a, "o._listeners").push({S("0"), S("x")}).op("SetMember");
        path(a, "o._listeners").push({S("length"), I(1)}).op("SetMember");
        path(a, "o._listeners").push(S("splice")).defineFunction("", {}, rec_splice).op("SetMember");
        path(a.push({S("x"), I(1)}), "o").push(S("removeListener")).op("CallMethod").op("Trace");
        a.push(S("b")).push(I(0)).op("InitObject").op("SetVariable");
        path(a.push(I(1)), "AsBroadcaster").push(S("initialize")).op("CallMethod").op("Pop");
        path(a.push({S("onNothing"), I(1)}), "b").push(S("broadcastMessage")).op("CallMethod").op("TypeOf").op("Trace");
        a.push({I(0), S("AsBroadcaster")}).op("NewObject").push(S("AsBroadcaster")).op("GetVariable").op("InstanceOf").op("Trace");
        Engine e(version);
        EXPECT_EQ(e.run(a), (Lines{"removeListener", "true", "removeListener", "push", "splice", "true", "undefined", "true"}))
            << "SWF " << version;
    }
}
}  // namespace

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

TEST(Strings, Swf5BytesAreTheWindowsCodePage) {
    // push "A\xC5\x80" (Latin-1 Å, code page 1252 euro); trace it and its length.
    w::Actions a;
    a.push(S("A\xC5\x80")).op("Trace");
    a.push(S("A\xC5\x80")).op("StringLength").op("Trace");
    Engine e5(5);
    EXPECT_EQ(e5.run(a), (Lines{"A\xC3\x85\xE2\x82\xAC", "3"}));
    // From SWF 6 the bytes are UTF-8 as they stand.
    w::Actions b;
    b.push(S("A\xC3\x85")).op("Trace");
    Engine e6(6);
    EXPECT_EQ(e6.run(b), (Lines{"A\xC3\x85"}));
}

TEST(Globals, UnsetOIsNullAndDefineLocalKeepsInheritedNames) {
    // trace(n); trace(o); o = 1; trace(o)
    w::Actions a;
    a.push(S("n")).op("GetVariable").op("Trace");
    a.push(S("o")).op("GetVariable").op("Trace");
    a.push({S("o"), I(1)}).op("SetVariable");
    a.push(S("o")).op("GetVariable").op("Trace");
    // Object.prototype.inherited = "kept"; var inherited; trace(inherited)
    a.push(S("Object")).op("GetVariable").push(S("prototype")).op("GetMember").push({S("inherited"), S("kept")}).op("SetMember");
    a.push(S("inherited")).op("DefineLocal2");
    a.push(S("inherited")).op("GetVariable").op("Trace");
    Engine e(7);
    EXPECT_EQ(e.run(a), (Lines{"undefined", "null", "1", "kept"}));
}

}  // namespace
