// Where the stage lies in the view for each scale mode and alignment, and
// the stage size scripts read.
#include <gtest/gtest.h>

#include "swf/player/stage_view.h"

namespace {

using swf::format::Rect;
using swf::player::ScaleMode;
using swf::player::StageView;

StageView view_of(ScaleMode mode, int width, int height, double pixel_scale, const char* align = "") {
    StageView v;
    v.mode = mode;
    v.width = width;
    v.height = height;
    v.pixel_scale = pixel_scale;
    v.align = align;
    return v;
}

TEST(StageView, ScaleModesPlaceTheStageByTheAlignment) {
    const Rect stage{0, 11000, 0, 8000};  // 550 x 400 px
    struct Case {
        ScaleMode mode;
        const char* align;
        int view_w, view_h;
        double pixel_scale;
        double sx, sy, x, y;  // device pixels per stage pixel, the stage's top-left corner in the view
    };
    const Case cases[] = {
        // Stretched both ways, the alignment has no room to act.
        {ScaleMode::ExactFit, "", 900, 900, 1, 900 / 550.0, 900 / 400.0, 0, 0},
        {ScaleMode::ExactFit, "RB", 900, 900, 1, 900 / 550.0, 900 / 400.0, 0, 0},
        // The whole stage: the width fits, 245.45 px to spare down.
        {ScaleMode::ShowAll, "", 900, 900, 1, 900 / 550.0, 900 / 550.0, 0, (900 - 400 * 900 / 550.0) / 2},
        {ScaleMode::ShowAll, "T", 900, 900, 1, 900 / 550.0, 900 / 550.0, 0, 0},
        {ScaleMode::ShowAll, "B", 900, 900, 1, 900 / 550.0, 900 / 550.0, 0, 900 - 400 * 900 / 550.0},
        // Top wins over bottom, left over right.
        {ScaleMode::ShowAll, "TB", 900, 900, 1, 900 / 550.0, 900 / 550.0, 0, 0},
        // Fills the view: the height fits, 337.5 px too wide.
        {ScaleMode::NoBorder, "", 900, 900, 1, 2.25, 2.25, -168.75, 0},
        {ScaleMode::NoBorder, "L", 900, 900, 1, 2.25, 2.25, 0, 0},
        {ScaleMode::NoBorder, "R", 900, 900, 1, 2.25, 2.25, -337.5, 0},
        {ScaleMode::NoBorder, "LR", 900, 900, 1, 2.25, 2.25, 0, 0},
        // The stage's own size times the view's pixel scale.
        {ScaleMode::NoScale, "", 900, 900, 1, 1, 1, 175, 250},
        {ScaleMode::NoScale, "", 900, 900, 2, 2, 2, -100, 50},
        {ScaleMode::NoScale, "LT", 900, 900, 2, 2, 2, 0, 0},
        {ScaleMode::NoScale, "RB", 900, 900, 2, 2, 2, -200, 100},
        // No view given: the stage's own size.
        {ScaleMode::ShowAll, "", 0, 0, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const swf::format::Matrix m =
            swf::player::stage_to_pixels(view_of(c.mode, c.view_w, c.view_h, c.pixel_scale, c.align), stage);
        const std::string what = std::string(swf::player::scale_mode_name(c.mode)) + " " + c.align;
        EXPECT_NEAR(m.a * 20, c.sx, 1e-9) << what;
        EXPECT_NEAR(m.d * 20, c.sy, 1e-9) << what;
        EXPECT_EQ(m.b, 0) << what;
        EXPECT_EQ(m.c, 0) << what;
        EXPECT_NEAR(m.tx, c.x, 1e-9) << what;
        EXPECT_NEAR(m.ty, c.y, 1e-9) << what;
    }
}

TEST(StageView, AStageOffTheOriginStartsAtItsCorner) {
    const Rect stage{400, 2400, -200, 1800};  // 100 x 100 px from (20, -10)
    const swf::format::Matrix m = swf::player::stage_to_pixels(view_of(ScaleMode::ShowAll, 300, 200, 1), stage);
    // Scale 2, centred across: the corner lands at (50, 0).
    EXPECT_NEAR(m.a * 400 + m.tx, 50, 1e-9);
    EXPECT_NEAR(m.d * -200 + m.ty, 0, 1e-9);
}

TEST(StageView, StageSizeIsTheViewOnlyUnderNoScale) {
    const Rect stage{0, 11000, 0, 8000};
    struct Case {
        ScaleMode mode;
        int view_w, view_h;
        double pixel_scale, width, height;
    };
    const Case cases[] = {
        {ScaleMode::ShowAll, 900, 900, 1, 550, 400},
        {ScaleMode::ExactFit, 900, 900, 1, 550, 400},
        {ScaleMode::NoBorder, 1920, 1080, 1.25, 550, 400},
        {ScaleMode::NoScale, 900, 900, 1, 900, 900},
        {ScaleMode::NoScale, 1920, 1080, 1.25, 1536, 864},
        {ScaleMode::NoScale, 901, 3, 2, 451, 2},  // rounded, halves up
        {ScaleMode::NoScale, 0, 0, 1, 550, 400},
    };
    for (const Case& c : cases) {
        const swf::player::StageSize s = swf::player::stage_size(view_of(c.mode, c.view_w, c.view_h, c.pixel_scale), stage);
        EXPECT_EQ(s.width, c.width) << swf::player::scale_mode_name(c.mode) << " " << c.view_w;
        EXPECT_EQ(s.height, c.height) << swf::player::scale_mode_name(c.mode) << " " << c.view_h;
    }
}

TEST(StageView, ScriptsNamesOfModesAndAlignments) {
    using swf::player::parse_align;
    using swf::player::parse_scale_mode;
    EXPECT_EQ(parse_scale_mode("EXACTFIT"), ScaleMode::ExactFit);
    EXPECT_EQ(parse_scale_mode("noborder"), ScaleMode::NoBorder);
    EXPECT_EQ(parse_scale_mode("noScale"), ScaleMode::NoScale);
    EXPECT_EQ(parse_scale_mode("showAll"), ScaleMode::ShowAll);
    EXPECT_EQ(parse_scale_mode("noScale "), ScaleMode::ShowAll);
    EXPECT_EQ(parse_scale_mode(""), ScaleMode::ShowAll);
    EXPECT_EQ(parse_align("TL"), "LT");
    EXPECT_EQ(parse_align("br"), "RB");
    EXPECT_EQ(parse_align("TllLBbbtRrrlBr"), "LTRB");
    EXPECT_EQ(parse_align("asdfasdf"), "");
    EXPECT_EQ(parse_align("true"), "TR");
}

}  // namespace
