// A span shaded in pieces must give the pixels one span gives: the renderer
// draws invalid areas on their own, and their sides cut spans anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "swf/render/paint.h"

namespace swf::render {
namespace {

using format::FillStyle;
using format::Gradient;

FillStyle gradient(FillStyle::Type type, Gradient::Spread spread, double focal = 0) {
    FillStyle f;
    f.type = type;
    f.gradient.spread = spread;
    f.gradient.focal_point = focal;
    f.gradient.records = {{0, {255, 0, 0, 255}}, {90, {0, 255, 40, 200}}, {255, {10, 20, 250, 255}}};
    return f;
}

struct Row {
    std::vector<uint32_t> px;
    explicit Row(int w) : px(size_t(w), 0x40102030u) {}
};

// Paints row 3 of a 1 x 300 surface with the given spans.
template <class Setup>
Row paint(Setup&& setup, const std::vector<Span>& spans) {
    Row r(300);
    Surface s;
    s.pixels = r.px.data();
    s.width = 300;
    s.height = 1;
    s.stride = 300;
    s.y0 = 3;
    Painter p(s, Mask{});
    setup(p);
    p.row(3, spans.data(), int(spans.size()));
    return r;
}

TEST(PaintPieces, EveryPaintGivesTheSamePixelsWhereverItsSpansAreCut) {
    // Device to paint space: rotated, scaled and shifted so that no step is round.
    const Transform turn{71.37, 23.9, -19.3, 66.1, -9000.5, -4321.25};
    const Transform bitmap_turn{0.173, 0.061, -0.047, 0.181, 1.37, -0.61};
    auto bm = std::make_shared<format::Bitmap>();
    bm->width = 7;
    bm->height = 5;
    for (int i = 0; i < 35; ++i) bm->pixels.push_back(0xFF000000u | uint32_t(i * 0x050911));
    struct Case {
        const char* what;
        std::function<void(Painter&)> setup;
    };
    const format::ColorTransform none;
    for (const bool filtered : {false, true}) {
    const std::vector<Case> cases = {
        {"linear pad", [&](Painter& p) { p.set_gradient(gradient(FillStyle::Type::LinearGradient, Gradient::Spread::Pad), none, turn, filtered); }},
        {"linear repeat", [&](Painter& p) { p.set_gradient(gradient(FillStyle::Type::LinearGradient, Gradient::Spread::Repeat), none, turn, filtered); }},
        {"linear reflect", [&](Painter& p) { p.set_gradient(gradient(FillStyle::Type::LinearGradient, Gradient::Spread::Reflect), none, turn, filtered); }},
        {"radial pad", [&](Painter& p) { p.set_gradient(gradient(FillStyle::Type::RadialGradient, Gradient::Spread::Pad), none, turn, filtered); }},
        {"radial repeat", [&](Painter& p) { p.set_gradient(gradient(FillStyle::Type::RadialGradient, Gradient::Spread::Repeat), none, turn, filtered); }},
        {"focal", [&](Painter& p) { p.set_gradient(gradient(FillStyle::Type::FocalGradient, Gradient::Spread::Pad, 0.6), none, turn, filtered); }},
        {"bitmap", [&](Painter& p) { p.set_bitmap(*bm, true, false, none, bitmap_turn); }},
        {"bitmap smoothed", [&](Painter& p) { p.set_bitmap(*bm, true, true, none, bitmap_turn); }},
        {"bitmap clamped", [&](Painter& p) { p.set_bitmap(*bm, false, true, none, bitmap_turn); }},
    };
    const std::vector<std::vector<Span>> cuts = {
        {{0, 1, 255}, {1, 62, 255}, {63, 2, 255}, {65, 235, 255}},
        {{0, 129, 255}, {129, 171, 255}},
        {{0, 33, 255}, {33, 1, 255}, {34, 97, 255}, {131, 169, 255}},
    };
    for (const Case& c : cases) {
        const Row whole = paint(c.setup, {{0, 300, 255}});
        for (size_t k = 0; k < cuts.size(); ++k) {
            const Row pieces = paint(c.setup, cuts[k]);
            for (int x = 0; x < 300; ++x)
                ASSERT_EQ(pieces.px[size_t(x)], whole.px[size_t(x)])
                    << c.what << (filtered ? " (filtered)" : "") << ", cut " << k << ", x " << x;
        }
    }
    }
}

// Unsmoothed bitmaps show, at each pixel centre, the texel under it: the
// tile's texel (repeated) or the nearest edge texel (clamped), also for steps
// longer than the bitmap and positions far left of it.
TEST(PaintPieces, UnsmoothedBitmapsShowTheTexelUnderEachPixelCentre) {
    auto bm = std::make_shared<format::Bitmap>();
    bm->width = 7;
    bm->height = 5;
    for (int i = 0; i < 35; ++i) bm->pixels.push_back(0xFF000000u | uint32_t(i * 0x050911));
    const std::vector<Transform> maps = {
        {0.173, 0.061, -0.047, 0.181, 1.37, -0.61},
        {-0.4137, 0.2913, 0.1171, 0.5309, -23.37, 4.137},
        {9.713, -3.37, 0.2, 0.7, -1000.13, 77.7},
        {0.013, 0.0041, 0, 1, 2.5, -3.25},
    };
    const format::ColorTransform none;
    for (bool repeat : {true, false})
        for (const Transform& m : maps) {
            const Row got = paint([&](Painter& p) { p.set_bitmap(*bm, repeat, false, none, m); }, {{0, 300, 255}});
            for (int x = 0; x < 300; ++x) {
                const Point at = m.apply({x + 0.5, 3.5});
                auto texel = [&](double c, int n) {
                    const int i = int(std::floor(c));
                    return repeat ? ((i % n) + n) % n : std::clamp(i, 0, n - 1);
                };
                const uint32_t want = bm->pixels[size_t(texel(at.y, 5) * 7 + texel(at.x, 7))];
                ASSERT_EQ(got.px[size_t(x)], want) << "repeat " << repeat << " map " << m.a << " x " << x;
            }
        }
}

}  // namespace
}  // namespace swf::render
