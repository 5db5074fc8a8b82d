// flash.geom.Rectangle and Point (raw fields, edges computed with the
// script operators, comparisons that answer undefined on NaN) and flash.display.BitmapData
// (premultiplied pixels, the codes its methods answer).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;
using Step = std::function<void(w::Actions&)>;

// new flash.<package>.<cls>(args...), left on the stack.
void make_in(w::Actions& a, const std::string& package, const std::string& cls, const std::vector<w::PushValue>& args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(*it);
    a.push(I(int32_t(args.size()))).push(S("flash")).op("GetVariable").push(S(package)).op("GetMember");
    a.push(S(cls)).op("NewMethod");
}
void make(w::Actions& a, const std::string& cls, const std::vector<w::PushValue>& args) { make_in(a, "geom", cls, args); }

// trace(r.<method>(args...)), r in register 1.
Step call(const std::string& method, std::vector<w::PushValue> args) {
    return [=](w::Actions& a) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(*it);
        a.push(I(int32_t(args.size()))).push(R(1)).push(S(method)).op("CallMethod").op("Trace");
    };
}
// trace(r.<method>(new Rectangle(x, y, w, h)))
Step call_with_rect(const std::string& method, std::vector<w::PushValue> rect) {
    return [=](w::Actions& a) {
        make(a, "Rectangle", rect);
        a.push(I(1)).push(R(1)).push(S(method)).op("CallMethod").op("Trace");
    };
}
Step get(const std::string& prop) {
    return [=](w::Actions& a) { a.push(R(1)).push(S(prop)).op("GetMember").op("Trace"); };
}
Step set(const std::string& prop, w::PushValue v) {
    return [=](w::Actions& a) { a.push(R(1)).push(S(prop)).push(v).op("SetMember"); };
}
Step show() {
    return [](w::Actions& a) { a.push(R(1)).op("Trace"); };
}

// Runs the steps on a new flash.geom.<cls>(args...) in register 1.
Lines run_on_new(const std::string& cls, std::vector<w::PushValue> args, const std::vector<Step>& steps) {
    Engine e(8);
    w::Actions a;
    make(a, cls, args);
    a.storeRegister(1).op("Pop");
    for (const Step& s : steps) s(a);
    return e.run(a);
}
Lines run_on(std::vector<w::PushValue> rect, const std::vector<Step>& steps) {
    return run_on_new("Rectangle", std::move(rect), steps);
}

const double kNaN = std::nan("");
const double kInf = INFINITY;

TEST(Geom, RectangleFieldsAreRawEdgesComputeWithScriptOperators) {
    struct Case {
        const char* what;
        std::vector<w::PushValue> rect;
        std::vector<Step> steps;
        Lines want;
    } cases[] = {
        {"no arguments", {}, {show()}, {"(x=0, y=0, w=0, h=0)"}},
        {"one argument", {I(1)}, {show(), get("right"), get("topLeft")},
         {"(x=1, y=undefined, w=undefined, h=undefined)", "NaN", "(x=1, y=undefined)"}},
        {"derived", {I(1), I(3), I(5), I(7)},
         {get("right"), get("bottom"), get("topLeft"), get("bottomRight"), get("size")},
         {"6", "10", "(x=1, y=3)", "(x=6, y=10)", "(x=5, y=7)"}},
        // Moving the top edge keeps the bottom where it was.
        {"top = 100", {I(1), I(3), I(5), I(7)}, {set("top", I(100)), get("height"), get("bottom")}, {"-90", "10"}},
        {"left = Infinity", {I(1), I(3), I(5), I(7)}, {set("left", D(kInf)), get("width"), get("right")},
         {"-Infinity", "NaN"}},
        {"a string stays a string", {I(1), I(3), I(5), I(7)}, {set("top", S("2")), get("top"), get("height")},
         {"2", "8"}},
        {"bottomRight", {I(1), I(3), I(5), I(7)}, {set("bottomRight", U()), get("width"), get("x")}, {"NaN", "1"}},
        // right and bottom are x + width and y + height with +: strings join.
        {"string fields join", {S("x"), S("y"), S("w"), S("h")},
         {get("right"), get("bottom"), get("bottomRight"), get("size")}, {"xw", "yh", "(x=xw, y=yh)", "(x=w, y=h)"}},
        {"a number and a string join", {I(2), I(2), S("0"), S("0")}, {get("right")}, {"20"}},
        // Moving the left edge adds (old x - new x) to the width, with +.
        {"left = 10 on strings", {S("x"), S("y"), S("w"), S("h")},
         {set("left", I(10)), get("width"), get("right"), set("right", I(20)), get("width")},
         {"wNaN", "10wNaN", "10"}},
        {"top = 5 on strings", {S("x"), S("y"), S("w"), S("h")},
         {set("top", I(5)), get("bottom"), set("bottom", I(10)), get("height")}, {"5hNaN", "5"}},
        {"left = 15", {I(10), I(10), I(20), I(20)}, {set("left", I(15)), get("width")}, {"15"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_on(c.rect, c.steps), c.want);
    }
}

TEST(Geom, RectangleTestsAnswerUndefinedOnNaN) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Lines want;
    } cases[] = {
        {"contains", {call("contains", {I(1), I(3)}), call("contains", {I(6), I(10)}), call("contains", {I(1)}),
                      call("contains", {I(4), D(kNaN)}), call("contains", {I(5), D(kInf)})},
         {"true", "false", "undefined", "undefined", "false"}},
        {"containsRectangle",
         {call_with_rect("containsRectangle", {I(1), I(3), I(5), I(7)}),
          call_with_rect("containsRectangle", {I(2), U(), I(1), I(1)}), call("containsRectangle", {})},
         {"true", "undefined", "undefined"}},
        {"isEmpty", {call("isEmpty", {})}, {"false"}},
        // x >= left is !(x < left): NaN passes it, and the next test answers.
        {"contains NaN x", {call("contains", {D(kNaN), I(4)})}, {"undefined"}},
        {"contains strings", {call("contains", {S("2"), S("4")}), call("contains", {S("9"), S("4")})},
         {"true", "false"}},
        {"intersection", {call_with_rect("intersection", {I(3), I(5), I(7), I(9)}),
                          call_with_rect("intersection", {I(30), I(50), I(1), I(1)}), call("intersection", {}),
                          call("intersects", {})},
         {"(x=3, y=5, w=3, h=5)", "(x=0, y=0, w=0, h=0)", "(x=0, y=0, w=0, h=0)", "false"}},
        // union takes this side's edge only when the comparison says so: NaN wins.
        {"union", {call_with_rect("union", {I(-1), I(-3), I(5), I(7)}), call("union", {})},
         {"(x=-1, y=-3, w=7, h=13)", "(x=NaN, y=NaN, w=NaN, h=NaN)"}},
        {"inflate", {call("inflate", {I(1), I(2)}), show(), call("offset", {I(1)}), show()},
         {"undefined", "(x=0, y=1, w=7, h=11)", "undefined", "(x=1, y=NaN, w=7, h=11)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_on({I(1), I(3), I(5), I(7)}, c.steps), c.want);
    }
}

// trace(m.<method>(new Point(x, y)))
Step map_point(const std::string& method, int x, int y) {
    return [=](w::Actions& a) {
        make(a, "Point", {I(x), I(y)});
        a.push(I(1)).push(R(1)).push(S(method)).op("CallMethod").op("Trace");
    };
}

TEST(Geom, MatrixComposesInApplicationOrder) {
    struct Case {
        const char* what;
        std::vector<w::PushValue> args;
        std::vector<Step> steps;
        Lines want;
    } cases[] = {
        {"identity", {}, {show()}, {"(a=1, b=0, c=0, d=1, tx=0, ty=0)"}},
        // scale then translate: the translation is not scaled.
        {"scale, translate", {}, {call("scale", {I(2), I(3)}), call("translate", {I(10), I(20)}), map_point("transformPoint", 1, 1)},
         {"undefined", "undefined", "(x=12, y=23)"}},
        {"translate, scale", {}, {call("translate", {I(10), I(20)}), call("scale", {I(2), I(3)}), map_point("transformPoint", 1, 1)},
         {"undefined", "undefined", "(x=22, y=63)"}},
        {"delta ignores translation", {I(2), I(0), I(0), I(2), I(100), I(100)}, {map_point("deltaTransformPoint", 3, 4)},
         {"(x=6, y=8)"}},
        {"invert", {I(2), I(0), I(0), I(4), I(10), I(20)}, {call("invert", {}), show()},
         {"undefined", "(a=0.5, b=0, c=0, d=0.25, tx=-5, ty=-5)"}},
        {"createBox", {}, {call("createBox", {I(2), I(3), I(0), I(5), I(6)}), show()},
         {"undefined", "(a=2, b=0, c=0, d=3, tx=5, ty=6)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_on_new("Matrix", c.args, c.steps), c.want);
    }
}

TEST(Geom, PointArithmetic) {
    Engine e(8);
    w::Actions a;
    make(a, "Point", {I(3), I(4)});
    a.storeRegister(1).op("Pop");
    a.push(R(1)).push(S("length")).op("GetMember").op("Trace");
    make(a, "Point", {I(1), I(1)});
    a.push(I(1)).push(R(1)).push(S("add")).op("CallMethod").op("Trace");
    make(a, "Point", {});
    a.op("Trace");
    EXPECT_EQ(e.run(a), (Lines{"5", "(x=4, y=5)", "(x=0, y=0)"}));
}

// Runs the steps on b = new BitmapData(3, 3, transparent, fill) in register 1;
Lines run_on_bitmap(bool transparent, uint32_t fill, const std::vector<Step>& steps) {
    Engine e(8);
    w::Actions a;
    make_in(a, "display", "BitmapData", {I(3), I(3), B(transparent), D(fill)});
    a.storeRegister(1).op("Pop");
    for (const Step& s : steps) s(a);
    return e.run(a);
}
// trace(b.getPixel32(x, y)): a signed 32-bit ARGB value.
Step pixel(int x, int y) { return call("getPixel32", {I(x), I(y)}); }
// The trace line of a pixel value.
std::string argb(uint32_t v) { return std::to_string(int32_t(v)); }
Step call_with_self(const std::string& method, std::vector<w::PushValue> rest) {
    // b.<method>(b, new Rectangle(0, 0, 3, 3), new Point(0, 0), rest...)
    return [=](w::Actions& a) {
        for (auto it = rest.rbegin(); it != rest.rend(); ++it) a.push(*it);
        make(a, "Point", {I(0), I(0)});
        make(a, "Rectangle", {I(0), I(0), I(3), I(3)});
        a.push(R(1)).push(I(int32_t(rest.size() + 3))).push(R(1)).push(S(method)).op("CallMethod").op("Trace");
    };
}

TEST(BitmapData, PixelsAreKeptPremultiplied) {
    struct Case {
        const char* what;
        bool transparent;
        uint32_t fill;
        std::vector<Step> steps;
        Lines want;
    } cases[] = {
        {"transparent fill loses a bit", true, 0xAABBCCDD, {pixel(0, 0)}, {argb(0xAABBCCDC)}},
        {"opaque fill is exact", false, 0xAABBCCDD, {pixel(0, 0)}, {argb(0xFFBBCCDD)}},
        {"setPixel32 rounds the same way", true, 0,
         {call("setPixel32", {I(1), I(1), D(0x98765432u)}), pixel(1, 1), pixel(0, 0)}, {"0", argb(0x98755432), "0"}},
        {"setPixel keeps alpha (and rounds)", true, 0xAABBCCDD, {call("setPixel", {I(1), I(1), I(0x123456)}), pixel(1, 1)},
         {"0", argb(0xAA123455)}},
        {"outside reads 0", true, 0xAABBCCDD, {call("getPixel32", {I(3), I(0)})}, {"0"}},
        // A negative width or height reaches left or up from the corner.
        {"fillRect of a negative size", false, 0,
         {[](w::Actions& a) {
              a.push(D(0xFF00FF));
              make(a, "Rectangle", {I(3), I(3), I(-2), I(-1)});
              a.push(I(2)).push(R(1)).push(S("fillRect")).op("CallMethod").op("Pop");
          },
          pixel(1, 2), pixel(2, 2), pixel(0, 2), pixel(2, 1)},
         {argb(0xFFFF00FF), argb(0xFFFF00FF), argb(0xFF000000), argb(0xFF000000)}},
        // noise draws from the minimal standard generator (16807 * s mod 2^31 - 1), row by row.
        {"grey noise", false, 0, {call("noise", {I(1), I(0), I(255), I(1), B(true)}), pixel(0, 0), pixel(1, 0)},
         {"0", argb(0xFFA7A7A7), argb(0xFFF1F1F1)}},
        {"colour noise", false, 0, {call("noise", {I(2)}), pixel(0, 0)}, {"0", argb(0xFF4EE2B3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_on_bitmap(c.transparent, c.fill, c.steps), c.want);
    }
}

// trace(b.hitTest(new Point(0, 0), alpha, <other>)), other built by `push_other`.
Step hit_test(int alpha, std::function<void(w::Actions&)> push_other) {
    return [=](w::Actions& a) {
        push_other(a);
        a.push(I(alpha));
        make(a, "Point", {I(0), I(0)});
        a.push(I(3)).push(R(1)).push(S("hitTest")).op("CallMethod").op("Trace");
    };
}

TEST(BitmapData, MethodsAnswerCodes) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Lines want;
    } cases[] = {
        {"too few arguments", {call("getPixel32", {I(1)}), call("floodFill", {I(1), I(1)})}, {"-1", "-1"}},
        // floodFill: 1 when it paints, 0 outside or when the colour is already there.
        {"floodFill", {call("floodFill", {I(0), I(0), D(0xFF000000u)}), call("floodFill", {I(0), I(0), D(0xFF000000u)}),
                       call("floodFill", {I(-1), I(0), I(0)})},
         {"1", "0", "0"}},
        {"copyChannel source checks", {call("copyChannel", {U(), U(), U(), I(1), I(2)})}, {"-2"}},
        {"disposed", {call("dispose", {}), call("getPixel32", {I(0), I(0)}), get("width")}, {"0", "-1", "-1"}},
        // threshold counts what it changed; an unknown operation acts as "<".
        {"threshold", {call_with_self("threshold", {S("=="), D(0xFFFFFFFFu), I(0)}), pixel(0, 0),
                       call_with_self("threshold", {S("?"), D(0xFFFFFFFFu), D(0xFF00FF00u)}), pixel(2, 2)},
         {"9", "0", "9", argb(0xFF00FF00)}},
        // A fully transparent pixel is never solid at a point; over a rectangle
        // a threshold of 0 takes it.
        {"hitTest", {call("setPixel32", {I(1), I(1), I(0)}),
                     hit_test(0, [](w::Actions& a) { make(a, "Point", {I(1), I(1)}); }),
                     hit_test(0, [](w::Actions& a) { make(a, "Point", {I(2), I(2)}); }),
                     hit_test(0, [](w::Actions& a) { make(a, "Rectangle", {I(1), I(1), I(1), I(1)}); }),
                     hit_test(0, [](w::Actions& a) { a.push(I(0)).push(S("Object")).op("NewObject"); }),
                     call("hitTest", {U(), U(), U()})},
         {"0", "false", "true", "true", "-3", "-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_on_bitmap(true, 0xFFFFFFFF, c.steps), c.want);
    }
}

// Steps on b (register 1, 3x3) with a source s = new BitmapData(3, 3, true,
// 0x80FFFFFF) in register 2: half-transparent white, 0x80808080 stored.
Lines run_with_source(bool transparent, uint32_t fill, const std::vector<Step>& steps) {
    return run_on_bitmap(transparent, fill, [&] {
        std::vector<Step> all{[](w::Actions& a) {
            make_in(a, "display", "BitmapData", {I(3), I(3), B(true), D(0x80FFFFFFu)});
            a.storeRegister(2).op("Pop");
        }};
        all.insert(all.end(), steps.begin(), steps.end());
        return all;
    }());
}
// b.copyPixels(s, new Rectangle(0, 0, 2, 2), new Point(1, 1), rest...)
Step copy_pixels(std::vector<w::PushValue> rest) {
    return [=](w::Actions& a) {
        for (auto it = rest.rbegin(); it != rest.rend(); ++it) a.push(*it);
        make(a, "Point", {I(1), I(1)});
        make(a, "Rectangle", {I(0), I(0), I(2), I(2)});
        a.push(R(2)).push(I(int32_t(rest.size() + 3))).push(R(1)).push(S("copyPixels")).op("CallMethod").op("Pop");
    };
}
// b.draw(s, new Matrix(m...), null, null, new Rectangle(clip...))
Step draw_source(std::vector<w::PushValue> m, std::vector<w::PushValue> clip) {
    return [=](w::Actions& a) {
        make(a, "Rectangle", clip);
        a.push(N()).push(N());
        make(a, "Matrix", m);
        a.push(R(2)).push(I(5)).push(R(1)).push(S("draw")).op("CallMethod").op("Pop");
    };
}

// Cases on b (0xFFFF0000, transparent or not) with the source s of run_with_source.
struct SourceCase {
    const char* what;
    bool transparent;
    std::vector<Step> steps;
    Lines want;
};
template <size_t N>
void check_with_source(const SourceCase (&cases)[N]) {
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_with_source(c.transparent, 0xFFFF0000, c.steps), c.want);
    }
}

TEST(BitmapData, CopiesReplaceOrGoOver) {
    const SourceCase cases[] = {
        // Onto an opaque bitmap a transparent source goes over, the red below
        // kept by (255 - alpha) / 255: 128 + 255 * 127 / 255 = 255 (alpha stays full).
        {"over opaque", false, {copy_pixels({}), pixel(1, 1), pixel(0, 0), pixel(2, 2)},
         {argb(0xFFFF8080), argb(0xFFFF0000), argb(0xFFFF8080)}},
        // Onto a transparent one it replaces, unless merged.
        {"replace", true, {copy_pixels({}), pixel(1, 1)}, {argb(0x80FFFFFF)}},
        {"merge", true, {copy_pixels({N(), N(), B(true)}), pixel(1, 1)}, {argb(0xFFFF8080)}},
        // The source's own bitmap as the alpha bitmap at the same corner is a plain copy.
        {"own alpha", true,
         {[](w::Actions& a) {
              make(a, "Point", {I(0), I(0)});
              a.push(R(2));
              copy_pixels({})(a);
          }, pixel(1, 1)},
         {argb(0x80FFFFFF)}},
        // draw: whole-pixel moves of a bitmap, within the clip rectangle
        // (in the destination, not moved), over what is there.
        {"draw clipped", false,
         {draw_source({I(1), I(0), I(0), I(1), D(1.5), I(0)}, {I(2), I(0), I(1), I(3)}), pixel(1, 0), pixel(2, 0)},
         {argb(0xFFFF0000), argb(0xFFFF8080)}},
        {"draw ignores scaling", false,
         {draw_source({I(2), I(0), I(0), I(1), I(0), I(0)}, {I(0), I(0), I(3), I(3)}), pixel(0, 0)},
         {argb(0xFFFF0000)}},
    };
    check_with_source(cases);
}

// Reading back divides by alpha through floor(255 * 256 / alpha) in 8.8
// fixed point, rounded once (stored values: round(c * alpha / 255)).
TEST(BitmapData, ReadingBackDividesThroughAReciprocal) {
    struct Case {
        uint32_t set, want;
    } cases[] = {
        {0x90800000, 0x907F0000},  // 72 at 144: 127.5 exactly reads 127
        {0x0400006A, 0x0400007F},  // 2 at 4: 127.5 reads 127
        {0xF7D60000, 0xF7D50000},  // 207 at 247: 213.7 reads 213
        {0x1C004400, 0x1C004000},  // 7 at 28: 63.75 reads 64
        {0x56060000, 0x56060000},  // 2 at 86: 5.93 reads 6
        {0xFF123456, 0xFF123456},  // full alpha is exact
        {0x00FFFFFF, 0x00000000},  // no alpha, no colour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(run_on_bitmap(true, 0, {call("setPixel32", {I(0), I(0), D(c.set)}), pixel(0, 0)}),
                  (Lines{"0", argb(c.want)}));
    }
}

// b (0xBBFF0000) gets s = new BitmapData(3, 3, source_transparent, 0xAA2288DD)
// through m = new BitmapData(3, 3, true, 0xEE000000): the source's colour, divided
// exactly (halves up), takes alpha m * a >> 8 and is premultiplied again; it
// replaces the pixel, or with mergeAlpha or onto an opaque bitmap goes over it,
// keeping floor(d * (255 - alpha) / 255) of what is below.
TEST(BitmapData, CopiesThroughAnAlphaBitmap) {
    struct Case {
        const char* what;
        bool source_transparent, transparent, merge;
        uint32_t want;
    } cases[] = {
        // 23, 91, 147 at 170 are 35, 137, 221 straight; at 158: 22, 85, 137.
        {"replaces", true, true, false, 0x9E2389DD},
        // 22 + floor(187 * 97 / 255) = 93, alpha 158 + 71 = 229.
        {"merged", true, true, true, 0xE5685F99},
        {"onto opaque", true, false, false, 0xFF775589},
        {"onto opaque, merged", true, false, true, 0xFF775589},
        // An opaque source takes the alpha bitmap's alpha: 32, 127, 206 at 238,
        // over 187 red at 187: 32 + floor(187 * 17 / 255) = 44, alpha 250.
        {"opaque source merged", false, true, true, 0xFA2D81D2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool source_transparent = c.source_transparent, merge = c.merge;
        const Step copy = [=](w::Actions& a) {
            make_in(a, "display", "BitmapData", {I(3), I(3), B(source_transparent), D(0xAA2288DDu)});
            a.storeRegister(2).op("Pop");
            a.push(B(merge));
            make(a, "Point", {I(0), I(0)});
            make_in(a, "display", "BitmapData", {I(3), I(3), B(true), D(0xEE000000u)});
            make(a, "Point", {I(0), I(0)});
            make(a, "Rectangle", {I(0), I(0), I(3), I(3)});
            a.push(R(2)).push(I(6)).push(R(1)).push(S("copyPixels")).op("CallMethod").op("Pop");
        };
        EXPECT_EQ(run_on_bitmap(c.transparent, 0xBBFF0000, {copy, pixel(1, 1)}), (Lines{argb(c.want)}));
    }
}

// b.pixelDissolve(<register source>, new Rectangle(rect...), new Point(1, 1), rest...),
// its answer traced when `answer`.
Step dissolve(int source, std::vector<w::PushValue> rect, std::vector<w::PushValue> rest, bool answer = true) {
    return [=](w::Actions& a) {
        for (auto it = rest.rbegin(); it != rest.rend(); ++it) a.push(*it);
        make(a, "Point", {I(1), I(1)});
        make(a, "Rectangle", rect);
        a.push(R(uint8_t(source))).push(I(int32_t(rest.size() + 3))).push(R(1)).push(S("pixelDissolve"));
        a.op("CallMethod").op(answer ? "Trace" : "Pop");
    };
}

// pixelDissolve always takes the box's first pixel, then numPixels more
// (all when negative or too many), each once; a source's stored pixel as it
// is, the fill colour when the source is the bitmap itself.
TEST(BitmapData, PixelDissolveTakesTheFirstPixelAndCountMore) {
    const std::vector<w::PushValue> box{I(0), I(0), I(2), I(2)}, pair{I(0), I(0), I(2), I(1)};
    const std::string red = argb(0xFFFF0000), white = argb(0x80FFFFFF);
    const SourceCase cases[] = {
        {"too few arguments", true, {dissolve(2, box, {I(7)})}, {"-1"}},
        {"no source", true, {dissolve(3, box, {I(7), I(1)})}, {"-2"}},
        {"no rectangle", true,
         {[](w::Actions& a) {
              a.push(I(1)).push(I(7)).push(I(0)).push(U()).push(R(2)).push(I(5)).push(R(1)).push(S("pixelDissolve"));
              a.op("CallMethod").op("Trace");
          }},
         {"-4"}},
        {"empty box answers the seed", true, {dissolve(2, {I(0), I(0), I(0), I(0)}, {I(7), I(40)}), pixel(1, 1)},
         {"7", red}},
        {"no count: the first pixel only", true,
         {dissolve(2, box, {I(7), I(0)}, false), pixel(1, 1), pixel(2, 1), pixel(1, 2), pixel(2, 2)},
         {white, red, red, red}},
        {"too many: the whole box", true,
         {dissolve(2, box, {I(7), I(40)}, false), pixel(1, 1), pixel(2, 1), pixel(1, 2), pixel(2, 2), pixel(0, 0)},
         {white, white, white, white, red}},
        {"negative: the whole box", true, {dissolve(2, pair, {I(7), I(-2)}, false), pixel(1, 1), pixel(2, 1)},
         {white, white}},
        {"one more of two", true, {dissolve(2, pair, {I(7), I(1)}, false), pixel(1, 1), pixel(2, 1)}, {white, white}},
        {"opaque keeps the stored pixel", false, {dissolve(2, box, {I(7), I(0)}, false), pixel(1, 1)},
         {argb(0x80808080)}},
        {"itself: the fill colour", true, {dissolve(1, box, {I(7), I(0), D(0x4400FF00u)}, false), pixel(1, 1)},
         {argb(0x4400FF00)}},
    };
    check_with_source(cases);
}

TEST(BitmapData, SizeLimitMakesNoObject) {
    Engine e(8);
    w::Actions a;
    make_in(a, "display", "BitmapData", {I(2880), I(1)});
    a.op("TypeOf").op("Trace");
    make_in(a, "display", "BitmapData", {I(2881), I(1)});
    a.op("TypeOf").op("Trace");
    EXPECT_EQ(e.run(a), (Lines{"object", "undefined"}));
}

// Strings compare as strings when both sides are strings: 'e' < 'd' + '10'
// is false, 3 < '2' + '10' compares numbers.
TEST(Geom, RectangleOfStringsComparesAsStrings) {
    EXPECT_EQ(run_on({S("d"), S("d"), S("10"), S("10")}, {call("contains", {S("e"), S("e")})}), Lines{"false"});
    EXPECT_EQ(run_on({S("2"), S("2"), S("10"), S("10")}, {call("contains", {S("3"), S("3")}), call("contains", {I(3), I(3)})}),
              (Lines{"false", "true"}));
}

// The prototype's members enumerate, as a class written in script has
// them: for-in over a new Rectangle gives its 4 fields and 22 members.
TEST(Geom, RectanglePrototypeMembersEnumerate) {
    Engine e(8);
    w::Actions a;
    a.push({S("n"), I(0)}).op("SetVariable");
    make(a, "Rectangle", {});
    a.op("Enumerate2");
    a.label("loop").storeRegister(0).push(N()).op("Equals2").ifTrue("done");
    a.push(S("n")).push(S("n")).op("GetVariable").op("Increment").op("SetVariable");
    a.jump("loop");
    a.label("done");
    a.push(S("n")).op("GetVariable").op("Trace");
    EXPECT_EQ(e.run(a), Lines{"26"});
}

}  // namespace
