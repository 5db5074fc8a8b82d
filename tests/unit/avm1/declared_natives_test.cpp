// Natives a host declares by rows: the versions that see them, getters and
// setters on the call's object, the undefined slots older movies find, and
// clips answering the host's MovieClip methods after their prototype lost them.
#include <gtest/gtest.h>

#include "engine.h"

namespace {

using namespace avm1test;
using swf::avm1::HostClass;
using swf::avm1::Native;

// A host whose clips keep one number, read and set by the rows below.
struct DeclaringHost : RootHost {
    double stored = 0;
    std::vector<Native> clip_rows = {
        Native::method("twice",
                       [](Interp& I, const Value& self, std::vector<Value>& a) -> Value {
                           if (!self.is_object()) return {};
                           return Value(2 * I.to_number(a.empty() ? Value() : a[0]));
                       }),
        Native::method("newer", [](Interp&, const Value&, std::vector<Value>&) -> Value { return Value(8); },
                       swf::avm1::DontEnum, 8),
        Native::property(
            "level",
            [](Interp& I, const Value&, std::vector<Value>&) -> Value {
                return Value(static_cast<DeclaringHost&>(I.host()).stored);
            },
            [](Interp& I, const Value&, std::vector<Value>& a) -> Value {
                static_cast<DeclaringHost&>(I.host()).stored = I.to_number(a.at(0)) + 1;
                return {};
            }),
        Native::property(
            "slot", [](Interp&, const Value&, std::vector<Value>&) -> Value { return Value("got"); }, nullptr, 0, 8,
            Native::Earlier::Undefined),
    };
    std::span<const Native> natives(HostClass cls) override {
        if (cls == HostClass::MovieClip) return clip_rows;
        return {};
    }
};

// trace(_root.twice(21)) after `prepare`, run on the root clip.
std::string twice_on_root(int version, w::Actions prepare) {
    HostedScripts<DeclaringHost> s(version);
    w::Actions a = std::move(prepare);
    a.push({I(21), I(1), S("_root")}).op("GetVariable").push(S("twice")).op("CallMethod").op("Trace");
    w::Bytes b = a.withEnd();
    s.interp->run(std::span<const uint8_t>(b.data(), b.size()), s.host.root_clip);
    return s.host.lines.empty() ? "" : s.host.lines[0];
}

TEST(DeclaredNatives, VersionsSeeTheirRows) {
    struct Case {
        int version;
        const char* name;
        const char* type;  // typeof MovieClip.prototype[name]
    };
    const Case cases[] = {
        {5, "twice", "function"}, {7, "newer", "undefined"}, {8, "newer", "function"},
        {7, "slot", "undefined"}, {8, "slot", "string"},
    };
    for (const auto& c : cases) {
        HostedScripts<DeclaringHost> s(c.version);
        Object* proto = s.interp->prototype_of("MovieClip");
        EXPECT_EQ(s.interp->type_of(s.interp->get_member(Value(proto), c.name)), c.type)
            << c.name << " in SWF " << c.version;
    }
}

TEST(DeclaredNatives, OlderMoviesFindAnUndefinedSlotWhereAskedFor) {
    HostedScripts<DeclaringHost> s(7);
    Object* proto = s.interp->prototype_of("MovieClip");
    swf::avm1::Property* slot = proto->find_own("slot");
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->value.is_undefined());
    EXPECT_EQ(slot->getter, nullptr);
    EXPECT_EQ(slot->flags, 0);                   // enumerable, as the row says
    EXPECT_NE(proto->find_own("newer"), nullptr);  // hidden by flags, still there
}

TEST(DeclaredNatives, PropertiesGetAndSetThroughTheRows) {
    HostedScripts<DeclaringHost> s(8);
    Value root(s.host.root_clip);
    s.interp->set_member(root, "level", Value(4));
    EXPECT_EQ(s.host.stored, 5);
    EXPECT_EQ(s.interp->to_number(s.interp->get_member(root, "level")), 5);
}

TEST(DeclaredNatives, ClipsAnswerTheHostsMethodsAfterTheirPrototypeLostThem) {
    // Deleted from MovieClip.prototype, or the clip's __proto__ replaced.
    w::Actions deleted;
    deleted.push({S("MovieClip")}).op("GetVariable").push(S("prototype")).op("GetMember");
    deleted.push(S("twice")).op("Delete").op("Pop");
    w::Actions replaced;
    replaced.push(S("_root")).op("GetVariable").push({S("__proto__"), S("Object")}).op("GetVariable");
    replaced.push(S("prototype")).op("GetMember").op("SetMember");
    for (int version : {6, 8}) {
        EXPECT_EQ(twice_on_root(version, {}), "42");
        EXPECT_EQ(twice_on_root(version, deleted), "42") << version;
        EXPECT_EQ(twice_on_root(version, replaced), "42") << version;
    }
}

}  // namespace
