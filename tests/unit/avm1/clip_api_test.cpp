// MovieClip methods and the objects that act on clips, as scripts see
// them: depths and their limits, blendMode's value rules, Stage.align and
// scaleMode, Color's fixed-point storage, for-in over a clip's children.
#include <gtest/gtest.h>

#include "engine.h"
#include "swf/player.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

std::unique_ptr<swf::Player> load(w::Actions script, std::vector<w::Tag> before = {}) {
    return one_frame_player(std::move(script), 8, std::move(before));
}

// _root.createEmptyMovieClip(name, depth)
void create(w::Actions& a, const std::string& name, double depth) {
    a.push(D(depth)).push(S(name)).push(I(2)).push(S("_root")).op("GetVariable").push(S("createEmptyMovieClip"))
        .op("CallMethod").op("Pop");
}

void trace_var(w::Actions& a, const std::string& path) { a.push(S(path)).op("GetVariable").op("Trace"); }

TEST(ClipApi, MethodsComeWithTheirSwfVersion) {
    // typeof(_root.method) in each version: "function" from the version the
    // method came with, "undefined" before.
    struct Case {
        const char* method;
        int since;
    } cases[] = {
        {"attachMovie", 5},         {"swapDepths", 5},       {"getBounds", 5},         {"hitTest", 5},
        {"duplicateMovieClip", 5},  {"createTextField", 5},  {"getDepth", 6},          {"setMask", 6},
        {"createEmptyMovieClip", 6}, {"beginFill", 6},       {"beginGradientFill", 6}, {"lineStyle", 6},
        {"moveTo", 6},              {"lineTo", 6},           {"curveTo", 6},           {"endFill", 6},
        {"clear", 6},               {"getNextHighestDepth", 7}, {"getInstanceAtDepth", 7}, {"attachBitmap", 8},
        {"getRect", 8},             {"lineGradientStyle", 8},
    };
    for (int version = 5; version <= 8; ++version) {
        w::Actions a;
        for (const Case& c : cases)
            a.push(S("_root")).op("GetVariable").push(S(c.method)).op("GetMember").op("TypeOf").op("Trace");
        auto p = one_frame_player(a, version);
        Lines want;
        for (const Case& c : cases) want.push_back(version >= c.since ? "function" : "undefined");
        EXPECT_EQ(p->take_trace_output(), want) << "SWF " << version;
    }
}

TEST(ClipApi, AnEmptyClipsBoundsInAnotherSpaceMoveUnderSwf8) {
    // An empty clip e: e.getBounds(space).xMin for no space, e itself and
    // _root, in that order, under roots of SWF 6 to 9.
    struct Case {
        int version;
        Lines want;
    };
    const Case cases[] = {
        {6, {"6710886.35", "6710886.35", "6710886.35"}},
        {7, {"6710886.35", "6710886.35", "6710886.35"}},
        {8, {"6710886.35", "6710886.35", "6710886.4"}},
        {9, {"6710886.35", "6710886.35", "6710886.4"}},
    };
    for (const Case& c : cases) {
        w::Actions a;
        create(a, "e", 1);
        for (const char* space : {"", "e", "_root"}) {
            if (*space) a.push(S(space)).op("GetVariable").push(I(1));
            else a.push(I(0));
            a.push(S("e")).op("GetVariable").push(S("getBounds")).op("CallMethod").push(S("xMin")).op("GetMember").op("Trace");
        }
        auto p = one_frame_player(a, c.version);
        EXPECT_EQ(p->take_trace_output(), c.want) << "SWF " << c.version;
    }
}

TEST(ClipApi, ClipsScriptsMakeHearOnConstructAtOnceAndKeepWhatItThrows) {
    // MovieClip.prototype.onConstruct traces this._name (and throws for "t");
    // clips are made by createEmptyMovieClip, attachMovie and duplicateMovieClip.
    w::Actions body;
    body.push(S("construct ")).push(S("this")).op("GetVariable").push(S("_name")).op("GetMember").op("Add2").op("Trace");
    body.push(S("this")).op("GetVariable").push(S("_name")).op("GetMember").push(S("t")).op("StrictEquals").op("Not");
    body.ifTrue("end").push(S("thrown")).op("Throw").label("end");
    w::Sprite sprite;
    sprite.id = 10;
    sprite.tags = {w::showFrame()};
    for (int version : {6, 7, 8}) {
        w::Actions a;
        a.push(S("MovieClip")).op("GetVariable").push(S("prototype")).op("GetMember").push(S("onConstruct"))
            .defineFunction("", {}, body).op("SetMember");
        create(a, "e", 1);
        a.push(S("made e")).op("Trace");
        a.push({I(2), S("l"), S("lib")}).push(I(3)).push(S("_root")).op("GetVariable").push(S("attachMovie"))
            .op("CallMethod").op("Pop");
        a.push(I(3)).push(S("d")).push(I(2)).push(S("e")).op("GetVariable").push(S("duplicateMovieClip"))
            .op("CallMethod").op("Pop");
        create(a, "t", 4);
        a.push(S("made t")).op("Trace");
        auto p = one_frame_player(a, version, {w::defineSprite(sprite), w::exportAssets({{10, "lib"}})});
        EXPECT_EQ(p->take_trace_output(), (Lines{"construct e", "made e", "construct l", "construct d", "construct t",
                                                 "Warning: Uncaught exception, thrown", "made t"}))
            << "SWF " << version;
    }
}

TEST(ClipApi, MembersAreOwnThenPathsThenChildrenThenDisplayProperties) {
    for (int version : {6, 7, 8}) {
        w::Actions a;
        auto member = [&](const char* name) {
            a.push(S("_root")).op("GetVariable").push(S(name)).op("GetMember").op("Trace");
        };
        create(a, "_x", 1);
        member("_x");  // the child
        a.push(S("_root")).op("GetVariable").push(S("_x")).push(I(42)).op("SetMember");
        member("_x");                                              // still the child
        a.push(S("")).push(I(0)).op("GetProperty").op("Trace");    // the position was set
        a.push(S("_root")).op("GetVariable").push(S("_level0")).push(I(50)).op("SetMember");
        member("_level0");                            // the own property
        a.push(S("_level0")).op("GetVariable").op("Trace");  // as a variable too
        auto p = one_frame_player(a, version);
        EXPECT_EQ(p->take_trace_output(), (Lines{"_level0._x", "_level0._x", "42", "50", "50"})) << "SWF " << version;
    }
}

TEST(ClipApi, GetBoundsSpaceIsAClipOrAPathFromTheClipAndRoundsAsFlashMatrices) {
    // s is scaled 3 times; c, at x 11 twips, holds a 1 px square and a child k.
    auto call = [](w::Actions& a, const char* clip, const char* method, std::vector<w::PushValue> args) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(*it);
        a.push(I(static_cast<int>(args.size()))).push(S(clip)).op("GetVariable").push(S(method)).op("CallMethod");
    };
    for (int version : {6, 8}) {
        w::Actions a;
        create(a, "s", 1);
        create(a, "c", 2);
        a.push(S("s")).op("GetVariable").push(S("_xscale")).push(I(300)).op("SetMember");
        a.push(S("c")).op("GetVariable").push(S("_x")).push(D(0.55)).op("SetMember");
        call(a, "c", "beginFill", {I(0)});
        a.op("Pop");
        for (auto [x, y] : {std::pair{1, 0}, {1, 1}, {0, 1}, {0, 0}}) call(a, "c", "lineTo", {I(x), I(y)}), a.op("Pop");
        call(a, "c", "endFill", {});
        a.op("Pop");
        a.push(D(5)).push(S("k")).push(I(2)).push(S("c")).op("GetVariable").push(S("createEmptyMovieClip")).op("CallMethod").op("Pop");
        a.push(S("c")).op("GetVariable").push(S("k")).op("GetMember").push(S("_x")).push(I(-10)).op("SetMember");
        // Through s: (20 + 11) / 3 twips exactly, but 20 / 3 and 11 / 3 each rounded.
        a.push(S("s")).op("GetVariable").push(I(1)).push(S("c")).op("GetVariable").push(S("getBounds")).op("CallMethod");
        a.push(S("xMax")).op("GetMember").op("Trace");
        // A path names a clip from c itself: "k" is c.k; "" and a missing clip give undefined.
        call(a, "c", "getBounds", {S("k")});
        a.push(S("xMin")).op("GetMember").op("Trace");
        call(a, "c", "getBounds", {S("")});
        a.op("TypeOf").op("Trace");
        call(a, "c", "getBounds", {S("nothing")});
        a.op("TypeOf").op("Trace");
        auto p = one_frame_player(a, version);
        EXPECT_EQ(p->take_trace_output(), (Lines{"0.55", "10", "undefined", "undefined"})) << "SWF " << version;
    }
}

TEST(ClipApi, AFunctionFoundOnAClipAWithBlockNamesIsItsMethod) {
    // mc.who = function() { trace(this) }; with (mc) { who(); lineStyle(); ... }: a
    // clip's own function and a MovieClip method both act on mc.
    for (int version : {5, 6, 7, 8}) {
        w::Actions a;
        create(a, "mc", 1);
        a.push(S("mc")).op("GetVariable").push(S("who")).defineFunction("", {}, w::Actions().push(S("this")).op("GetVariable").op("Trace")).op("SetMember");
        w::Actions body;
        body.push({I(0), S("who")}).op("CallFunction").op("Pop");
        body.push({I(0), I(1), S("beginFill")}).op("CallFunction").op("Pop");
        body.push({I(0), I(20), I(2), S("lineTo")}).op("CallFunction").op("Pop");
        body.push({I(10), I(20), I(2), S("lineTo")}).op("CallFunction").op("Pop");
        a.push(S("mc")).op("GetVariable").with(body);
        a.push(S("mc")).op("GetVariable").push(S("_width")).op("GetMember").op("Trace");
        a.push(S("_root")).op("GetVariable").push(S("_width")).op("GetMember").op("Trace");
        auto p = one_frame_player(a, version);
        // SWF 5 has no drawing methods.
        const char* drawn = version >= 6 ? "20" : "0";
        EXPECT_EQ(p->take_trace_output(), (Lines{"_level0.mc", drawn, drawn})) << "SWF " << version;
    }
}

TEST(ClipApi, DepthsWrapAndHaveLimits) {
    w::Actions a;
    create(a, "wrapped", 4294967296.0 + 7);  // 32-bit wrap: depth 7
    a.push(I(0)).push(S("wrapped")).op("GetVariable").push(S("getDepth")).op("CallMethod").op("Trace");
    create(a, "highest", 2130690044);
    create(a, "beyond", 2130690045);
    trace_var(a, "highest");
    trace_var(a, "beyond");
    // Removable up to 2130690031; negative depths stay.
    create(a, "top", 2130690031);
    create(a, "over", 2130690032);
    create(a, "below", -5);
    for (const char* n : {"top", "over", "below"})
        a.push(I(0)).push(S(n)).op("GetVariable").push(S("removeMovieClip")).op("CallMethod").op("Pop");
    for (const char* n : {"top", "over", "below"}) trace_var(a, n);
    auto p = load(a);
    EXPECT_EQ(p->take_trace_output(),
              (Lines{"7", "_level0.highest", "undefined", "undefined", "_level0.over", "_level0.below"}));
}

TEST(ClipApi, BlendModeTakesNamesAndNumbersOnly) {
    struct Case {
        const char* what;
        w::PushValue value;
        const char* want;
    };
    const Case cases[] = {
        {"a name", S("multiply"), "multiply"},
        {"names are exact", S("Multiply"), "invert"},
        {"a number", I(4), "screen"},
        {"numbers by their low byte", I(256 + 5), "lighten"},
        {"fractions drop", D(6.9), "darken"},
        {"out of range", I(15), "invert"},
        {"null is normal", N(), "normal"},
        {"undefined is normal", U(), "normal"},
        {"booleans do nothing", B(true), "invert"},
    };
    for (const Case& c : cases) {
        w::Actions a;
        create(a, "mc", 1);
        a.push(S("mc")).op("GetVariable").push(S("blendMode")).push(S("invert")).op("SetMember");
        a.push(S("mc")).op("GetVariable").push(S("blendMode")).push(c.value).op("SetMember");
        a.push(S("mc")).op("GetVariable").push(S("blendMode")).op("GetMember").op("Trace");
        auto p = load(a);
        EXPECT_EQ(p->take_trace_output(), Lines{c.want}) << c.what;
    }
}

TEST(ClipApi, StageAlignAndScaleModeKeepWhatFlashKeeps) {
    struct Case {
        const char* member;
        w::PushValue value;
        const char* want;
    };
    const Case cases[] = {
        {"align", S("br"), "RB"},         {"align", S("TllLBbt"), "LTB"}, {"align", S("xyz"), ""},
        {"align", B(true), "TR"},         {"scaleMode", S("NOSCALE"), "noScale"},
        {"scaleMode", S("exactfit"), "exactFit"}, {"scaleMode", S("zoom"), "showAll"},
    };
    for (const Case& c : cases) {
        w::Actions a;
        a.push(S("Stage")).op("GetVariable").push(S(c.member)).push(c.value).op("SetMember");
        a.push(S("Stage")).op("GetVariable").push(S(c.member)).op("GetMember").op("Trace");
        auto p = load(a);
        EXPECT_EQ(p->take_trace_output(), Lines{c.want}) << c.member << " " << c.want;
    }
}

TEST(ClipApi, ColorStoresFixedPointAndOwnKeysOnly) {
    w::Actions a;
    create(a, "mc", 1);
    a.push(S("c")).push(S("mc")).op("GetVariable").push(I(1)).push(S("Color")).op("NewObject").op("DefineLocal");
    // Object.prototype.ab = 7 is not the object's own: ab stays 0.
    a.push(S("Object")).op("GetVariable").push(S("prototype")).op("GetMember").push(S("ab")).push(I(7)).op("SetMember");
    a.push(S("t")).push(I(0)).op("InitObject").op("DefineLocal");
    for (auto [k, v] : std::vector<std::pair<const char*, w::PushValue>>{
             {"ra", D(12800)}, {"ga", D(-99999)}, {"aa", I(1)}, {"rb", D(65546)}, {"gb", S("Infinity")}})
        a.push(S("t")).op("GetVariable").push(S(k)).push(v).op("SetMember");
    a.push(S("t")).op("GetVariable").push(I(1)).push(S("c")).op("GetVariable").push(S("setTransform")).op("CallMethod")
        .op("Pop");
    a.push(S("o")).push(I(0)).push(S("c")).op("GetVariable").push(S("getTransform")).op("CallMethod").op("DefineLocal");
    for (const char* k : {"ra", "ga", "ba", "aa", "rb", "gb", "ab"})
        a.push(S("o")).op("GetVariable").push(S(k)).op("GetMember").op("Trace");
    // Negative offsets make a negative RGB.
    a.push(S("t2")).push(S("rb")).push(I(-50)).push(S("gb")).push(I(-25)).push(S("bb")).push(I(25)).push(I(3))
        .op("InitObject").op("DefineLocal");
    a.push(S("t2")).op("GetVariable").push(I(1)).push(S("c")).op("GetVariable").push(S("setTransform")).op("CallMethod")
        .op("Pop");
    a.push(I(0)).push(S("c")).op("GetVariable").push(S("getRGB")).op("CallMethod").op("Trace");
    auto p = load(a);
    EXPECT_EQ(p->take_trace_output(),
              (Lines{"-12800", "2401.171875", "100", "0.78125", "10", "0", "0", "-6375"}));
}

TEST(ClipApi, ForInListsChildrenAfterOwnProperties) {
    w::Actions a;
    create(a, "first", 1);
    create(a, "second", 2);
    a.push(S("_root")).op("GetVariable").push(S("own")).push(I(1)).op("SetMember");
    // for (k in _root) trace(k)
    a.push(S("_root")).op("GetVariable").op("Enumerate2");
    a.label("loop").storeRegister(0).push(N()).op("Equals2").ifTrue("done");
    a.push(R(0)).op("Trace").jump("loop");
    a.label("done");
    auto p = load(a);
    EXPECT_EQ(p->take_trace_output(), (Lines{"own", "second", "first"}));
}

TEST(ClipApi, ReferenceToRemovedClipFindsItsPathAgain) {
    w::Actions a;
    create(a, "mc", 1);
    a.push(S("ref")).push(S("mc")).op("GetVariable").op("DefineLocal");
    a.push(I(0)).push(S("mc")).op("GetVariable").push(S("removeMovieClip")).op("CallMethod").op("Pop");
    a.push(S("ref")).op("GetVariable").push(S("_name")).op("GetMember").op("Trace");  // nothing there: undefined
    create(a, "mc", 2);
    a.push(S("mc")).op("GetVariable").push(S("_x")).push(I(30)).op("SetMember");
    a.push(S("mc")).op("GetVariable").push(S("v")).push(S("new")).op("SetMember");
    // The old reference reads and writes the new clip.
    a.push(S("ref")).op("GetVariable").push(S("_x")).op("GetMember").op("Trace");
    a.push(S("ref")).op("GetVariable").push(S("v")).op("GetMember").op("Trace");
    a.push(S("ref")).op("GetVariable").push(S("_y")).push(I(40)).op("SetMember");
    a.push(S("mc")).op("GetVariable").push(S("_y")).op("GetMember").op("Trace");
    auto p = load(a);
    EXPECT_EQ(p->take_trace_output(), (Lines{"undefined", "30", "new", "40"}));
}

TEST(ClipApi, SetMaskMarksBothClipsAndNullUndoesIt) {
    w::Actions a;
    create(a, "shown", 1);
    create(a, "cover", 2);
    a.push(S("cover")).op("GetVariable").push(I(1)).push(S("shown")).op("GetVariable").push(S("setMask"))
        .op("CallMethod").op("Pop");
    auto p = load(a);
    auto tree = p->display();
    ASSERT_EQ(tree.children.size(), 2u);
    EXPECT_EQ(tree.children[0].mask, tree.children[1].instance);
    EXPECT_TRUE(tree.children[1].is_mask);
    // setMask(null): the cover is drawn again and masks nothing.
    w::Actions b;
    create(b, "shown", 1);
    create(b, "cover", 2);
    b.push(S("cover")).op("GetVariable").push(I(1)).push(S("shown")).op("GetVariable").push(S("setMask"))
        .op("CallMethod").op("Pop");
    b.push(N()).push(I(1)).push(S("shown")).op("GetVariable").push(S("setMask")).op("CallMethod").op("Pop");
    auto q = load(b);
    tree = q->display();
    ASSERT_EQ(tree.children.size(), 2u);
    EXPECT_EQ(tree.children[0].mask, 0u);
    EXPECT_FALSE(tree.children[1].is_mask);
}

TEST(ClipApi, PropertiesReadBackAsSet) {
    // setProperty("_level0", property, value); trace(getProperty("_level0", property)), in a fresh movie each.
    constexpr int kXScale = 2, kYScale = 3, kAlpha = 6, kVisible = 7, kRotation = 10, kName = 13,
                  kHighQuality = 16, kFocusRect = 17, kSoundBufTime = 18, kQuality = 19;
    struct Case {
        int property;
        w::PushValue value;
        const char* want;
    };
    const Case cases[] = {
        {kXScale, I(-5), "-5"},
        {kXScale, D(1.0 / 0.0), "Infinity"},
        {kYScale, D(-1.0 / 0.0), "-Infinity"},
        {kYScale, D(1.5), "1.5"},
        {kXScale, D(0.0 / 0.0), "100"},  // NaN leaves it
        {kYScale, U(), "100"},
        {kRotation, I(-5), "-5"},
        {kRotation, I(370), "10"},
        {kRotation, I(-190), "170"},
        {kRotation, D(1.0 / 0.0), "NaN"},
        {kRotation, S("abc"), "0"},
        {kAlpha, D(1.0 / 0.0), "0"},
        {kAlpha, D(0.0 / 0.0), "100"},
        {kVisible, I(-5), "true"},
        {kVisible, I(0), "false"},
        {kVisible, S("false"), "true"},  // by number: NaN leaves it
        {kVisible, U(), "true"},
        {kName, D(0.0 / 0.0), "0"},
        {kName, I(-5), "-5"},
        {kHighQuality, I(10), "2"},
        {kHighQuality, I(-5), "1"},
        {kHighQuality, I(0), "0"},
        {kHighQuality, S("abc"), "1"},
        {kFocusRect, S("abc"), "true"},  // NaN leaves it
        {kFocusRect, I(0), "false"},
        {kSoundBufTime, D(1.5), "1"},
        {kSoundBufTime, D(1.0 / 0.0), "-2147483648"},
        {kSoundBufTime, S("abc"), "5"},
        {kQuality, S("low"), "LOW"},
        {kQuality, S("2"), "HIGH"},  // not a name: left
    };
    for (const Case& c : cases) {
        w::Actions a;
        a.push(S("_level0")).push(I(c.property)).push(c.value).op("SetProperty");
        a.push(S("_level0")).push(I(c.property)).op("GetProperty").op("Trace");
        auto p = load(a);
        EXPECT_EQ(p->take_trace_output(), (Lines{c.want})) << c.property << " " << c.want;
    }
}

TEST(ClipApi, ScaleAndRotationSetTogetherBuildTheMatrix) {
    // mc._xscale = -50; mc._rotation = 90; mc._yscale = 200: each reads back as
    // set, and the matrix is the one they make.
    w::Actions a;
    create(a, "mc", 1);
    auto set = [&](const char* prop, double v) {
        a.push(S("mc")).op("GetVariable").push(S(prop)).push(D(v)).op("SetMember");
    };
    set("_xscale", -50);
    set("_rotation", 90);
    set("_yscale", 200);
    for (const char* prop : {"_xscale", "_yscale", "_rotation"})
        a.push(S("mc")).op("GetVariable").push(S(prop)).op("GetMember").op("Trace");
    auto p = load(a);
    EXPECT_EQ(p->take_trace_output(), (Lines{"-50", "200", "90"}));
    auto tree = p->display();
    ASSERT_EQ(tree.children.size(), 1u);
    const swf::format::Matrix& m = tree.children[0].matrix;
    EXPECT_NEAR(m.a, 0, 1e-9);
    EXPECT_NEAR(m.b, -0.5, 1e-9);
    EXPECT_NEAR(m.c, -2, 1e-9);
    EXPECT_NEAR(m.d, 0, 1e-9);
}

TEST(ClipApi, ClipsOfOnePathAreEqual) {
    // Two live clips named twin (depths 1 and 2) are one to == and ===; another name is not.
    w::Actions a;
    create(a, "twin", 1);
    create(a, "twin", 2);
    create(a, "other", 3);
    auto at_depth = [&](int depth) {
        a.push(I(depth)).push(I(1)).push(S("_root")).op("GetVariable").push(S("getInstanceAtDepth")).op("CallMethod");
    };
    at_depth(1);
    at_depth(2);
    a.op("StrictEquals").op("Trace");
    at_depth(1);
    at_depth(2);
    a.op("Equals2").op("Trace");
    at_depth(1);
    at_depth(3);
    a.op("StrictEquals").op("Trace");
    auto p = load(a);
    EXPECT_EQ(p->take_trace_output(), (Lines{"true", "true", "false"}));
}

}  // namespace
