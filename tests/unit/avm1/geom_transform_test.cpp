// flash.geom.Transform on clips: what it reads (pixels, fractions, fixed
// point, concatenated up the parents), what it takes when set, and
// MovieClip.transform in each version.
#include <gtest/gtest.h>

#include "engine.h"
#include "swf/player.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

void trace_path(w::Actions& a, const std::string& dotted) { path(a, dotted).op("Trace"); }

// obj.member = value (value built by `value`)
template <class F>
void set(w::Actions& a, const std::string& obj, const std::string& member, F value) {
    path(a, obj).push(S(member));
    value(a);
    a.op("SetMember");
}

// _root.createEmptyMovieClip(name, depth) inside parent
void create(w::Actions& a, const std::string& parent, const std::string& name, int depth) {
    a.push({I(depth), S(name), I(2)});
    path(a, parent).push(S("createEmptyMovieClip")).op("CallMethod").op("Pop");
}

// new flash.geom.<cls>(args...)
void make(w::Actions& a, const std::string& cls, std::vector<w::PushValue> args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(*it);
    a.push(I(static_cast<int32_t>(args.size())));
    path(a, "flash.geom").push(S(cls)).op("NewMethod");
}

TEST(GeomTransform, ReadsTheClipsOwnAndConcatenatedTransforms) {
    // outer at (10, 20) scaled 200%, red offset 64; inner at (5, 0) with half green.
    w::Actions a;
    create(a, "_root", "outer", 1);
    create(a, "outer", "inner", 1);
    set(a, "outer", "_x", [](w::Actions& b) { b.push(I(10)); });
    set(a, "outer", "_y", [](w::Actions& b) { b.push(I(20)); });
    set(a, "outer", "_xscale", [](w::Actions& b) { b.push(I(200)); });
    set(a, "outer.transform", "colorTransform",
        [](w::Actions& b) { make(b, "ColorTransform", {I(1), I(1), I(1), I(1), I(64), I(0), I(0), I(0)}); });
    set(a, "outer.inner", "_x", [](w::Actions& b) { b.push(I(5)); });
    set(a, "outer.inner.transform", "colorTransform",
        [](w::Actions& b) { make(b, "ColorTransform", {D(1), D(0.5), D(1), D(1), I(0), I(10), I(0), I(0)}); });
    trace_path(a, "outer.inner.transform.matrix");
    trace_path(a, "outer.inner.transform.concatenatedMatrix");
    trace_path(a, "outer.inner.transform.colorTransform");
    trace_path(a, "outer.inner.transform.concatenatedColorTransform");
    auto p = one_frame_player(a, 8);
    EXPECT_EQ(p->take_trace_output(),
              (Lines{"(a=1, b=0, c=0, d=1, tx=5, ty=0)", "(a=2, b=0, c=0, d=1, tx=20, ty=20)",
                     "(redMultiplier=1, greenMultiplier=0.5, blueMultiplier=1, alphaMultiplier=1, redOffset=0, "
                     "greenOffset=10, blueOffset=0, alphaOffset=0)",
                     "(redMultiplier=1, greenMultiplier=0.5, blueMultiplier=1, alphaMultiplier=1, redOffset=64, "
                     "greenOffset=10, blueOffset=0, alphaOffset=0)"}));
}

TEST(GeomTransform, SetMatrixIsKeptInFixedPointAndWholeTwips) {
    // A rotation's sine and cosine read back as 16.16 numbers (no 6e-17 for
    // cos 90); a matrix set takes 16.16 scales and whole twips.
    w::Actions a;
    create(a, "_root", "mc", 1);
    set(a, "mc", "_rotation", [](w::Actions& b) { b.push(I(90)); });
    trace_path(a, "mc.transform.matrix");
    set(a, "mc.transform", "matrix",
        [](w::Actions& b) { make(b, "Matrix", {D(1.00001), I(0), I(0), D(0.5), D(3.333), D(-0.01)}); });
    trace_path(a, "mc.transform.matrix");
    trace_path(a, "mc._x");
    auto p = one_frame_player(a, 8);
    EXPECT_EQ(p->take_trace_output(), (Lines{"(a=0, b=1, c=-1, d=0, tx=0, ty=0)",
                                             "(a=1.00001525878906, b=0, c=0, d=0.5, tx=3.35, ty=0)", "3.35"}));
}

TEST(GeomTransform, OnlyMatricesColorTransformsAndTransformsAreTaken) {
    // t.matrix = {}, t.colorTransform = {}, mc.transform = {} leave the clip;
    // mc.transform = other.transform copies other's matrix and colours.
    w::Actions a;
    create(a, "_root", "mc", 1);
    create(a, "_root", "other", 2);
    set(a, "mc", "_x", [](w::Actions& b) { b.push(I(7)); });
    set(a, "other", "_y", [](w::Actions& b) { b.push(I(9)); });
    a.push(S("t"));
    path(a, "mc.transform").op("SetVariable");
    set(a, "t", "matrix", [](w::Actions& b) { b.push(I(0)).op("InitObject"); });
    set(a, "t", "colorTransform", [](w::Actions& b) { b.push(I(0)).op("InitObject"); });
    set(a, "mc", "transform", [](w::Actions& b) { b.push(I(0)).op("InitObject"); });
    trace_path(a, "t.matrix");
    set(a, "mc", "transform", [](w::Actions& b) { path(b, "other.transform"); });
    trace_path(a, "t.matrix");
    // Each read is a new object.
    path(path(a, "mc.transform"), "mc.transform").op("Equals2").op("Trace");
    path(path(a, "t.matrix"), "t.matrix").op("Equals2").op("Trace");
    // new Transform() without a clip is no object.
    make(a, "Transform", {});
    a.op("TypeOf").op("Trace");
    auto p = one_frame_player(a, 8);
    EXPECT_EQ(p->take_trace_output(), (Lines{"(a=1, b=0, c=0, d=1, tx=7, ty=0)", "(a=1, b=0, c=0, d=1, tx=0, ty=9)",
                                             "false", "false", "undefined"}));
}

TEST(GeomTransform, MovieClipTransformIsOwnInEveryVersionButSeenFrom8) {
    // MovieClip.prototype.transform: its value, hasOwnProperty, and a set value.
    for (int version : {5, 6, 7, 8}) {
        w::Actions a;
        create(a, "_root", "mc", 1);
        path(a, "mc.transform").op("TypeOf").op("Trace");
        path(a, "MovieClip.prototype").push(S("has")).push({I(5), I(101), I(2), S("ASnative")}).op("CallFunction").op("SetMember");
        path(a, "MovieClip.prototype.transform").op("TypeOf").op("Trace");
        path(a.push({S("transform"), I(1)}), "MovieClip.prototype").push(S("has")).op("CallMethod").op("Trace");
        set(a, "MovieClip.prototype", "transform", [](w::Actions& b) { b.push(I(8)); });
        trace_path(a, "MovieClip.prototype.transform");
        auto p = one_frame_player(a, version);
        // On the prototype, which is no clip, the getter has nothing to stand
        // for; where the version hides the property, a set makes it a value.
        EXPECT_EQ(p->take_trace_output(), (Lines{version >= 8 ? "object" : "undefined", "undefined", "true",
                                                 version >= 8 ? "undefined" : "8"}))
            << "SWF " << version;
    }
}

}  // namespace
