// Static text through Renderer::draw: glyph outlines are in em units and
// carry no bounds of their own, so their drawn area must come from the
// outline itself.
#include "swf/render/renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "swf/format/text.h"

namespace swf::render {
namespace {

using format::ShapeRecord;
using player::DisplayNode;

ShapeRecord move_to(int32_t x, int32_t y) {
    ShapeRecord r;
    r.type = ShapeRecord::Type::StyleChange;
    r.move = true;
    r.move_x = x;
    r.move_y = y;
    r.set_fill1 = true;
    r.fill1 = 1;
    return r;
}
ShapeRecord line_to(int32_t x, int32_t y) {
    ShapeRecord r;
    r.type = ShapeRecord::Type::Line;
    r.x = x;
    r.y = y;
    return r;
}

// A font of one glyph: a square of 800 em units standing on the baseline.
std::shared_ptr<format::Font> square_font() {
    auto font = std::make_shared<format::Font>();
    font->em_square = 1024;
    format::Glyph g;
    g.shape.styles.emplace_back();
    format::FillStyle fill;
    fill.type = format::FillStyle::Type::Solid;
    fill.color = {255, 255, 255, 255};
    g.shape.styles[0].fills.push_back(fill);
    g.shape.records = {move_to(0, -800), line_to(800, -800), line_to(800, 0), line_to(0, 0), line_to(0, -800)};
    font->glyphs.push_back(g);
    return font;
}

TEST(RendererText, GlyphWithoutBoundsIsDrawnAtItsFullSize) {
    format::StaticText text;
    format::TextRun run;
    run.font = square_font();
    run.color = {255, 0, 0, 255};
    run.height = 1920;  // 800 em units * 1920 / 1024 = 1500 twips = 75 px
    run.y = 1600;       // baseline at 80 px
    run.glyphs.push_back({0, 'A', 100});
    text.runs.push_back(run);

    DisplayNode node;
    node.kind = DisplayNode::Kind::Text;
    node.text = &text;
    DisplayNode root;
    root.children.push_back(node);

    const int w = 100, h = 100;
    std::vector<uint32_t> px(size_t(w * h), 0);
    format::Matrix to_pixels;
    to_pixels.a = to_pixels.d = 1.0 / 20;
    Renderer r;
    r.draw(root, {px.data(), w, h, w * 4}, to_pixels, Quality::High, {0, 0, 0, 255});

    auto red = [&](int x, int y) { return int((px[size_t(y * w + x)] >> 16) & 255); };
    // The square spans x 5..80 and y 5..80 in pixels.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{6, 6}, {42, 42}, {78, 78}, {6, 78}, {78, 6}})
        EXPECT_EQ(red(x, y), 255) << "inside at " << x << "," << y;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{3, 42}, {82, 42}, {42, 3}, {42, 82}})
        EXPECT_EQ(red(x, y), 0) << "outside at " << x << "," << y;
}

}  // namespace
}  // namespace swf::render
