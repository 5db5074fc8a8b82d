// scrollRect, cacheAsBitmap and opaqueBackground: what scripts read back
// and what the player draws, pixel for pixel.
#include <gtest/gtest.h>

#include "engine.h"
#include "swf/player.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

constexpr uint32_t kRed = 0xffff0000u, kBlue = 0xff0000ffu, kWhite = 0xffffffffu, kGreen = 0xff00ff00u;

// A 100 x 100 px movie: sprite 3 holds a red square (0..40 px) and a blue
// one (40..80 px) beside it, placed by `place`.
w::Movie two_squares(const w::Tag& place) {
    w::Movie m;
    m.version = 8;
    m.frameSize = {0, 2000, 0, 2000};
    m.frameRate = 10;
    m.tags.push_back(rect_shape(1, 0, 0, 800, 800, {255, 0, 0}));
    m.tags.push_back(rect_shape(2, 800, 0, 1600, 800, {0, 0, 255}));
    w::Place red, blue;
    red.depth = 1, red.character = 1;
    blue.depth = 2, blue.character = 2;
    m.tags.push_back(sprite_of(3, {w::placeObject2(red), w::placeObject2(blue)}));
    m.tags.push_back(place);
    return m;
}

// The two squares, then one frame that runs the script and stops.
std::unique_ptr<swf::Player> clip_movie(const w::Tag& place, w::Actions script) {
    w::Movie m = two_squares(place);
    script.op("Stop");
    m.tags.push_back(w::doAction(script));
    m.tags.push_back(w::showFrame());
    return start_movie(m);
}

w::Tag place_c(w::Matrix m = w::Matrix::translate(200, 200), bool cached = false) {
    w::Place p;
    p.depth = 1;
    p.character = 3;
    p.name = "c";
    p.matrix = m;
    if (cached) p.cacheAsBitmap = 1;
    return w::placeObject3(p);
}

std::vector<uint32_t> picture(swf::Player& p, swf::Quality q = swf::Quality::Low) {
    std::vector<uint32_t> px(100 * 100);
    p.render(px.data(), 100, 100, 400, q);
    return px;
}

// c.<name> = new flash.geom.Rectangle(x, y, w, h)
void set_rect(w::Actions& a, const char* name, int x, int y, int wd, int ht) {
    a.push(S("c")).op("GetVariable").push(S(name));
    a.push(I(ht)).push(I(wd)).push(I(y)).push(I(x)).push(I(4));
    a.push(S("flash")).op("GetVariable").push(S("geom")).op("GetMember").push(S("Rectangle")).op("NewMethod");
    a.op("SetMember");
}

TEST(ScrollRect, ShowsTheRectangleOfTheContentAtTheClipsOrigin) {
    struct Case {
        const char* what;
        w::Matrix place;
        int sx, sy, sw, sh;  // the scroll rectangle, px
        // Device pixels (x, y) and what they show.
        std::vector<std::tuple<int, int, uint32_t>> want;
    };
    const std::vector<Case> cases = {
        {"moved and cut",
         w::Matrix::translate(200, 200),
         30, 0, 20, 30,
         {{9, 20, kWhite}, {10, 20, kRed}, {19, 20, kRed}, {20, 20, kBlue}, {29, 20, kBlue}, {30, 20, kWhite},
          {15, 9, kWhite}, {15, 10, kRed}, {15, 39, kRed}, {15, 40, kWhite}}},
        // Scaled twice across: the rectangle is in the clip's own pixels.
        {"scaled",
         w::Matrix::scale(2, 1, 200, 200),
         30, 0, 20, 30,
         {{9, 20, kWhite}, {10, 20, kRed}, {29, 20, kRed}, {30, 20, kBlue}, {49, 20, kBlue}, {50, 20, kWhite}}},
        // Past the content: nothing there to show, the rest is cut.
        {"beyond the content",
         w::Matrix::translate(200, 200),
         70, 0, 30, 10,
         {{10, 5, kWhite}, {10, 10, kBlue}, {19, 10, kBlue}, {20, 10, kWhite}, {10, 20, kWhite}}},
    };
    for (const Case& c : cases) {
        w::Actions script;
        set_rect(script, "scrollRect", c.sx, c.sy, c.sw, c.sh);
        auto p = clip_movie(place_c(c.place), script);
        const std::vector<uint32_t> px = picture(*p);
        for (const auto& [x, y, colour] : c.want)
            EXPECT_EQ(px[size_t(y) * 100 + x], colour) << c.what << " at (" << x << ", " << y << ")";
    }
}

TEST(ScrollRect, ReadsBackAsANewRectangleAndGoesWithUndefined) {
    w::Actions script;
    set_rect(script, "scrollRect", 30, 5, 20, 30);
    auto trace_rect = [&] {
        script.push(S("c")).op("GetVariable").push(S("scrollRect")).op("GetMember").op("Trace");
    };
    trace_rect();
    // A copy: changing it leaves the clip's.
    script.push(S("c")).op("GetVariable").push(S("scrollRect")).op("GetMember").push(S("x")).push(I(0)).op("SetMember");
    trace_rect();
    script.push(S("c")).op("GetVariable").push(S("scrollRect")).push(U()).op("SetMember");
    trace_rect();
    auto p = clip_movie(place_c(), script);
    EXPECT_EQ(p->take_trace_output(), (Lines{"(x=30, y=5, w=20, h=30)", "(x=30, y=5, w=20, h=30)", "undefined"}));
    // Gone: the whole clip shows again.
    const std::vector<uint32_t> px = picture(*p);
    EXPECT_EQ(px[20 * 100 + 10], kRed);
    EXPECT_EQ(px[20 * 100 + 89], kBlue);
}

TEST(ScrollRect, IsTheClipsSizeAndWhereItIsHit) {
    w::Actions script;
    set_rect(script, "scrollRect", 30, 0, 20, 30);
    auto trace_member = [&](const char* name) {
        script.push(S("c")).op("GetVariable").push(S(name)).op("GetMember").op("Trace");
    };
    trace_member("_width");
    trace_member("_height");
    // hitTest(x, y, true) in stage pixels; c is at (10, 10).
    for (auto [x, y] : {std::pair{15, 20}, {25, 20}, {35, 20}, {15, 45}}) {
        script.push(B(true)).push(I(y)).push(I(x)).push(I(3)).push(S("c")).op("GetVariable");
        script.push(S("hitTest")).op("CallMethod").op("Trace");
    }
    script.push(S("c")).op("GetVariable").push(S("_xscale")).push(I(200)).op("SetMember");
    trace_member("_width");
    auto p = clip_movie(place_c(), script);
    // Hits: red content at 30..40 (shown at 10..20), blue at 40..50, then
    // past the rectangle (the blue square goes on to 80 px unseen), below it.
    EXPECT_EQ(p->take_trace_output(), (Lines{"20", "30", "true", "true", "false", "false", "40"}));
}

TEST(ScrollRect, DrawingOnlyWhatChangedFollowsTheRectangle) {
    // Frame 2 moves the rectangle: the picture drawn by changes is the whole one.
    w::Movie m = two_squares(place_c());
    w::Actions first, second;
    set_rect(first, "scrollRect", 0, 0, 20, 20);
    set_rect(second, "scrollRect", 35, 0, 20, 20);
    second.op("Stop");
    m.tags.push_back(w::doAction(first));
    m.tags.push_back(w::showFrame());
    m.tags.push_back(w::doAction(second));
    m.tags.push_back(w::showFrame());
    auto p = start_movie(m);
    std::vector<uint32_t> kept(100 * 100);
    p->render_changes(kept.data(), 100, 100, 400, swf::Quality::High);
    p->advance();
    EXPECT_FALSE(p->render_changes(kept.data(), 100, 100, 400, swf::Quality::High).empty());
    EXPECT_EQ(kept, picture(*p, swf::Quality::High));
    EXPECT_EQ(kept[15 * 100 + 10], kRed);
    EXPECT_EQ(kept[15 * 100 + 20], kBlue);
}

TEST(CacheAsBitmap, TheBitmapLiesOnWholePixels) {
    // At 10.25 px the content's edges cut pixels 10 and 90 (anti-aliased);
    // cached, the bitmap moves to 10 and the edges are whole pixels.
    struct Case {
        bool cached_by_tag;
        const char* script_value;  // c.cacheAsBitmap = ..., or null
        bool crisp;
    };
    const Case cases[] = {
        {false, nullptr, false},
        {true, nullptr, true},
        {false, "1", true},
        {true, "", false},
    };
    for (const Case& c : cases) {
        w::Actions script;
        if (c.script_value)
            script.push(S("c")).op("GetVariable").push(S("cacheAsBitmap")).push(S(c.script_value)).op("SetMember");
        script.push(S("c")).op("GetVariable").push(S("cacheAsBitmap")).op("GetMember").op("Trace");
        auto p = clip_movie(place_c(w::Matrix::translate(205, 205), c.cached_by_tag), script);
        EXPECT_EQ(p->take_trace_output(), Lines{c.crisp ? "true" : "false"});
        const std::vector<uint32_t> px = picture(*p, swf::Quality::High);
        const std::string what = std::string(c.cached_by_tag ? "tag" : "no tag") + ", script " +
                                 (c.script_value ? c.script_value : "none");
        EXPECT_EQ(px[20 * 100 + 9], kWhite) << what;
        EXPECT_EQ(px[20 * 100 + 10] == kRed, c.crisp) << what;  // else 3/4 red
        EXPECT_EQ(px[20 * 100 + 89], kBlue) << what;
        EXPECT_EQ(px[20 * 100 + 90] == kWhite, c.crisp) << what;  // else 1/4 blue
    }
}

TEST(CacheAsBitmap, TheClipsAlphaActsOnTheWholeBitmap) {
    // Two overlapping opaque squares under 50% alpha: drawn one by one the
    // overlap is darker; cached, the clip is one picture made transparent.
    w::Movie m;
    m.version = 8;
    m.frameSize = {0, 2000, 0, 2000};
    m.frameRate = 10;
    m.tags.push_back(rect_shape(1, 0, 0, 800, 800, {255, 0, 0}));
    w::Place a, b;
    a.depth = 1, a.character = 1;
    b.depth = 2, b.character = 1, b.matrix = w::Matrix::translate(400, 0);
    m.tags.push_back(sprite_of(2, {w::placeObject2(a), w::placeObject2(b)}));
    for (int cached = 0; cached < 2; ++cached) {
        w::Movie mm = m;
        w::Place p;
        p.depth = 1;
        p.character = 2;
        p.cxform = w::CXForm::alpha(0.5);
        if (cached) p.cacheAsBitmap = 1;
        mm.tags.push_back(w::placeObject3(p));
        mm.tags.push_back(w::showFrame());
        const std::vector<uint32_t> px = picture(*start_movie(mm));
        const uint32_t single = px[10 * 100 + 5], overlap = px[10 * 100 + 30];
        EXPECT_EQ(single == overlap, cached == 1) << std::hex << single << " " << overlap;
    }
}

TEST(OpaqueBackground, FillsTheClipsBoundsBelowItsContent) {
    w::Actions script;
    script.push(S("c")).op("GetVariable").push(S("opaqueBackground")).op("GetMember").op("Trace");
    script.push(S("c")).op("GetVariable").push(S("opaqueBackground")).push(I(0x00ff00)).op("SetMember");
    script.push(S("c")).op("GetVariable").push(S("opaqueBackground")).op("GetMember").op("Trace");
    // Cut by a scroll rectangle past the content: the background still fills it.
    set_rect(script, "scrollRect", 60, 0, 30, 50);
    auto p = clip_movie(place_c(), script);
    EXPECT_EQ(p->take_trace_output(), (Lines{"undefined", "65280"}));
    const std::vector<uint32_t> px = picture(*p);
    EXPECT_EQ(px[20 * 100 + 15], kBlue);
    EXPECT_EQ(px[20 * 100 + 35], kGreen);  // 30 px of scroll rectangle from x = 10
    EXPECT_EQ(px[50 * 100 + 15], kGreen);
    EXPECT_EQ(px[20 * 100 + 40], kWhite);
    EXPECT_EQ(px[60 * 100 + 15], kWhite);
}

TEST(OpaqueBackground, ComesFromPlaceObject3) {
    // Sprite 5: the red square, and the blue one moved 10 px right, leaving
    // a gap at 40..50 px inside the bounds.
    w::Movie m = two_squares(place_c());
    w::Place red, blue;
    red.depth = 1, red.character = 1;
    blue.depth = 2, blue.character = 2, blue.matrix = w::Matrix::translate(200, 0);
    m.tags.push_back(sprite_of(5, {w::placeObject2(red), w::placeObject2(blue)}));
    // PlaceObject3: character and matrix, a background; depth 2, character
    // 5, no move; then the colour, green (its alpha does not count).
    m.tags.push_back(w::rawTag(70, {0x06, 0x40, 0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 0xff, 0x00, 0x10}));
    m.tags.push_back(w::showFrame());
    const std::vector<uint32_t> px = picture(*start_movie(m));
    EXPECT_EQ(px[20 * 100 + 20], kRed);
    EXPECT_EQ(px[20 * 100 + 45], kGreen);
    EXPECT_EQ(px[20 * 100 + 60], kBlue);
    EXPECT_EQ(px[20 * 100 + 95], kWhite);  // past the bounds
    EXPECT_EQ(px[55 * 100 + 45], kWhite);  // below them
}

}  // namespace
