// Adjacent fills of one shape against one another: where a shared edge
// crosses a pixel, the two coverages make the whole pixel, so nothing of the
// background shows along the seam.
#include "swf/render/renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "swf/format/shape.h"
#include "shape_records.h"

namespace swf::render {
namespace {

using format::FillStyle;
using format::RGBA;
using format::ShapeRecord;
using display::DisplayNode;
using namespace test_shapes;

// Two rectangles side by side, each drawn on its own (their shared edge
// given twice), split at x = `split` pixels; a slanted split when `slant`.
format::Shape two_halves(double split, double slant) {
    format::Shape s;
    s.styles.emplace_back();
    s.styles[0].fills = {solid({255, 0, 0, 255}), solid({0, 0, 255, 255})};
    s.bounds = {-100000, 100000, -100000, 100000};
    auto& r = s.records;
    r.push_back(style(0, 1, 0, 1, 1));
    r.push_back(line_to(split + slant, 1));
    r.push_back(line_to(split - slant, 9));
    r.push_back(line_to(1, 9));
    r.push_back(line_to(1, 1));
    r.push_back(style(0, 2, 0, split + slant, 1));
    r.push_back(line_to(15, 1));
    r.push_back(line_to(15, 9));
    r.push_back(line_to(split - slant, 9));
    r.push_back(line_to(split + slant, 1));
    return s;
}

struct Case {
    const char* what;
    double split, slant;
};

TEST(Seams, SharedEdgePixelsShowNoBackground) {
    const Case cases[] = {
        {"vertical edge through pixel middles", 7.5, 0},
        {"vertical edge a quarter in", 7.25, 0},
        {"slanted edge", 8, 1.7},
    };
    for (const Case& k : cases) {
        format::Shape shape = two_halves(k.split, k.slant);
        DisplayNode node;
        node.kind = DisplayNode::Kind::Shape;
        node.shape = &shape;
        node.depth = 1;
        DisplayNode root;
        root.children = {node};
        const int w = 16, h = 10;
        std::vector<uint32_t> px(size_t(w * h), 0);
        format::Matrix m;
        m.a = m.d = 1 / kTw;
        Renderer r;
        // A green background: any of it along the seam shows in the green channel.
        r.draw(root, {px.data(), w, h, w * 4}, m, Quality::High, {0, 255, 0, 255});
        for (int y = 2; y < 8; ++y)
            for (int x = 2; x < 14; ++x) {
                const uint32_t p = px[size_t(y * w + x)];
                const int red = int((p >> 16) & 255), green = int((p >> 8) & 255), blue = int(p & 255);
                EXPECT_LE(green, 1) << k.what << " at " << x << "," << y;
                EXPECT_GE(red + blue, 253) << k.what << " at " << x << "," << y;
                EXPECT_EQ(p >> 24, 255u);
            }
    }
}

}  // namespace
}  // namespace swf::render
