// Frames drawn band by band on several threads give the pictures one thread
// gives, pixel for pixel: whole frames, changes with overlapping rectangles,
// the still backdrop, masks, blend layers, strokes and gradients.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "swf/format/shape.h"
#include "swf/render/renderer.h"
#include "render_canvas.h"
#include "shape_records.h"

namespace swf::render {
namespace {

using display::DisplayNode;
using format::RGBA;
using namespace test_shapes;

constexpr int kW = 640, kH = 360;  // several bands a frame

format::FillStyle radial(double scale, RGBA inner, RGBA outer) {
    format::FillStyle f;
    f.type = format::FillStyle::Type::RadialGradient;
    f.gradient.records = {{0, inner}, {255, outer}};
    f.matrix.a = f.matrix.d = scale;
    return f;
}

struct Scene {
    std::shared_ptr<format::Shape> back = rect_shape(0, 0, kW, kH, [] {
        format::FillStyle f = radial(0.05, {250, 250, 240, 255}, {20, 40, 120, 255});
        f.matrix.tx = 320 * kTw;
        f.matrix.ty = 180 * kTw;
        return f;
    }());
    std::shared_ptr<format::Shape> bubble = rect_shape(-40, -40, 40, 40, radial(0.003, {255, 255, 255, 220}, {0, 120, 255, 40}));
    std::shared_ptr<format::Shape> framed = rect_shape(-30, -20, 30, 20, solid({30, 200, 30, 160}), 4);
    std::shared_ptr<format::Shape> mask = rect_shape(0, 0, 200, 150, solid({0, 0, 0, 255}));

    DisplayNode node(const std::shared_ptr<format::Shape>& s, uint16_t depth, double tx, double ty) {
        return placed(*s, depth, tx, ty);
    }

    // Frame k: bubbles drift and grow, a stroked box turns, a mask slides
    // over a group drawn by Multiply.
    DisplayNode tree(int k) {
        std::vector<DisplayNode> kids{node(back, 1, 0, 0)};
        for (int i = 0; i < 24; ++i) {
            DisplayNode b = node(bubble, uint16_t(10 + i), 30 + 25.3 * i + 7 * k, 40 + 11.7 * i + 5 * std::sin(k + i));
            b.matrix.a = b.matrix.d = 0.6 + 0.02 * ((i * 7 + k) % 20);
            kids.push_back(b);
        }
        DisplayNode turned = node(framed, 40, 400, 200);
        turned.matrix.a = turned.matrix.d = std::cos(0.2 * k);
        turned.matrix.b = std::sin(0.2 * k), turned.matrix.c = -std::sin(0.2 * k);
        kids.push_back(turned);
        DisplayNode clip = node(mask, 50, 60 + 9 * k, 170);
        clip.clip_depth = 52;
        kids.push_back(clip);
        DisplayNode group;
        group.kind = DisplayNode::Kind::Sprite;
        group.depth = 51;
        group.instance = 51;
        group.blend_mode = format::BlendMode::Multiply;
        group.children = {node(framed, 1, 100, 220), node(bubble, 2, 160 + 3 * k, 250)};
        kids.push_back(group);
        return root_of(std::move(kids));
    }
};

TEST(BandsApart, ThreadsDrawTheFramesOneThreadDraws) {
    Scene scene;
    const RGBA bg{255, 255, 255, 255};
    format::Matrix m;
    m.a = m.d = 1 / kTw;
    Renderer one, shared_whole, shared_changes;
    one.set_helpers(0);
    shared_whole.set_helpers(3, true);
    shared_changes.set_helpers(3, true);
    Canvas want(kW, kH), whole(kW, kH), kept(kW, kH);
    for (int k = 0; k < 40; ++k) {
        const DisplayNode tree = scene.tree(k);
        one.draw(tree, {want.px.data(), kW, kH, kW * 4}, m, Quality::High, bg);
        shared_whole.draw(tree, {whole.px.data(), kW, kH, kW * 4}, m, Quality::High, bg);
        shared_changes.draw_changes(tree, {kept.px.data(), kW, kH, kW * 4}, m, Quality::High, bg);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                ASSERT_EQ(whole.at(x, y), want.at(x, y)) << "whole frame " << k << " at " << x << "," << y;
                ASSERT_EQ(kept.at(x, y), want.at(x, y)) << "changes of frame " << k << " at " << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace swf::render
