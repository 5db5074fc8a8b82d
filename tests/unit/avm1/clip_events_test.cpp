// Scripts on the player: clip events, frame scripts and MovieClip
// properties through whole movies made with the writer.
#include <gtest/gtest.h>

#include "engine.h"
#include "swf/player.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

w::Actions say(const std::string& s) { return w::Actions().push(S(s)).op("Trace"); }
// trace(prefix + this._currentframe)
w::Actions say_frame(const std::string& prefix) {
    return w::Actions().push(S(prefix)).push(S("this")).op("GetVariable").push(S("_currentframe")).op("GetMember")
        .op("Add2").op("Trace");
}

std::unique_ptr<swf::Player> load(std::vector<w::Tag> tags, uint8_t version = 8) {
    return play_tags(std::move(tags), version, 2000);
}

TEST(ClipEvents, LoadEnterFrameAndUnloadInOrder) {
    // A two-frame sprite with a frame script, placed in root frame 1 with
    // load / enterFrame / unload handlers, removed in root frame 3.
    w::Sprite sprite;
    sprite.id = 10;
    sprite.tags = {w::doAction(say_frame("sprite frame ")), w::showFrame(), w::doAction(say_frame("sprite frame ")),
                   w::showFrame()};
    w::Place pl;
    pl.depth = 1;
    pl.character = 10;
    pl.name = "mc";
    pl.clipActions = {{w::clipevent::Load, 0, say("load")},
                      {w::clipevent::EnterFrame, 0, say_frame("enterFrame ")},
                      {w::clipevent::Unload, 0, say("unload")}};
    auto p = load({w::defineSprite(sprite), w::placeObject2(pl), w::doAction(say("root 1")), w::showFrame(),
                   w::doAction(say("root 2")), w::showFrame(), w::removeObject2(1), w::doAction(say("root 3")),
                   w::showFrame(), w::doAction(w::Actions().op("Stop")), w::showFrame()});
    // The load event queues at placement, ahead of the clip's first frame;
    // each tick the newer clip steps before the root, its enterFrame ahead
    // of its frame script; the removed clip's looped-back frame 1 script and
    // its enterFrame of that tick do not run.
    EXPECT_EQ(p->take_trace_output(), (Lines{"load", "sprite frame 1", "root 1"}));
    p->advance();
    EXPECT_EQ(p->take_trace_output(), (Lines{"enterFrame 2", "sprite frame 2", "root 2"}));
    p->advance();
    EXPECT_EQ(p->take_trace_output(), (Lines{"unload", "root 3"}));
}

TEST(ClipEvents, OnLoadCallsOnlyForTheRootOrAClassOfAClipTheTimelinePlaced) {
    // Root frame 1 places sprite 10 as mc, then its script sets an onLoad on
    // mc or on _root; or the sprite's init actions register a class for it
    // whose prototype has one.
    auto on_load = [](w::Actions a) { return a.push(S("onLoad")).defineFunction("", {}, say("onLoad")).op("SetMember"); };
    struct Case {
        const char* what;
        w::Actions init, script;
        Lines want;
    };
    w::Actions by_class;
    by_class.defineFunction("F", {}, w::Actions());
    by_class.push(S("F")).op("GetVariable").push(S("lib")).push(I(2)).push(S("Object")).op("GetVariable");
    by_class.push(S("registerClass")).op("CallMethod").op("Pop");
    const Case cases[] = {
        {"the clip's own", {}, on_load(w::Actions().push(S("mc")).op("GetVariable")), {}},
        {"the root's", {}, on_load(w::Actions().push(S("_root")).op("GetVariable")), {"onLoad"}},
        {"its class's", on_load(by_class.push(S("F")).op("GetVariable").push(S("prototype")).op("GetMember")), {},
         {"onLoad"}},
    };
    w::Sprite sprite;
    sprite.id = 10;
    sprite.tags = {w::showFrame()};
    for (uint8_t version : {6, 7, 8})
        for (const Case& c : cases) {
            auto p = load({w::defineSprite(sprite), w::exportAssets({{10, "lib"}}), w::doInitAction(10, c.init),
                           place_named(1, 10, "mc"), w::doAction(c.script), w::showFrame(),
                           w::doAction(w::Actions().op("Stop")), w::showFrame()},
                          version);
            p->advance();
            EXPECT_EQ(p->take_trace_output(), c.want) << c.what << " in SWF " << int(version);
        }
}

TEST(ClipEvents, IntervalsDueBeforeTheNextFrameRunAsAFrameEnds) {
    // 10 frames a second: frame n runs at (n - 1) * 100 ms. Frame 1 sets an
    // interval tracing the frame it comes after; frame 5 stops.
    struct Case {
        int period;
        Lines want;
    };
    const Case cases[] = {
        {50, {"after 1", "after 2", "after 3", "after 4"}},
        {100, {"after 1", "after 2", "after 3", "after 4"}},
        {150, {"after 2", "after 4"}},
        {300, {"after 3"}},
        {301, {"after 4"}},
    };
    for (uint8_t version : {6, 7, 8})
        for (const Case& c : cases) {
            w::Actions tick = w::Actions().push(S("after ")).push(S("_root")).op("GetVariable").push(S("_currentframe"))
                                  .op("GetMember").op("Add2").op("Trace");
            w::Actions set;
            set.push(I(c.period)).defineFunction("", {}, tick).push(I(2)).push(S("setInterval")).op("CallFunction").op("Pop");
            auto p = load({w::doAction(set), w::showFrame(), w::showFrame(), w::showFrame(), w::showFrame(),
                           w::doAction(w::Actions().op("Stop")), w::showFrame()},
                          version);
            for (int i = 0; i < 3; ++i) p->advance();
            EXPECT_EQ(p->take_trace_output(), c.want) << c.period << " ms in SWF " << int(version);
        }
}

TEST(ClipEvents, ASpritesInitActionsRunOnceLaterTagsForItArePassedBy) {
    // Frame 1 has init actions for sprite 10, frame 2 more for 10 and for 11.
    w::Sprite s10, s11;
    s10.id = 10, s11.id = 11;
    s10.tags = s11.tags = {w::showFrame()};
    for (uint8_t version : {6, 7, 8}) {
        auto p = load({w::defineSprite(s10), w::defineSprite(s11), w::doInitAction(10, say("init 10")), w::showFrame(),
                       w::doInitAction(10, say("init 10 again")), w::doInitAction(11, say("init 11")),
                       w::doAction(w::Actions().op("Stop")), w::showFrame()},
                      version);
        p->advance();
        EXPECT_EQ(p->take_trace_output(), (Lines{"init 10", "init 11"})) << "SWF " << int(version);
    }
}

TEST(ClipEvents, AWholeFileWithFewerFramesThanItsHeaderSaysWaitsOnItsLast) {
    // Root: 2 frames holding a looping 2-frame sprite that traces its frame;
    // the header says 2 frames, or 5 (plain or compressed, then the wait
    // stops every timeline once the root stands on its last frame).
    w::Sprite sprite;
    sprite.id = 10;
    sprite.tags = {w::doAction(say_frame("s")), w::showFrame(), w::doAction(say_frame("s")), w::showFrame()};
    struct Case {
        std::optional<uint16_t> header_frames;
        bool compressed;
        Lines want;
    };
    const Case cases[] = {
        {std::nullopt, false, {"s1", "s2", "s1", "s2", "s1"}},
        {5, false, {"s1", "s2"}},
        {5, true, {"s1", "s2"}},
    };
    for (uint8_t version : {6, 8})
        for (const Case& c : cases) {
            w::Movie m;
            m.version = version;
            m.frameRate = 10;
            m.frameCount = c.header_frames;
            m.compressed = c.compressed;
            m.tags = {w::defineSprite(sprite), place_named(1, 10, "mc"), w::showFrame(), w::showFrame()};
            std::string error;
            auto p = swf::Player::load(w::encodeMovie(m), error);
            ASSERT_TRUE(p) << error;
            for (int i = 0; i < 4; ++i) p->advance();
            EXPECT_EQ(p->take_trace_output(), c.want) << (c.header_frames ? "5 frames said" : "2 frames said")
                                                      << (c.compressed ? ", compressed" : "") << " in SWF " << int(version);
        }
}

TEST(ClipEvents, ACharacterIsThereOnceTheFrameOfItsDefinitionCame) {
    // Sprite 10 is defined in frame 2. Frame 1 places it as "early"; frame 2
    // as "late"; frame 3 as "jumped", which frame 1 may jump straight to.
    auto type_of = [](const char* name) { return w::Actions().push(S(name)).op("GetVariable").op("TypeOf").op("Trace"); };
    w::Sprite sprite;
    sprite.id = 10;
    sprite.tags = {w::showFrame()};
    for (uint8_t version : {6, 8})
        for (bool jump : {false, true}) {
            w::Actions first = type_of("early");
            if (jump) first.gotoFrame(2).op("Stop");
            auto p = load({place_named(1, 10, "early"), w::doAction(first), w::showFrame(), w::defineSprite(sprite),
                           place_named(2, 10, "late"), w::doAction(type_of("late")), w::showFrame(),
                           place_named(3, 10, "jumped"), w::doAction(type_of("jumped")), w::doAction(type_of("early").op("Stop")),
                           w::showFrame()},
                          version);
            p->advance();
            p->advance();
            EXPECT_EQ(p->take_trace_output(),
                      jump ? (Lines{"undefined", "movieclip", "undefined"}) : (Lines{"undefined", "movieclip", "movieclip", "undefined"}))
                << (jump ? "jumping" : "playing") << " in SWF " << int(version);
        }
}

TEST(ClipEvents, OnEnterFrameMethodsAndClipProperties) {
    // mc.onEnterFrame = function() { this._x += 10; trace(this._x) }; mc._alpha = 50
    w::Sprite sprite;
    sprite.id = 10;
    sprite.tags = {w::showFrame()};
    w::Place pl;
    pl.depth = 1;
    pl.character = 10;
    pl.name = "mc";
    w::Actions handler;
    handler.push(S("this")).op("GetVariable").push(S("_x"));
    handler.push(S("this")).op("GetVariable").push(S("_x")).op("GetMember").push(I(10)).op("Add2").op("SetMember");
    handler.push(S("this")).op("GetVariable").push(S("_x")).op("GetMember").op("Trace");
    w::Actions root;
    root.push(S("mc")).op("GetVariable").push(S("onEnterFrame")).defineFunction("", {}, handler).op("SetMember");
    root.push(S("mc")).op("GetVariable").push(S("_alpha")).push(I(50)).op("SetMember");
    root.push(S("mc")).op("GetVariable").push(S("_name")).op("GetMember").op("Trace");
    root.push(S("mc")).op("GetVariable").op("TargetPath").op("Trace");
    root.op("Stop");
    auto p = load({w::defineSprite(sprite), w::placeObject2(pl), w::doAction(root), w::showFrame(), w::showFrame()});
    EXPECT_EQ(p->take_trace_output(), (Lines{"mc", "_level0.mc"}));
    p->advance();
    p->advance();
    EXPECT_EQ(p->take_trace_output(), (Lines{"10", "20"}));
    auto tree = p->display();
    ASSERT_EQ(tree.children.size(), 1u);
    EXPECT_EQ(tree.children[0].matrix.tx, 400);  // 20 px in twips
    EXPECT_DOUBLE_EQ(tree.children[0].cxform.mul[3], 0.5);
}

TEST(ClipEvents, ScriptsDriveTimelinesAndAttachClips) {
    // Frame 1: attach the exported sprite twice, send one to its frame 2, go to the label "end".
    w::Sprite sprite;
    sprite.id = 10;
    sprite.tags = {w::showFrame(), w::doAction(say("attached at 2")), w::showFrame()};
    w::Actions root;
    root.push({I(1), S("a"), S("lib")}).push(I(3)).push(S("this")).op("GetVariable").push(S("attachMovie"));
    root.op("CallMethod").op("Pop");
    root.push({I(2), S("b"), S("lib")}).push(I(3)).push(S("this")).op("GetVariable").push(S("attachMovie"));
    root.op("CallMethod").op("Pop");
    root.push(I(2)).push(I(1)).push(S("b")).op("GetVariable").push(S("gotoAndStop")).op("CallMethod").op("Pop");
    root.push(I(0)).push(S("a")).op("GetVariable").push(S("getDepth")).op("CallMethod").op("Trace");
    root.gotoLabel("end");
    auto p = load({w::defineSprite(sprite), w::exportAssets({{10, "lib"}}), w::doAction(root), w::showFrame(),
                   w::showFrame(), w::frameLabel("end"), w::doAction(say_frame("root at ")), w::showFrame()});
    EXPECT_EQ(p->take_trace_output(), (Lines{"1", "attached at 2", "root at 3"}));
    EXPECT_EQ(p->current_frame(), 3);
    EXPECT_EQ(p->display().children.size(), 2u);
}

// A duplicate placed at its source's own depth takes the source's place; the
// source's placement is read before the source goes (found by fuzzing: a
// use-after-free under ASan).
TEST(ClipEvents, DuplicateOntoItsSourcesDepthReplacesTheSource) {
    w::Sprite sprite;
    sprite.id = 10;
    sprite.tags = {w::showFrame()};
    w::Actions root;
    root.push({I(1), S("a"), S("lib")}).push(I(3)).push(S("this")).op("GetVariable").push(S("attachMovie"));
    root.op("CallMethod").op("Pop");
    root.push(S("a")).op("GetVariable").push(S("_x")).push(I(40)).op("SetMember");
    root.push({I(1), S("b")}).push(I(2)).push(S("a")).op("GetVariable").push(S("duplicateMovieClip"));
    root.op("CallMethod").op("Pop");
    root.push(S("b")).op("GetVariable").push(S("_x")).op("GetMember").op("Trace");
    auto p = load({w::defineSprite(sprite), w::exportAssets({{10, "lib"}}), w::doAction(root), w::showFrame()});
    EXPECT_EQ(p->take_trace_output(), (Lines{"40"}));
    EXPECT_EQ(p->display().children.size(), 1u);
}

TEST(ClipEvents, RegisteredClassesConstructAttachedClips) {
    // function Ball() { trace("ctor " + this._name) }  Ball.prototype.kind = "ball"
    // Object.registerClass("lib", Ball); attachMovie("lib", "b1", 1); trace(b1.kind)
    w::Sprite sprite;
    sprite.id = 10;
    sprite.tags = {w::showFrame()};
    w::Actions ctor;
    ctor.push(S("ctor ")).push(S("this")).op("GetVariable").push(S("_name")).op("GetMember").op("Add2").op("Trace");
    w::Actions root;
    root.defineFunction("Ball", {}, ctor);
    root.push(S("Ball")).op("GetVariable").push(S("prototype")).op("GetMember").push({S("kind"), S("ball")}).op("SetMember");
    root.push(S("Ball")).op("GetVariable").push(S("lib")).push(I(2)).push(S("Object")).op("GetVariable");
    root.push(S("registerClass")).op("CallMethod").op("Trace");
    root.push({I(1), S("b1"), S("lib")}).push(I(3)).push(S("this")).op("GetVariable").push(S("attachMovie"));
    root.op("CallMethod").op("Pop");
    root.push(S("b1")).op("GetVariable").push(S("kind")).op("GetMember").op("Trace");
    root.push(S("b1")).op("GetVariable").push(S("Ball")).op("GetVariable").op("InstanceOf").op("Trace");
    root.op("Stop");
    auto p = load({w::defineSprite(sprite), w::exportAssets({{10, "lib"}}), w::doAction(root), w::showFrame()});
    EXPECT_EQ(p->take_trace_output(), (Lines{"true", "ctor b1", "ball", "true"}));
}

TEST(ClipEvents, AClassBelongsToTheCharacterWhateverLinkageNameAttachesIt) {
    // Sprite 10 is exported as "lib" and "alias", sprite 11 as "other";
    // Ball is registered for "lib"; then one of them is attached.
    struct Case {
        const char* attached;
        Lines want;
    };
    const Case cases[] = {{"lib", {"ctor", "true"}}, {"alias", {"ctor", "true"}}, {"other", {"false"}}};
    w::Sprite s10, s11;
    s10.id = 10, s11.id = 11;
    s10.tags = s11.tags = {w::showFrame()};
    for (uint8_t version : {6, 7, 8})
        for (const Case& c : cases) {
            w::Actions root;
            root.defineFunction("Ball", {}, say("ctor"));
            root.push(S("Ball")).op("GetVariable").push(S("lib")).push(I(2)).push(S("Object")).op("GetVariable");
            root.push(S("registerClass")).op("CallMethod").op("Pop");
            root.push({I(1), S("b"), S(c.attached)}).push(I(3)).push(S("this")).op("GetVariable").push(S("attachMovie"));
            root.op("CallMethod").op("Pop");
            root.push(S("b")).op("GetVariable").push(S("Ball")).op("GetVariable").op("InstanceOf").op("Trace").op("Stop");
            auto p = load({w::defineSprite(s10), w::defineSprite(s11),
                           w::exportAssets({{10, "lib"}, {10, "alias"}, {11, "other"}}), w::doAction(root), w::showFrame()},
                          version);
            EXPECT_EQ(p->take_trace_output(), c.want) << c.attached << " in SWF " << int(version);
        }
}

TEST(ClipEvents, AttachedClipHasItsFirstFrameBeforeInitObjectAndConstructor) {
    // lib holds a 60 px square; Ball's constructor traces _height;
    // attachMovie("lib", "b1", 1, {_height: 15}); trace(b1._yscale)
    w::Actions ctor;
    ctor.push(S("this")).op("GetVariable").push(S("_height")).op("GetMember").op("Trace");
    w::Actions root;
    root.defineFunction("Ball", {}, ctor);
    root.push(S("Ball")).op("GetVariable").push(S("lib")).push(I(2)).push(S("Object")).op("GetVariable");
    root.push(S("registerClass")).op("CallMethod").op("Pop");
    root.push({S("_height"), I(15), I(1)}).op("InitObject");
    root.push({I(1), S("b1"), S("lib")}).push(I(4)).push(S("this")).op("GetVariable").push(S("attachMovie"));
    root.op("CallMethod").op("Pop");
    root.push(S("b1")).op("GetVariable").push(S("_yscale")).op("GetMember").op("Trace");
    root.op("Stop");
    auto square = w::defineShape(1, w::filledRect(0, 0, 1200, 1200, w::FillStyle::solid({255, 0, 0})), 3);
    auto p = load({square, sprite_of(10, {w::placeObject(1, 1, {})}), w::exportAssets({{10, "lib"}}),
                   w::doAction(root), w::showFrame()});
    EXPECT_EQ(p->take_trace_output(), (Lines{"15", "25"}));
}

TEST(ClipEvents, HitTestOnShapesSeesClippingLayersAndMasks) {
    // mc: a 50 px mask layer over depth 2 (a 100 px square); depth 3 (the
    // square again, 100 px to the right) is outside the layer's reach.
    auto rect = [](uint16_t id, int32_t side) {
        return w::defineShape(id, w::filledRect(0, 0, side, side, w::FillStyle::solid({255, 0, 0})), 3);
    };
    w::Place layer;
    layer.depth = 1;
    layer.character = 2;
    layer.clipDepth = 2;
    w::Actions root;
    for (auto [x, y] : {std::pair{25, 25}, {75, 75}, {125, 25}})
        root.push({B(true), I(y), I(x), I(3)}).push(S("mc")).op("GetVariable").push(S("hitTest")).op("CallMethod")
            .op("Trace");
    root.op("Stop");
    auto p = load({rect(1, 2000), rect(2, 1000),
                   sprite_of(10, {w::placeObject2(layer), place_named(2, 1, ""), place_named(3, 1, "", w::Matrix::translate(2000, 0))}),
                   place_named(1, 10, "mc"), w::doAction(root), w::showFrame()});
    EXPECT_EQ(p->take_trace_output(), (Lines{"true", "false", "true"}));

    // A clip masked by setMask hits only where the mask covers.
    w::Actions masked;
    masked.push(S("mk")).op("GetVariable").push(I(1)).push(S("sq")).op("GetVariable").push(S("setMask"));
    masked.op("CallMethod").op("Pop");
    for (auto [x, y] : {std::pair{25, 25}, {75, 75}})
        masked.push({B(true), I(y), I(x), I(3)}).push(S("sq")).op("GetVariable").push(S("hitTest")).op("CallMethod")
            .op("Trace");
    masked.op("Stop");
    p = load({rect(1, 2000), rect(2, 1000), sprite_of(10, {place_named(1, 1, "")}), sprite_of(11, {place_named(1, 2, "")}),
              place_named(1, 10, "sq"), place_named(2, 11, "mk"), w::doAction(masked), w::showFrame()});
    EXPECT_EQ(p->take_trace_output(), (Lines{"true", "false"}));

    // The mask itself: its shape is not hit, its box is; with a button
    // handler its shape counts again.
    for (uint8_t version : {6, 8})
        for (bool handler : {false, true}) {
            w::Actions m;
            m.push(S("mk")).op("GetVariable").push(I(1)).push(S("sq")).op("GetVariable").push(S("setMask"));
            m.op("CallMethod").op("Pop");
            if (handler)
                m.push(S("mk")).op("GetVariable").push(S("onPress")).defineFunction("", {}, w::Actions()).op("SetMember");
            for (bool shape : {true, false})
                m.push({B(shape), I(25), I(25), I(3)}).push(S("mk")).op("GetVariable").push(S("hitTest")).op("CallMethod")
                    .op("Trace");
            m.op("Stop");
            p = load({rect(1, 2000), rect(2, 1000), sprite_of(10, {place_named(1, 1, "")}), sprite_of(11, {place_named(1, 2, "")}),
                      place_named(1, 10, "sq"), place_named(2, 11, "mk"), w::doAction(m), w::showFrame()},
                     version);
            EXPECT_EQ(p->take_trace_output(), (Lines{handler ? "true" : "false", "true"}))
                << "SWF " << int(version) << (handler ? " with a handler" : "");
        }
}

TEST(ClipEvents, HitTestOnShapesSeesAdvancedTextsByTheirBox) {
    // A glyphless 100 x 10 px static text turned 45 degrees in mc: with
    // advanced anti-aliasing (CSMTextSettings) it hits inside its box boxed
    // again in mc's space, which takes in (60, 10); without, nothing hits.
    for (bool advanced : {false, true}) {
        SCOPED_TRACE(advanced);
        w::TextDef t;
        t.id = 5;
        t.bounds = {0, 2000, 0, 200};
        std::vector<w::Tag> tags = {w::defineText(t)};
        if (advanced) tags.push_back(w::rawTag(74, {5, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        w::Actions root;
        root.push({B(true), I(10), I(60), I(3)}).push(S("mc")).op("GetVariable").push(S("hitTest")).op("CallMethod");
        root.op("Trace").op("Stop");
        for (auto tag : {sprite_of(10, {place_named(1, 5, "", w::Matrix::rotate(3.14159265358979 / 4))}),
                         place_named(1, 10, "mc"), w::doAction(root), w::showFrame()})
            tags.push_back(tag);
        auto p = load(tags);
        EXPECT_EQ(p->take_trace_output(), (Lines{advanced ? "true" : "false"}));
    }
}

TEST(ClipEvents, PreloadersSeeTheWholeMovieLoaded) {
    // trace(getBytesLoaded() == getBytesTotal()); trace(_framesloaded == _totalframes)
    w::Actions a;
    a.push(I(0)).push(S("this")).op("GetVariable").push(S("getBytesLoaded")).op("CallMethod");
    a.push(I(0)).push(S("this")).op("GetVariable").push(S("getBytesTotal")).op("CallMethod");
    a.op("Equals2").op("Trace");
    a.push(S("_framesloaded")).op("GetVariable").push(S("_totalframes")).op("GetVariable").op("Equals2").op("Trace");
    for (bool compressed : {false, true}) {
        w::Movie m;
        m.compressed = compressed;
        m.tags = {w::doAction(a), w::showFrame(), w::showFrame()};
        std::string error;
        auto p = swf::Player::load(w::encodeMovie(m), error);
        ASSERT_TRUE(p) << error;
        EXPECT_EQ(p->take_trace_output(), (Lines{"true", "true"})) << (compressed ? "CWS" : "FWS");
    }
}

TEST(ClipEvents, DynamicTextFollowsItsVariableAndTextProperty) {
    // A field bound to "clock" (initial "0"): frame 1 reads it, then sets clock = "12:30";
    // the field shows five glyphs after the frame. field.text = "x" shows one.
    w::EditTextDef def;
    def.id = 5;
    def.bounds = {0, 2000, 0, 400};
    def.variableName = "clock";
    def.initialText = "0";
    w::Place pl;
    pl.depth = 1;
    pl.character = 5;
    pl.name = "field";
    w::Actions a;
    a.push(S("clock")).op("GetVariable").op("Trace");
    a.push({S("clock"), S("12:30")}).op("SetVariable");
    a.op("Stop");
    auto p = load({w::defineEditText(def), w::placeObject2(pl), w::doAction(a), w::showFrame(), w::showFrame()});
    EXPECT_EQ(p->take_trace_output(), (Lines{"0"}));
    auto glyphs = [&] {
        size_t n = 0;
        auto tree = p->display();
        for (const auto& r : tree.children.at(0).runs) n += r.glyphs.size();
        return n;
    };
    p->advance();
    EXPECT_EQ(glyphs(), 5u);
    w::Actions set;
    set.push(S("field")).op("GetVariable").push({S("text"), S("x")}).op("SetMember");
    set.push(S("field")).op("GetVariable").push(S("text")).op("GetMember").op("Trace");
    set.push(S("clock")).op("GetVariable").op("Trace");
    auto q = load({w::defineEditText(def), w::placeObject2(pl), w::doAction(set), w::showFrame()});
    EXPECT_EQ(q->take_trace_output(), (Lines{"x", "x"}));
    auto tree = q->display();
    EXPECT_EQ(tree.children.at(0).runs.at(0).glyphs.size(), 1u);
}

TEST(ClipEvents, GetUrlAndFscommandAreOnlyRequests) {
    w::Actions a;
    a.getURL("http://example.com/", "_blank").getURL("FSCommand:quit", "");
    auto p = load({w::doAction(a), w::showFrame()});
    auto req = p->take_url_requests();
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[0].url, "http://example.com/");
    EXPECT_EQ(req[0].target, "_blank");
    EXPECT_EQ(req[1].url, "FSCommand:quit");
}

TEST(ClipEvents, RemovedClipKeepsOnlyChildrenWithUnloadHandlers) {
    // mc holds "plain" (no handler) and "held" (an unload handler); mc has
    // one of its own and is removed in frame 2. While the handlers run,
    // held is still there and plain is gone already.
    auto type_of = [](const std::string& path) {
        return w::Actions().push(S(path + " ")).push(S(path)).op("GetVariable").op("TypeOf").op("Add2").op("Trace");
    };
    w::Place held;
    held.depth = 2;
    held.character = 10;
    held.name = "held";
    held.clipActions = {{w::clipevent::Unload, 0, type_of("_root.mc.plain")}};
    w::Place mc;
    mc.depth = 1;
    mc.character = 11;
    mc.name = "mc";
    w::Actions mine = type_of("this.plain");
    mine.push(S("this.held ")).push(S("this")).op("GetVariable").push(S("held")).op("GetMember").op("TypeOf");
    mine.op("Add2").op("Trace");
    mc.clipActions = {{w::clipevent::Unload, 0, mine}};
    auto p = load({sprite_of(10, {}), sprite_of(11, {place_named(1, 10, "plain"), w::placeObject2(held)}),
                   w::placeObject2(mc), w::showFrame(), w::removeObject2(1), w::doAction(w::Actions().op("Stop")),
                   w::showFrame()});
    p->take_trace_output();
    p->advance();
    EXPECT_EQ(p->take_trace_output(),
              (Lines{"_root.mc.plain undefined", "this.plain undefined", "this.held movieclip"}));
}

}  // namespace
