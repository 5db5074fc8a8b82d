// Morph shapes at ratios 0, one half and 1: edges and styles blend.
#include <gtest/gtest.h>

#include "movies.h"

namespace {

using namespace swftest;
using swf::format::ShapeRecord;

TEST(Morph, InterpolatesEdgesAndStylesByRatio) {
    w::MorphShapeDef d;
    d.id = 1;
    w::MorphFillStyle f;
    f.startColor = {255, 0, 0, 255};
    f.endColor = {0, 0, 255, 55};
    d.fills = {f};
    w::MorphLineStyle l;
    l.startWidth = 20;
    l.endWidth = 60;
    d.lines = {l};
    // A square that grows and whose right edge bends into a curve.
    d.start.moveTo(0, 0).fill0(1).line(1).lineTo(100, 0).lineTo(100, 100).lineTo(0, 100).lineTo(0, 0);
    d.end.moveTo(200, 200).lineTo(600, 200).curveTo(800, 400, 600, 600).lineTo(200, 600).lineTo(200, 200);
    std::string error;
    auto m = parse(movie_bytes({w::defineMorphShape(d), w::showFrame()}), error);
    ASSERT_NE(m, nullptr) << error;
    auto morph = m->get<swf::format::MorphShape>(1);
    ASSERT_NE(morph, nullptr);

    struct Case {
        uint16_t ratio;
        int32_t move;                 // move_x == move_y
        int32_t x1, y2;               // first edge end x, second edge end y
        ShapeRecord::Type second;     // the bending edge
        int32_t control_x;            // its control point x
        uint8_t red, alpha;
        uint16_t width;
    };
    std::vector<Case> cases = {
        {0, 0, 100, 100, ShapeRecord::Type::Curve, 100, 255, 255, 20},
        {32768, 100, 350, 350, ShapeRecord::Type::Curve, 450, 127, 155, 40},
        {65535, 200, 600, 600, ShapeRecord::Type::Curve, 800, 0, 55, 60},
    };
    for (const auto& c : cases) {
        auto s = swf::format::morph_at(*morph, c.ratio);
        ASSERT_EQ(s.records.size(), 5u) << c.ratio;
        EXPECT_NEAR(s.records[0].move_x, c.move, 1) << c.ratio;
        EXPECT_NEAR(s.records[0].move_y, c.move, 1) << c.ratio;
        EXPECT_EQ(s.records[0].fill0, 1u);
        EXPECT_NEAR(s.records[1].x, c.x1, 1) << c.ratio;
        EXPECT_EQ(s.records[2].type, c.second) << c.ratio;
        EXPECT_NEAR(s.records[2].cx, c.control_x, 1) << c.ratio;
        EXPECT_NEAR(s.records[2].y, c.y2, 1) << c.ratio;
        EXPECT_EQ(s.records[4].x, s.records[0].move_x) << "outline stays closed at " << c.ratio;
        EXPECT_NEAR(s.styles[0].fills[0].color.r, c.red, 1) << c.ratio;
        EXPECT_NEAR(s.styles[0].fills[0].color.a, c.alpha, 1) << c.ratio;
        EXPECT_NEAR(s.styles[0].lines[0].width, c.width, 1) << c.ratio;
    }
}

TEST(Morph, PlacedRatioReachesTheDisplayTree) {
    w::MorphShapeDef d;
    d.id = 1;
    d.fills = {w::MorphFillStyle{}};
    d.start.moveTo(0, 0).fill0(1).lineTo(100, 0).lineTo(0, 100).lineTo(0, 0);
    d.end.moveTo(0, 0).lineTo(200, 0).lineTo(0, 200).lineTo(0, 0);
    w::Place p;
    p.depth = 1;
    p.character = 1;
    p.ratio = 0;
    w::Place q;
    q.depth = 1;
    q.move = true;
    q.ratio = 40000;
    auto player = load({w::defineMorphShape(d), w::placeObject2(p), w::showFrame(), w::placeObject2(q), w::showFrame()});
    auto tree = player->display();
    ASSERT_EQ(tree.children.size(), 1u);
    EXPECT_EQ(tree.children[0].kind, swf::display::DisplayNode::Kind::Morph);
    EXPECT_NE(tree.children[0].morph, nullptr);
    EXPECT_EQ(tree.children[0].ratio, 0);
    player->advance();
    EXPECT_EQ(player->display().children[0].ratio, 40000);
}

}  // namespace
