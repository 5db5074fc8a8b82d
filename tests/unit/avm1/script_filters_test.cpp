// flash.filters made by scripts: defaults, the clamps of their setters,
// clones that are copies, matrices read back as new arrays; and
// BitmapData.applyFilter running them over a rectangle of pixels.
#include <gtest/gtest.h>

#include "engine.h"
#include "swf/player.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

// f = new flash.filters.NAME(args...)
void construct(w::Actions& a, const char* var, const char* cls, const std::vector<w::PushValue>& args) {
    a.push(S(var));
    for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(*it);
    a.push(I(int32_t(args.size()))).push(S("flash")).op("GetVariable").push(S("filters")).op("GetMember");
    a.push(S(cls)).op("NewMethod").op("SetVariable");
}

void trace_member(w::Actions& a, const char* var, const char* member) {
    a.push(S(var)).op("GetVariable").push(S(member)).op("GetMember").op("Trace");
}

void set_member(w::Actions& a, const char* var, const char* member, const w::PushValue& v) {
    a.push(S(var)).op("GetVariable").push(S(member)).push(v).op("SetMember");
}

Lines run(w::Actions a, int version = 8) { return one_frame_player(std::move(a), version)->take_trace_output(); }

TEST(ScriptFilters, BlurDefaultsAndClamps) {
    struct Case {
        const char* what;
        std::vector<w::PushValue> args;
        const char* member;  // set to value after construction (null: none)
        w::PushValue value;
        Lines want;  // blurX, blurY, quality
    };
    const Case cases[] = {
        {"defaults", {}, nullptr, U(), {"4", "4", "1"}},
        {"arguments", {D(9.5), I(2), I(3)}, nullptr, U(), {"9.5", "2", "3"}},
        {"quality truncates", {}, "quality", D(2.5), {"4", "4", "2"}},
        {"quality below 0", {}, "quality", I(-1), {"4", "4", "0"}},
        {"quality above 15", {}, "quality", I(100), {"4", "4", "15"}},
        {"blur below 0", {}, "blurX", I(-1), {"0", "4", "1"}},
        {"blur above 255", {}, "blurY", I(256), {"4", "255", "1"}},
        {"blur kept fractional", {}, "blurY", D(100.5), {"4", "100.5", "1"}},
    };
    for (const Case& c : cases) {
        w::Actions a;
        construct(a, "f", "BlurFilter", c.args);
        if (c.member) set_member(a, "f", c.member, c.value);
        for (const char* m : {"blurX", "blurY", "quality"}) trace_member(a, "f", m);
        EXPECT_EQ(run(a), c.want) << c.what;
    }
}

TEST(ScriptFilters, CloneIsACopyAndTheBaseClassClonesToUndefined) {
    w::Actions a;
    construct(a, "f", "BlurFilter", {I(7)});
    a.push(S("g")).push(I(0)).push(S("f")).op("GetVariable").push(S("clone")).op("CallMethod").op("SetVariable");
    set_member(a, "f", "blurX", I(1));
    trace_member(a, "g", "blurX");
    a.push(S("f")).op("GetVariable").push(S("g")).op("GetVariable").op("Equals2").op("Trace");
    construct(a, "b", "BitmapFilter", {});
    a.push(I(0)).push(S("b")).op("GetVariable").push(S("clone")).op("CallMethod").op("Trace");
    EXPECT_EQ(run(a), (Lines{"7", "false", "undefined"}));
}

TEST(ScriptFilters, ColourMatrixReadsBackAsANewArray) {
    struct Case {
        const char* what;
        std::vector<w::PushValue> args;
        std::string want;
    };
    const std::string nan20 = "NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN";
    const Case cases[] = {
        {"identity by default", {}, "1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0"},
        {"null keeps the identity", {N()}, "1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0"},
        {"a number has no entries", {I(-1)}, nan20},
    };
    for (const Case& c : cases) {
        w::Actions a;
        construct(a, "f", "ColorMatrixFilter", c.args);
        trace_member(a, "f", "matrix");
        EXPECT_EQ(run(a), Lines{c.want}) << c.what;
    }
    // A short array fills the rest with NaN; changing the array read back
    // leaves the filter's own.
    w::Actions a;
    construct(a, "f", "ColorMatrixFilter", {});
    a.push(S("m")).push(D(1.5)).push(I(1)).op("InitArray").op("SetVariable");
    a.push(S("f")).op("GetVariable").push(S("matrix")).push(S("m")).op("GetVariable").op("SetMember");
    a.push(S("m")).push(S("f")).op("GetVariable").push(S("matrix")).op("GetMember").op("SetVariable");
    a.push(S("m")).op("GetVariable").push(I(0)).push(I(9)).op("SetMember");
    trace_member(a, "f", "matrix");
    EXPECT_EQ(run(a), Lines{"1.5," + nan20.substr(4)});
}

TEST(ScriptFilters, ApplyFilterRunsTheMatrixOverTheRectangleAtThePoint) {
    // A 4x2 bitmap of 0xAABBCCFF; the rotating matrix (R=G, G=B, B=A, A=R)
    // over its left half, put at (2, 0): the right half changes, the left
    // keeps its pixels. By hand: stored 0xAA7D88AA, straight (187, 204, 255,
    // 170) after whole-number division, out (204, 255, 170, 187).
    w::Actions a;
    a.push(S("b")).push(D(double(0xAABBCCFFu))).push(B(true)).push(I(2)).push(I(4)).push(I(4));
    a.push(S("flash")).op("GetVariable").push(S("display")).op("GetMember").push(S("BitmapData")).op("NewMethod")
        .op("SetVariable");
    a.push(S("m"));
    for (int v : {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}) a.push(I(v));
    a.push(I(20)).op("InitArray").op("SetVariable");
    construct(a, "f", "ColorMatrixFilter", {});
    a.push(S("f")).op("GetVariable").push(S("matrix")).push(S("m")).op("GetVariable").op("SetMember");
    // b.applyFilter(b, new flash.geom.Rectangle(0, 0, 2, 2), new flash.geom.Point(2, 0), f)
    a.push(S("f")).op("GetVariable");
    a.push(I(0)).push(I(2)).push(I(2)).push(S("flash")).op("GetVariable").push(S("geom")).op("GetMember")
        .push(S("Point")).op("NewMethod");
    a.push(I(2)).push(I(2)).push(I(0)).push(I(0)).push(I(4)).push(S("flash")).op("GetVariable").push(S("geom"))
        .op("GetMember").push(S("Rectangle")).op("NewMethod");
    a.push(S("b")).op("GetVariable");
    a.push(I(4)).push(S("b")).op("GetVariable").push(S("applyFilter")).op("CallMethod").op("Trace");
    for (int x : {0, 3}) {
        a.push(I(1)).push(I(x)).push(I(2)).push(S("b")).op("GetVariable").push(S("getPixel32")).op("CallMethod");
        a.push(I(0)).op("BitURShift").op("Trace");  // as a 32-bit integer: SWF 8's >>> 0 keeps the sign
    }
    // 0xBBCCFFAA: unpremultiplied again on reading, (150, 187, 125) at 187.
    EXPECT_EQ(run(a), (Lines{"0", std::to_string(int32_t(0xAABBCCFFu)), std::to_string(int32_t(0xBBCDFFAAu))}));
}

}  // namespace

namespace {

// b.colorTransform(b.rectangle, new flash.geom.ColorTransform(k...)) on a
// 1x1 bitmap of 0x80406020; traces the pixel before and after (as >>> 0 gives it).
Lines color_transformed(const std::vector<double>& k) {
    w::Actions a;
    a.push(S("b")).push(D(double(0x80406020u))).push(B(true)).push(I(1)).push(I(1)).push(I(4));
    a.push(S("flash")).op("GetVariable").push(S("display")).op("GetMember").push(S("BitmapData")).op("NewMethod")
        .op("SetVariable");
    const auto trace_pixel = [&a] {
        a.push(I(0)).push(I(0)).push(I(2)).push(S("b")).op("GetVariable").push(S("getPixel32")).op("CallMethod");
        a.push(I(0)).op("BitURShift").op("Trace");
    };
    trace_pixel();
    for (auto it = k.rbegin(); it != k.rend(); ++it) a.push(D(*it));
    a.push(I(int32_t(k.size()))).push(S("flash")).op("GetVariable").push(S("geom")).op("GetMember");
    a.push(S("ColorTransform")).op("NewMethod");
    a.push(S("b")).op("GetVariable").push(S("rectangle")).op("GetMember");
    a.push(I(2)).push(S("b")).op("GetVariable").push(S("colorTransform")).op("CallMethod").op("Pop");
    trace_pixel();
    return run(a);
}

TEST(BitmapColorTransform, AlphaMultipliedUpAloneChangesNothing) {
    struct Case {
        const char* what;
        std::vector<double> k;  // multipliers r, g, b, a, then offsets
        bool changes;
    };
    const Case cases[] = {
        {"alpha times 2", {1, 1, 1, 2, 0, 0, 0, 0}, false},
        {"alpha times 1.01", {1, 1, 1, 1.01, 0, 0, 0, 0}, false},
        {"alpha times 2 and red times 2", {2, 1, 1, 2, 0, 0, 0, 0}, true},
        {"alpha times 2 and an alpha offset", {1, 1, 1, 2, 0, 0, 0, 1}, true},
        {"alpha times 0.5", {1, 1, 1, 0.5, 0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        const Lines got = color_transformed(c.k);
        ASSERT_EQ(got.size(), 2u) << c.what;
        EXPECT_EQ(got[0] != got[1], c.changes) << c.what << ": " << got[0] << " -> " << got[1];
    }
}

}  // namespace
