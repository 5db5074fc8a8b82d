// The order in which the player runs a movie's scripts: frame tags in file
// order, clips stepping newest first, init actions and clip events by
// priority, removal with unload handlers, seeks and gotos.
#include <gtest/gtest.h>

#include <functional>

#include "movies.h"

namespace {

using namespace swftest;
using Lines = std::vector<std::string>;

w::Actions say(const std::string& s) { return w::Actions().pushString(s).op("Trace"); }

using Expr = std::function<void(w::Actions&)>;

// trace(prefix + value)
w::Actions say_with(const std::string& prefix, const Expr& value) {
    w::Actions a;
    a.pushString(prefix);
    value(a);
    return a.op("Add2").op("Trace");
}

Expr member_of(const std::string& object, const std::string& name) {
    return [=](w::Actions& a) { a.pushString(object).op("GetVariable").pushString(name).op("GetMember"); };
}

Expr depth_of(const std::string& object) {
    return [=](w::Actions& a) { a.pushInt(0).pushString(object).op("GetVariable").pushString("getDepth").op("CallMethod"); };
}

Expr type_of(const std::string& name) {
    return [=](w::Actions& a) { a.pushString(name).op("GetVariable").op("TypeOf"); };
}

// A one-frame sprite whose frame script says `what`.
w::Tag saying_sprite(uint16_t id, const std::string& what, int frames = 1) {
    w::Sprite s;
    s.id = id;
    for (int f = 1; f <= frames; ++f) {
        s.tags.push_back(w::doAction(say(what + " " + std::to_string(f))));
        s.tags.push_back(w::showFrame());
    }
    return w::defineSprite(s);
}

w::Tag place_named(uint16_t id, uint16_t depth, const std::string& name, std::vector<w::ClipAction> events = {}) {
    w::Place p;
    p.depth = depth;
    p.character = id;
    p.name = name;
    p.clipActions = std::move(events);
    return w::placeObject2(p);
}

w::Tag stop_here() { return w::doAction(w::Actions().op("Stop")); }

struct Case {
    const char* what;
    std::vector<w::Tag> tags;
    int ticks;  // advances after the first frame
    Lines expected;
};

class ScriptOrder : public ::testing::TestWithParam<Case> {};

TEST_P(ScriptOrder, TracesInFlashOrder) {
    const Case& c = GetParam();
    auto p = load(c.tags, 8);
    for (int i = 0; i < c.ticks; ++i) p->advance();
    EXPECT_EQ(p->take_trace_output(), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ScriptOrder,
    ::testing::Values(
        Case{"a placed clip's first frame runs where its PlaceObject stands among the DoActions",
             {saying_sprite(10, "child"), w::doAction(say("root before")), place_named(10, 1, "a"),
              w::doAction(say("root after")), stop_here(), w::showFrame()},
             0,
             {"root before", "child 1", "root after"}},
        Case{"each tick clips step newest first, the root last; a clip placed in the tick waits",
             {saying_sprite(10, "a", 3), saying_sprite(11, "b", 3), place_named(10, 1, "a"), place_named(11, 3, "b"),
              w::showFrame(), w::doAction(say("root 2")), w::showFrame(), saying_sprite(12, "c", 2),
              place_named(12, 2, "c"), w::doAction(say("root 3")), stop_here(), w::showFrame()},
             2,
             {"a 1", "b 1", "b 2", "a 2", "root 2", "b 3", "a 3", "c 1", "root 3"}},
        Case{"init actions and initialize first, then construct, then actions and load in queue order",
             {saying_sprite(10, "mc"), w::doAction(say("root")), w::doInitAction(10, say("init 10")),
              place_named(10, 1, "mc",
                          {{w::clipevent::Load, 0, say("load")},
                           {w::clipevent::Construct, 0, say("construct")},
                           {w::clipevent::Initialize, 0, say("initialize")}}),
              stop_here(), w::showFrame()},
             0,
             {"init 10", "initialize", "construct", "root", "load", "mc 1"}},
        Case{"a clip the timeline placed without clip actions or a class calls no onLoad, even one its frame 1 set",
             [] {
                 w::Sprite s;
                 s.id = 10;
                 s.tags = {w::doAction(w::Actions()
                                           .pushString("this").op("GetVariable").pushString("onLoad")
                                           .defineFunction("", {}, say("onLoad"))
                                           .op("SetMember")),
                           w::doAction(say("frame 1")), w::showFrame()};
                 return std::vector<w::Tag>{w::defineSprite(s), place_named(10, 1, "mc"), w::doAction(say("root")),
                                            stop_here(), w::showFrame()};
             }(),
             0,
             {"frame 1", "root"}},
        Case{"enterFrame runs ahead of the clip's own frame script",
             {saying_sprite(10, "mc", 2), place_named(10, 1, "mc", {{w::clipevent::EnterFrame, 0, say("enterFrame")}}),
              w::showFrame(), stop_here(), w::showFrame()},
             1,
             {"mc 1", "enterFrame", "mc 2"}}));

TEST(ScriptOrder, RemovedClipWithUnloadHandlerWaitsAtParkedDepthUntilFrameEnd) {
    // mc at depth 2 (script depth -16382) is removed in frame 2; its unload
    // handler still sees it, parked at -32769 - (-16382); the frame's script
    // after the removal finds it there too; a frame later it is gone.
    auto p = load({saying_sprite(10, "mc"),
                   place_named(10, 2, "mc", {{w::clipevent::Unload, 0, say_with("unload at ", depth_of("this"))}}),
                   w::showFrame(), w::removeObject2(2), w::doAction(say_with("after removal ", depth_of("mc"))),
                   w::showFrame(), w::doAction(say_with("next frame ", type_of("mc"))), stop_here(), w::showFrame()});
    p->advance();
    p->advance();
    EXPECT_EQ(p->take_trace_output(),
              (Lines{"mc 1", "unload at -16387", "after removal -16387", "next frame undefined"}));
}

TEST(ScriptOrder, TwoClipsRemovedFromOneDepthBothWaitParked) {
    // A jump over frames 2..5 places and removes a and then b at depth 5;
    // both stay reachable, at the same parked depth, for the frame's scripts.
    w::ClipAction unload{w::clipevent::Unload, 0, say("unload")};
    auto p = load({saying_sprite(10, "a"), saying_sprite(11, "b"),
                   w::doAction(w::Actions().gotoFrame(5).op("Stop")),
                   w::doAction(say_with("a at ", depth_of("a"))), w::doAction(say_with("b at ", depth_of("b"))),
                   w::showFrame(), place_named(10, 5, "a", {unload}), w::showFrame(), w::removeObject2(5), w::showFrame(),
                   place_named(11, 5, "b", {unload}), w::showFrame(), w::removeObject2(5), w::showFrame(), w::showFrame()});
    EXPECT_EQ(p->take_trace_output(), (Lines{"a at -16390", "b at -16390", "unload", "unload"}));
    EXPECT_EQ(p->current_frame(), 6);
    p->advance();
    EXPECT_TRUE(root_ids(*p).empty());
}

TEST(ScriptOrder, RemovedClipWithoutHandlersGoesAtOnce) {
    auto p = load({saying_sprite(10, "mc"), place_named(10, 2, "mc"), w::showFrame(), w::removeObject2(2),
                   w::doAction(say_with("after removal ", type_of("mc"))), stop_here(), w::showFrame()});
    p->advance();
    EXPECT_EQ(p->take_trace_output(), (Lines{"mc 1", "after removal undefined"}));
}

TEST(ScriptOrder, SeekBackKeepsTheClipTheTargetFrameHasAndRebuildsTheRest) {
    // Frame 1 places mc (construct counted); frame 2 places other; frame 3
    // jumps back to 1: mc stays (no second construct), other goes (unload).
    auto p = load({saying_sprite(10, "mc"), saying_sprite(11, "other"),
                   place_named(10, 1, "mc", {{w::clipevent::Construct, 0, say("construct mc")}}), w::showFrame(),
                   place_named(11, 2, "other", {{w::clipevent::Unload, 0, say("unload other")}}), w::showFrame(),
                   w::doAction(w::Actions().gotoFrame(0).op("Stop")), w::showFrame()});
    p->advance();
    p->advance();
    EXPECT_EQ(p->take_trace_output(), (Lines{"construct mc", "mc 1", "other 1", "unload other"}));
    EXPECT_EQ(p->current_frame(), 1);
    EXPECT_EQ(root_ids(*p), (std::vector<uint16_t>{10}));
}

TEST(ScriptOrder, GotoPastTheLastFrameIsIgnored) {
    auto p = load({w::doAction(w::Actions().gotoFrame(99).op("Stop")), w::showFrame(), w::doAction(say("frame 2")),
                   w::showFrame()});
    EXPECT_EQ(p->current_frame(), 1);
    p->advance();
    EXPECT_EQ(p->current_frame(), 1);
    EXPECT_TRUE(p->take_trace_output().empty());
}

TEST(ScriptOrder, RootWaitsBeforeALastFrameWithoutShowFrame) {
    // Frame 2 never ends, so it never finishes loading: frame 1 does not loop.
    auto p = load({w::doAction(say("frame 1")), w::showFrame(), w::doAction(say("frame 2"))});
    p->advance();
    p->advance();
    EXPECT_EQ(p->current_frame(), 1);
    EXPECT_EQ(p->take_trace_output(), (Lines{"frame 1"}));
}

TEST(ScriptOrder, PathFramesReachOtherTimelinesButGoToLabelTakesALabelWhole) {
    // mc: frame 1 stops, frame 2 (label "two") traces. Call("mc:two") runs
    // that frame's actions; GoToLabel "mc:two" names no label of the root;
    // GotoFrame2 "/mc:two" moves mc there.
    w::Sprite s;
    s.id = 10;
    s.tags = {stop_here(), w::showFrame(), w::frameLabel("two"), w::doAction(say_with("mc frame ", member_of("this", "_currentframe"))),
              w::showFrame()};
    auto p = load({w::defineSprite(s), place_named(10, 1, "mc"),
                   w::doAction(w::Actions().pushString("mc:two").op(0x9E, {})),
                   w::doAction(w::Actions().gotoLabel("mc:two")),
                   w::doAction(say_with("root at ", member_of("this", "_currentframe"))),
                   w::doAction(w::Actions().pushString("/mc:two").gotoFrame2(false)),
                   stop_here(), w::showFrame(), w::doAction(say("root 2")), w::showFrame()});
    EXPECT_EQ(p->take_trace_output(), (Lines{"mc frame 1", "root at 1", "mc frame 2"}));
}

TEST(ScriptOrder, SpriteWithoutClosingShowFrameStaysOnItsLastFrame) {
    // Sprite 10 ends its frame 2 with a ShowFrame and loops; sprite 11's
    // frame 2 has none: it plays once and stays.
    w::Sprite open;
    open.id = 11;
    open.tags = {w::doAction(say("open 1")), w::showFrame(), w::doAction(say("open 2"))};
    auto p = load({saying_sprite(10, "closed", 2), w::defineSprite(open), place_named(10, 1, "a"), place_named(11, 2, "b"),
                   stop_here(), w::showFrame()});
    p->advance();
    p->advance();
    EXPECT_EQ(p->take_trace_output(),
              (Lines{"closed 1", "open 1", "open 2", "closed 2", "closed 1"}));
}

TEST(ScriptOrder, TimelineNoLongerMovesAClipAScriptMoved) {
    // a and b are moved by frame 2's tags; a script set a._y in frame 1.
    w::Place move_a, move_b;
    move_a.depth = 1, move_a.move = true, move_a.matrix = w::Matrix::translate(1000, 1000);
    move_b.depth = 2, move_b.move = true, move_b.matrix = w::Matrix::translate(1000, 1000);
    auto p = load({saying_sprite(10, "a"), saying_sprite(11, "b"), place_named(10, 1, "a"), place_named(11, 2, "b"),
                   w::doAction(w::Actions().pushString("a").op("GetVariable").pushString("_y").pushInt(5).op("SetMember")),
                   w::showFrame(), w::placeObject2(move_a), w::placeObject2(move_b),
                   w::doAction(say_with("a ", member_of("a", "_x"))), w::doAction(say_with("b ", member_of("b", "_x"))),
                   stop_here(), w::showFrame()});
    p->advance();
    EXPECT_EQ(p->take_trace_output(), (Lines{"a 1", "b 1", "a 0", "b 50"}));
}

TEST(ScriptOrder, InstanceNamesGoToUnnamedClipsOnly) {
    // An empty name given in the tag stays empty and takes no number.
    Expr target = member_of("this", "_target");
    w::Place unnamed;
    unnamed.depth = 3;
    unnamed.character = 11;
    unnamed.clipActions = {{w::clipevent::Load, 0, say_with("", target)}};
    auto p = load({saying_sprite(10, "a"), saying_sprite(11, "b"), square(1, {1, 2, 3}), place(1, 1),
                   place_named(10, 2, "", {{w::clipevent::Load, 0, say_with("", target)}}), w::placeObject2(unnamed),
                   stop_here(), w::showFrame()});
    EXPECT_EQ(p->take_trace_output(), (Lines{"/", "a 1", "/instance1", "b 1"}));
}

}  // namespace
