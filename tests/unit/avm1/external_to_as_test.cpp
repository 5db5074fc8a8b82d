// ExternalInterface._toAS: protocol nodes (here plain objects with a
// nodeName and firstChild) back to values.
#include <gtest/gtest.h>

#include "engine.h"

namespace {

using namespace avm1test;

TEST(ExternalInterfaceToAs, NodeNamesGiveValues) {
    struct Case {
        const char* node_name;
        bool has_child;
        const char* child;
        const char* want;  // "value (typeof)"
    };
    const Case cases[] = {
        {"null", false, "", "null (null)"},
        {"Null", false, "", "undefined (undefined)"},  // names are case-sensitive
        {"true", false, "", "true (boolean)"},
        {"false", false, "", "false (boolean)"},
        {"undefined", false, "", "undefined (undefined)"},
        {"string", false, "", "undefined (string)"},  // the missing child as a string
        {"string", true, "value", "value (string)"},
        {"number", true, " -2.1", "-2.1 (number)"},
        {"number", true, "-2.1x", "NaN (number)"},
        {"number", false, "", "NaN (number)"},
        {"array", false, "", "undefined (undefined)"},
    };
    for (const auto& c : cases) {
        Engine e(8);
        w::Actions a;
        a.push({S("o"), I(0), S("Object")}).op("NewObject").op("SetVariable");
        a.push(S("o")).op("GetVariable").push({S("nodeName"), S(c.node_name)}).op("SetMember");
        if (c.has_child) a.push(S("o")).op("GetVariable").push({S("firstChild"), S(c.child)}).op("SetMember");
        a.push(S("r")).push({S("o")}).op("GetVariable").push(I(1)).push(S("flash")).op("GetVariable");
        a.push(S("external")).op("GetMember").push(S("ExternalInterface")).op("GetMember");
        a.push(S("_toAS")).op("CallMethod").op("SetVariable");
        a.push(S("r")).op("GetVariable").push(S(" (")).op("Add2");
        a.push(S("r")).op("GetVariable").op("TypeOf").op("Add2").push(S(")")).op("Add2").op("Trace");
        auto lines = e.run(a);
        ASSERT_EQ(lines.size(), 1u) << c.node_name;
        EXPECT_EQ(lines[0], c.want) << c.node_name << " / " << c.child;
    }
}

TEST(ExternalInterfaceToAs, NodeNameMustBeAString) {
    // An object whose toString answers "null" is no name.
    Engine e(8);
    w::Actions a;
    a.push({S("o"), I(0), S("Object")}).op("NewObject").op("SetVariable");
    a.push(S("o")).op("GetVariable").push(S("nodeName")).push({S("toString"), S("null")});
    a.push(I(1)).op("InitObject").op("SetMember");
    a.push(S("o")).op("GetVariable").push(I(1)).push(S("flash")).op("GetVariable");
    a.push(S("external")).op("GetMember").push(S("ExternalInterface")).op("GetMember");
    a.push(S("_toAS")).op("CallMethod").op("TypeOf").op("Trace");
    EXPECT_EQ(e.run(a), (std::vector<std::string>{"undefined"}));
}

}  // namespace

namespace {

using namespace avm1test;

TEST(ExternalInterface, MembersAreSeenFromSwf8ButCall) {
    // typeof of each member, and hasOwnProperty of each, per version.
    const char* members[] = {"addCallback", "available", "_toXML", "_unescapeXML", "_toJS", "call"};
    for (int version : {7, 8}) {
        w::Actions a;
        for (const char* m : members) {
            path(a, std::string("flash.external.ExternalInterface.") + m).op("TypeOf").op("Trace");
            path(a.push({S(m), I(1)}), "flash.external.ExternalInterface").push(S("hasOwnProperty")).op("CallMethod").op("Trace");
        }
        // The packages are hidden before SWF 8: show them for the older movie.
        Engine e(version);
        w::Actions show;
        show.push({I(0x1000), I(0), S("flash")}).push(S("_global")).op("GetVariable").push({I(4), S("ASSetPropFlags")}).op("CallFunction").op("Pop");
        e.run(show);
        std::vector<std::string> want;
        for (const char* m : members) {
            const bool seen = version >= 8 || std::string(m) == "call";
            const bool property = std::string(m) == "available";
            want.push_back(seen ? (property ? "boolean" : "function") : "undefined");
            want.push_back("true");
        }
        EXPECT_EQ(e.run(a), want) << "SWF " << version;
    }
}

}  // namespace
