// Stage.scaleMode and Stage.align set by scripts: the size scripts read,
// onResize, and where the player draws the stage in its view.
#include <gtest/gtest.h>

#include "engine.h"
#include "swf/player.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

// Stage.<name> = value
void set_stage(w::Actions& a, const char* name, const char* value) {
    a.push(S("Stage")).op("GetVariable").push(S(name)).push(S(value)).op("SetMember");
}

// trace(Stage.<name>)
void trace_stage(w::Actions& a, const char* name) {
    a.push(S("Stage")).op("GetVariable").push(S(name)).op("GetMember").op("Trace");
}

// A 100 x 100 px movie of one frame: a red square over the whole stage,
// then the script; its view is given before the first frame runs.
std::unique_ptr<swf::Player> square_movie(w::Actions script, int view_w, int view_h, double pixel_scale = 1,
                                          int version = 8, const char* host_mode = "exactFit") {
    w::Movie m;
    m.version = static_cast<uint8_t>(version);
    m.frameSize = {0, 2000, 0, 2000};
    m.frameRate = 10;
    m.tags.push_back(rect_shape(1, 0, 0, 2000, 2000, {255, 0, 0}));
    w::Place p;
    p.depth = 1;
    p.character = 1;
    m.tags.push_back(w::placeObject2(p));
    script.op("Stop");
    m.tags.push_back(w::doAction(script));
    m.tags.push_back(w::showFrame());
    swf::PlayerLimits limits;
    limits.view = {view_w, view_h, pixel_scale, host_mode};
    return start_movie(m, limits);
}

// The host says which mode holds until a script sets one (the control's
// stored ExactFit, a standalone player's showAll); what it is not, showAll.
TEST(StageScale, TheHostsModeHoldsUntilAScriptSetsOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"exactFit", "exactFit"}, {"showAll", "showAll"}, {"noScale", "noScale"}, {"bogus", "showAll"}};
    for (const auto& [host, want] : cases) {
        w::Actions script;
        trace_stage(script, "scaleMode");
        set_stage(script, "scaleMode", "noBorder");
        trace_stage(script, "scaleMode");
        auto p = square_movie(script, 300, 200, 1, 8, host);
        EXPECT_EQ(p->take_trace_output(), (Lines{want, "noBorder"})) << host;
    }
}

TEST(StageScale, NoScaleReportsTheViewAndTellsListenersAtOnce) {
    w::Actions on_resize;
    on_resize.push(S("resize ")).push(S("Stage")).op("GetVariable").push(S("width")).op("GetMember").op("Add2");
    on_resize.push(S(" ")).op("Add2").push(S("Stage")).op("GetVariable").push(S("height")).op("GetMember").op("Add2");
    on_resize.op("Trace");
    w::Actions script;
    script.push(S("_root")).op("GetVariable").push(S("onResize")).defineFunction("", {}, on_resize).op("SetMember");
    script.push(S("_root")).op("GetVariable").push(I(1)).push(S("Stage")).op("GetVariable");
    script.push(S("addListener")).op("CallMethod").op("Pop");
    trace_stage(script, "scaleMode");
    trace_stage(script, "width");
    set_stage(script, "scaleMode", "showAll");  // the same size: no event
    set_stage(script, "scaleMode", "NOSCALE");
    trace_stage(script, "width");
    set_stage(script, "align", "TL");  // the size stays
    set_stage(script, "scaleMode", "noBorder");
    trace_stage(script, "height");
    struct Case {
        int view_w, view_h;
        double pixel_scale;
        Lines want;
    };
    const Case cases[] = {
        {300, 200, 1, {"exactFit", "100", "resize 300 200", "300", "resize 100 100", "100"}},
        {300, 200, 2, {"exactFit", "100", "resize 150 100", "150", "resize 100 100", "100"}},
        // A view of the stage's own size: nothing changes.
        {100, 100, 1, {"exactFit", "100", "100", "100"}},
    };
    for (const Case& c : cases) {
        auto p = square_movie(script, c.view_w, c.view_h, c.pixel_scale);
        EXPECT_EQ(p->take_trace_output(), c.want) << c.view_w << "x" << c.view_h << " at " << c.pixel_scale;
    }
}

TEST(StageScale, ResizingTheViewUnderNoScaleTellsListeners) {
    w::Actions on_resize;
    on_resize.push(S("Stage")).op("GetVariable").push(S("width")).op("GetMember").op("Trace");
    w::Actions script;
    script.push(S("_root")).op("GetVariable").push(S("onResize")).defineFunction("", {}, on_resize).op("SetMember");
    script.push(S("_root")).op("GetVariable").push(I(1)).push(S("Stage")).op("GetVariable");
    script.push(S("addListener")).op("CallMethod").op("Pop");
    set_stage(script, "scaleMode", "noScale");
    auto p = square_movie(script, 100, 100);
    EXPECT_EQ(p->take_trace_output(), Lines{});
    p->set_view_size(100, 100);
    EXPECT_EQ(p->take_trace_output(), Lines{});
    p->set_view_size(240, 100);
    EXPECT_EQ(p->take_trace_output(), Lines{"240"});
}

// The square's columns in a 300 x 100 view, as R (red) or . (background).
std::string row_of(swf::Player& p) {
    const int w = 300, h = 100;
    std::vector<uint32_t> px(size_t(w) * h);
    p.render(px.data(), w, h, w * 4, swf::Quality::Low);
    std::string row;
    for (int x = 5; x < w; x += 10) row += (px[size_t(50) * w + x] & 0xffffff) == 0xff0000 ? 'R' : '.';
    return row;
}

TEST(StageScale, ThePlayerDrawsTheStageWhereTheModeAndAlignmentPutIt) {
    struct Case {
        const char* mode;  // null: left as the control has it
        const char* align;
        const char* want;  // every 10th column of row 50, from 5
    };
    const Case cases[] = {
        {nullptr, nullptr, "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRR"},  // stretched to the view
        {"showAll", nullptr, "..........RRRRRRRRRR.........."},
        {"showAll", "L", "RRRRRRRRRR...................."},
        {"showAll", "R", "....................RRRRRRRRRR"},
        {"noScale", "BR", "....................RRRRRRRRRR"},
        {"noBorder", nullptr, "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRR"},
        {"exactFit", "L", "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRR"},
    };
    for (const Case& c : cases) {
        w::Actions script;
        if (c.align) set_stage(script, "align", c.align);
        if (c.mode) set_stage(script, "scaleMode", c.mode);
        auto p = square_movie(script, 300, 100);
        EXPECT_EQ(row_of(*p), c.want) << (c.mode ? c.mode : "default") << " " << (c.align ? c.align : "");
    }
}

TEST(StageScale, TheMouseIsInTheStageAsDrawn) {
    // showAll in 300 x 100: the stage is 100..200 across; _xmouse at view x 150 is 50.
    w::Actions on_move;
    on_move.push(S("_root")).op("GetVariable").push(S("_xmouse")).op("GetMember").op("Trace");
    w::Actions script;
    set_stage(script, "scaleMode", "showAll");
    script.push(S("_root")).op("GetVariable").push(S("onMouseMove")).defineFunction("", {}, on_move).op("SetMember");
    auto p = square_movie(script, 300, 100);
    p->mouse_move(150, 50);
    EXPECT_EQ(p->take_trace_output(), Lines{"50"});
}

TEST(StageScale, ScreenResolutionIsTheViewInStagePixels) {
    w::Actions script;
    script.push(S("System")).op("GetVariable").push(S("capabilities")).op("GetMember");
    script.push(S("screenResolutionX")).op("GetMember").op("Trace");
    script.push(S("System")).op("GetVariable").push(S("capabilities")).op("GetMember");
    script.push(S("screenResolutionY")).op("GetMember").op("Trace");
    EXPECT_EQ(square_movie(script, 1920, 1080, 1.25)->take_trace_output(), (Lines{"1536", "864"}));
    EXPECT_EQ(square_movie(script, 0, 0)->take_trace_output(), (Lines{"100", "100"}));
}

TEST(StageScale, DisplayStateTakesOnlyItsTwoNames) {
    w::Actions script;
    trace_stage(script, "displayState");
    for (const char* v : {"fullscreen", "X", "NORMAl", "fullScreen"}) {
        set_stage(script, "displayState", v);
        trace_stage(script, "displayState");
    }
    EXPECT_EQ(square_movie(script, 0, 0)->take_trace_output(),
              (Lines{"normal", "fullScreen", "fullScreen", "normal", "fullScreen"}));
}

TEST(StageScale, ListenerMethodsOfTheStageFromSwf6On) {
    w::Actions script;
    script.push(S("Stage")).op("GetVariable").push(S("addListener")).op("GetMember").op("TypeOf").op("Trace");
    script.push(S("Stage")).op("GetVariable").push(S("removeListener")).op("GetMember").op("TypeOf").op("Trace");
    EXPECT_EQ(square_movie(script, 0, 0, 1, 5)->take_trace_output(), (Lines{"undefined", "undefined"}));
    EXPECT_EQ(square_movie(script, 0, 0, 1, 6)->take_trace_output(), (Lines{"function", "function"}));
}

}  // namespace
