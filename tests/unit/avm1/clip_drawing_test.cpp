// The drawing methods of clips: the shape they build (bounds, fills closed
// back to their start, snapshots that keep what they saw) and what scripts
// read back (_width, getBounds, duplicates that carry the drawing).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine.h"
#include "swf/player.h"
#include "swf/player/drawing.h"
#include "swf/player/hit_test.h"
#include "swf/player/shape_hit.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;
using swf::player::Drawing;

swf::format::FillStyle red() {
    swf::format::FillStyle f;
    f.color = {255, 0, 0, 255};
    return f;
}

swf::format::LineStyle line(uint16_t width) {
    swf::format::LineStyle l;
    l.width = width;
    return l;
}

TEST(Drawing, BoundsCoverEdgesStrokesAndCurveExtremes) {
    struct Case {
        const char* what;
        void (*draw)(Drawing&);
        swf::format::Rect want;
    };
    const Case cases[] = {
        {"fill only", [](Drawing& d) { d.begin_fill(red()); d.line_to(200, 0); d.line_to(200, 100); d.end_fill(); },
         {0, 200, 0, 100}},
        {"stroke adds half its width", [](Drawing& d) { d.line_style(line(40)); d.move_to(100, 100); d.line_to(300, 100); },
         {80, 320, 80, 120}},
        {"curve reaches its extreme, not its control point",
         [](Drawing& d) { d.begin_fill(red()); d.curve_to(100, 200, 200, 0); d.end_fill(); }, {0, 200, 0, 100}},
        {"moves alone draw nothing", [](Drawing& d) { d.move_to(500, 500); d.begin_fill(red()); d.line_to(600, 500); d.line_to(600, 600); },
         {500, 600, 500, 600}},
        {"edges without style have no area", [](Drawing& d) { d.line_to(400, 400); d.line_style(line(0)); d.line_to(400, 500); },
         {400, 400, 400, 500}},
    };
    for (const Case& c : cases) {
        Drawing d;
        c.draw(d);
        ASSERT_FALSE(d.empty()) << c.what;
        EXPECT_EQ(d.bounds(), c.want) << c.what;
    }
}

TEST(Drawing, OpenFillIsClosedBackToItsStart) {
    Drawing d;
    d.begin_fill(red());
    d.line_to(200, 0);
    d.line_to(200, 200);
    // Not ended: the triangle is still a closed fill.
    auto open = d.shape();
    ASSERT_TRUE(open);
    EXPECT_TRUE(swf::player::shape_hit(*open, 150, 50));
    EXPECT_FALSE(swf::player::shape_hit(*open, 50, 150));
    // The next edge replaces the provisional closing edge.
    d.line_to(0, 200);
    d.end_fill();
    auto closed = d.shape();
    EXPECT_TRUE(swf::player::shape_hit(*closed, 50, 150));
    EXPECT_FALSE(swf::player::shape_hit(*closed, 250, 150));
    // A move inside a fill closes that part and starts another of the same fill.
    Drawing two;
    two.begin_fill(red());
    two.line_to(100, 0);
    two.line_to(100, 100);
    two.move_to(300, 0);
    two.line_to(400, 0);
    two.line_to(400, 100);
    two.end_fill();
    EXPECT_TRUE(swf::player::shape_hit(*two.shape(), 90, 10));
    EXPECT_TRUE(swf::player::shape_hit(*two.shape(), 390, 10));
    EXPECT_FALSE(swf::player::shape_hit(*two.shape(), 200, 10));
}

TEST(Drawing, SnapshotKeepsItsShapeAndClearEmpties) {
    Drawing d;
    d.begin_fill(red());
    d.line_to(100, 0);
    d.line_to(100, 100);
    auto seen = d.shape();
    const size_t records = seen->records.size();
    d.line_to(0, 100);
    EXPECT_EQ(seen->records.size(), records);
    EXPECT_NE(d.shape().get(), seen.get());
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_FALSE(d.shape());
    EXPECT_EQ(seen->bounds.x_max, 100);
}

std::unique_ptr<swf::Player> load(w::Actions script) {
    w::Movie m;
    m.version = 8;
    m.frameSize = {0, 11000, 0, 8000};
    m.frameRate = 10;
    script.op("Stop");
    m.tags = {w::doAction(script), w::showFrame()};
    std::string error;
    auto p = swf::Player::load(w::encodeMovie(m), error);
    if (!p) throw std::runtime_error(error);
    return p;
}

// clip.method(args...) with numbers, result dropped.
void call(w::Actions& a, const std::string& clip, const std::string& method, std::vector<double> args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(D(*it));
    a.push(I(static_cast<int32_t>(args.size()))).push(S(clip)).op("GetVariable").push(S(method)).op("CallMethod").op("Pop");
}

void trace_member(w::Actions& a, const std::string& path, const std::string& member) {
    a.push(S(path)).op("GetVariable").push(S(member)).op("GetMember").op("Trace");
}

TEST(Drawing, ScriptsReadTheDrawnSizeAndDuplicatesCarryIt) {
    w::Actions a;
    a.push(I(1)).push(S("mc")).push(I(2)).push(S("_root")).op("GetVariable").push(S("createEmptyMovieClip"))
        .op("CallMethod").op("Pop");
    call(a, "mc", "lineStyle", {10});
    call(a, "mc", "beginFill", {0xFF0000});
    call(a, "mc", "moveTo", {10, 20});
    call(a, "mc", "lineTo", {110, 20});
    call(a, "mc", "curveTo", {110, 120, 10, 20});
    call(a, "mc", "endFill", {});
    trace_member(a, "mc", "_width");
    trace_member(a, "mc", "_height");
    // Duplicate, then draw more on the copy only (from x 10, where the pen was).
    a.push(I(2)).push(S("copy")).push(I(2)).push(S("mc")).op("GetVariable").push(S("duplicateMovieClip"))
        .op("CallMethod").op("Pop");
    call(a, "copy", "lineStyle", {});
    call(a, "copy", "beginFill", {0x00FF00});
    call(a, "copy", "lineTo", {300, 0});
    call(a, "copy", "lineTo", {300, 10});
    trace_member(a, "copy", "_width");
    trace_member(a, "mc", "_width");
    call(a, "copy", "clear", {});
    trace_member(a, "copy", "_width");
    auto p = load(a);
    // Stroke 10 wide: 5 more on each side; the curve's lowest point is at 70.
    EXPECT_EQ(p->take_trace_output(), (Lines{"110", "60", "295", "110", "0"}));
    auto tree = p->display();
    ASSERT_EQ(tree.children.size(), 2u);
    ASSERT_TRUE(tree.children[0].drawing);
    EXPECT_FALSE(tree.children[1].drawing);
}

// Script arguments for the gradient calls, pushed last first.
struct Arg {
    enum Kind { Num, Str, Nums, Box, Matrix, NanAndFraction } kind;
    std::vector<double> nums;
    std::string str;
};
Arg num(double v) { return {Arg::Num, {v}, {}}; }
Arg str(std::string s) { return {Arg::Str, {}, std::move(s)}; }
Arg nums(std::vector<double> v) { return {Arg::Nums, std::move(v), {}}; }
Arg box(double x, double y, double w, double h, double r) { return {Arg::Box, {x, y, w, h, r}, {}}; }
Arg ratio_list() { return {Arg::NanAndFraction, {}, {}}; }
Arg matrix(double a, double b, double c, double d, double tx, double ty) { return {Arg::Matrix, {a, b, c, d, tx, ty}, {}}; }

void push_arg(w::Actions& a, const Arg& v) {
    switch (v.kind) {
        case Arg::Num: a.push(D(v.nums[0])); break;
        case Arg::Str: a.push(S(v.str)); break;
        case Arg::Nums:
            for (auto it = v.nums.rbegin(); it != v.nums.rend(); ++it) a.push(D(*it));
            a.push(I(static_cast<int32_t>(v.nums.size()))).op("InitArray");
            break;
        case Arg::NanAndFraction: a.push(D(12.7)).push(S("x")).push(I(2)).op("InitArray"); break;
        case Arg::Box:
            a.push(S("matrixType")).push(S("box"));
            for (int i = 0; i < 5; ++i) a.push(S(std::string(1, "xywhr"[i]))).push(D(v.nums[size_t(i)]));
            a.push(I(6)).op("InitObject");
            break;
        case Arg::Matrix: {
            static const char* const names[] = {"a", "b", "c", "d", "tx", "ty"};
            for (int i = 0; i < 6; ++i) a.push(S(names[i])).push(D(v.nums[size_t(i)]));
            a.push(I(6)).op("InitObject");
            break;
        }
    }
}

void call_with(w::Actions& a, const std::string& method, const std::vector<Arg>& args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) push_arg(a, *it);
    a.push(I(static_cast<int32_t>(args.size()))).push(S("mc")).op("GetVariable").push(S(method)).op("CallMethod").op("Pop");
}

// A clip "mc" that runs `style` and then draws a filled, stroked square.
std::shared_ptr<const swf::format::Shape> drawn_with(const std::function<void(w::Actions&)>& style) {
    w::Actions a;
    a.push(I(1)).push(S("mc")).push(I(2)).push(S("_root")).op("GetVariable").push(S("createEmptyMovieClip"))
        .op("CallMethod").op("Pop");
    style(a);
    call(a, "mc", "lineTo", {100, 0});
    call(a, "mc", "lineTo", {100, 100});
    call(a, "mc", "lineTo", {0, 100});
    call(a, "mc", "endFill", {});
    auto p = load(a);
    auto tree = p->display();
    return tree.children.empty() ? nullptr : tree.children[0].drawing;
}

const swf::format::FillStyle* first_fill(const std::shared_ptr<const swf::format::Shape>& s) {
    if (!s) return nullptr;
    for (const auto& t : s->styles)
        if (!t.fills.empty()) return &t.fills[0];
    return nullptr;
}

TEST(Drawing, GradientFillsTakeTheirRecordsMatrixAndModes) {
    using Type = swf::format::FillStyle::Type;
    using Spread = swf::format::Gradient::Spread;
    using Interp = swf::format::Gradient::Interpolation;
    const Arg two_colours = nums({0xFF0000, 0x0000FF}), alphas = nums({100, 50}), ratios = nums({0, 255});
    struct Case {
        const char* what;
        std::vector<Arg> args;
        bool drawn;
        Type type = Type::LinearGradient;
        Spread spread = Spread::Pad;
        Interp interp = Interp::RGB;
        double focal = 0;
    };
    const Case cases[] = {
        {"linear, box", {str("linear"), two_colours, alphas, ratios, box(10, 20, 100, 50, 0)}, true},
        {"radial with spread and interpolation",
         {str("radial"), two_colours, alphas, ratios, box(10, 20, 100, 50, 0), str("repeat"), str("linearRGB")},
         true, Type::RadialGradient, Spread::Repeat, Interp::LinearRGB},
        {"a focal ratio makes a focal gradient, in 1/256 steps",
         {str("radial"), two_colours, alphas, ratios, box(10, 20, 100, 50, 0), str("reflect"), str("RGB"), num(0.8)},
         true, Type::FocalGradient, Spread::Reflect, Interp::RGB, 204.0 / 256},
        {"a focal ratio of 0 stays radial",
         {str("radial"), two_colours, alphas, ratios, box(10, 20, 100, 50, 0), str("pad"), str("RGB"), num(0)},
         true, Type::RadialGradient},
        {"the type is case-sensitive", {str("LINEAR"), two_colours, alphas, ratios, box(10, 20, 100, 50, 0)}, false},
        {"arrays of different lengths", {str("linear"), two_colours, nums({100}), ratios, box(10, 20, 100, 50, 0)}, false},
        {"a ratio of 256", {str("linear"), two_colours, alphas, nums({0, 256}), box(10, 20, 100, 50, 0)}, false},
        {"no matrix", {str("linear"), two_colours, alphas, ratios}, false},
        {"nine arguments",
         {str("linear"), two_colours, alphas, ratios, box(10, 20, 100, 50, 0), str("pad"), str("RGB"), num(0), num(0)},
         false},
    };
    for (const Case& c : cases) {
        const auto shape = drawn_with([&](w::Actions& a) { call_with(a, "beginGradientFill", c.args); });
        const swf::format::FillStyle* f = first_fill(shape);
        ASSERT_EQ(f != nullptr, c.drawn) << c.what;
        if (!f) continue;
        EXPECT_EQ(f->type, c.type) << c.what;
        EXPECT_EQ(f->gradient.spread, c.spread) << c.what;
        EXPECT_EQ(f->gradient.interpolation, c.interp) << c.what;
        EXPECT_DOUBLE_EQ(f->gradient.focal_point, c.focal) << c.what;
        ASSERT_EQ(f->gradient.records.size(), 2u) << c.what;
        // Alpha 50 is 127 (rounded down).
        EXPECT_EQ(f->gradient.records[1].color, (swf::format::RGBA{0, 0, 255, 127})) << c.what;
        EXPECT_EQ(f->gradient.records[1].ratio, 255) << c.what;
        // The box: the 1638.4 px gradient square scaled to 100 x 50, centred on the box.
        EXPECT_NEAR(f->matrix.a, 100 / 1638.4, 1e-9) << c.what;
        EXPECT_NEAR(f->matrix.d, 50 / 1638.4, 1e-9) << c.what;
        EXPECT_DOUBLE_EQ(f->matrix.tx, 60 * 20) << c.what;
        EXPECT_DOUBLE_EQ(f->matrix.ty, 45 * 20) << c.what;
    }
}

TEST(Drawing, GradientMatrixObjectsAndOddRatios) {
    // A rotated box follows Flash's createBox (b and c from different scales);
    // a plain matrix object gives its terms as they are, tx and ty in pixels.
    auto rotated_shape = drawn_with([](w::Actions& a) {
        call_with(a, "beginGradientFill", {str("linear"), nums({0, 0xFFFFFF}), nums({100, 100}), nums({0, 255}),
                                           box(0, 0, 200, 100, M_PI / 2)});
    });
    auto rotated = first_fill(rotated_shape);
    ASSERT_TRUE(rotated);
    EXPECT_NEAR(rotated->matrix.b, 100 / 1638.4, 1e-9);
    EXPECT_NEAR(rotated->matrix.c, -200 / 1638.4, 1e-9);
    EXPECT_NEAR(rotated->matrix.a, 0, 1e-9);
    auto plain_shape = drawn_with([](w::Actions& a) {
        // Ratios ["x", 12.7], "x" being NaN as a number.
        call_with(a, "beginGradientFill", {str("linear"), nums({0, 0xFFFFFF}), nums({100, 100}), ratio_list(),
                                           matrix(0.5, 0.25, -0.25, 2, 30, 40)});
    });
    auto plain = first_fill(plain_shape);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->matrix, (swf::format::Matrix{0.5, 0.25, -0.25, 2, 600, 800}));
    // NaN passes as ratio 0; fractions are cut.
    EXPECT_EQ(plain->gradient.records[0].ratio, 0);
    EXPECT_EQ(plain->gradient.records[1].ratio, 12);
    // Scale and skew are kept in 16.16 fixed point, cut toward zero: a 200 px
    // box turned by 45 degrees has terms of +-0.0863167 = +-5656.85 / 65536.
    auto turned_shape = drawn_with([](w::Actions& a) {
        call_with(a, "beginGradientFill", {str("radial"), nums({0, 0xFFFFFF}), nums({100, 100}), nums({0, 255}),
                                           box(100, 100, 200, 200, M_PI / 4)});
    });
    auto turned = first_fill(turned_shape);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->matrix.a, 5656 / 65536.0);
    EXPECT_EQ(turned->matrix.b, 5656 / 65536.0);
    EXPECT_EQ(turned->matrix.c, -5656 / 65536.0);
    EXPECT_EQ(turned->matrix.d, 5656 / 65536.0);
    EXPECT_DOUBLE_EQ(turned->matrix.tx, 200 * 20);
}

TEST(Drawing, LineGradientStyleGivesTheStrokeInForceAFill) {
    const std::vector<Arg> gradient = {str("linear"), nums({0xFF0000, 0x0000FF}), nums({100, 100}), nums({0, 255}),
                                       box(0, 0, 100, 100, 0)};
    auto stroked = drawn_with([&](w::Actions& a) {
        call(a, "mc", "lineStyle", {4, 0x00FF00});
        call_with(a, "lineGradientStyle", gradient);
    });
    ASSERT_TRUE(stroked);
    const swf::format::LineStyle* line = nullptr;
    for (const auto& t : stroked->styles)
        if (!t.lines.empty()) line = &t.lines.back();
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->has_fill);
    EXPECT_EQ(line->fill.type, swf::format::FillStyle::Type::LinearGradient);
    EXPECT_EQ(line->width, 80);
    // Without a stroke set there is nothing to give the gradient to.
    auto bare = drawn_with([&](w::Actions& a) {
        call_with(a, "lineGradientStyle", gradient);
        call(a, "mc", "beginFill", {0});
    });
    ASSERT_TRUE(bare);
    for (const auto& t : bare->styles) EXPECT_TRUE(t.lines.empty());
}

}  // namespace
