// The one matrix type: products apply the inner matrix first, inverses undo
// them, and singular or not-finite matrices have no inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "swf/format/types.h"

namespace {

using swf::format::Matrix;
using swf::format::Point;

void expect_near(Point p, Point want, const char* what) {
    EXPECT_NEAR(p.x, want.x, 1e-9) << what;
    EXPECT_NEAR(p.y, want.y, 1e-9) << what;
}

TEST(Matrix, ProductAppliesTheInnerFirst) {
    const Matrix scale{2, 0, 0, 3, 0, 0}, move{1, 0, 0, 1, 10, 20}, turn{0, 1, -1, 0, 0, 0};
    struct Case {
        const char* what;
        Matrix outer, inner;
        Point in, want;
    };
    const Case cases[] = {
        {"scale after move", scale, move, {1, 1}, {22, 63}},
        {"move after scale", move, scale, {1, 1}, {12, 23}},
        {"turn after scale", turn, scale, {1, 0}, {0, 2}},
        {"identity", Matrix{}, move, {0, 0}, {10, 20}},
    };
    for (const auto& c : cases) {
        expect_near((c.outer * c.inner).apply(c.in), c.want, c.what);
        expect_near((c.outer * c.inner).apply(c.in), c.outer.apply(c.inner.apply(c.in)), c.what);
    }
}

TEST(Matrix, InversesUndoAndSingularOnesAreRefused) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        const char* what;
        Matrix m;
        bool invertible;
    };
    const Case cases[] = {
        {"scale and move", {2, 0, 0, 4, 100, -50}, true},
        {"skewed", {1, 0.5, 0.25, 1, 3, 7}, true},
        {"flat", {1, 2, 2, 4, 0, 0}, false},
        {"zero", {0, 0, 0, 0, 5, 5}, false},
        {"tiny", {1e-7, 0, 0, 1e-7, 0, 0}, false},
        {"infinite scale", {inf, 0, 0, 1, 0, 0}, false},
        {"NaN", {nan, 0, 0, 1, 0, 0}, false},
    };
    for (const auto& c : cases) {
        bool ok = true;
        const Matrix inv = c.m.inverse(ok);
        EXPECT_EQ(ok, c.invertible) << c.what;
        if (ok) {
            expect_near((inv * c.m).apply({3, -2}), {3, -2}, c.what);
            expect_near(c.m.inverse().apply(c.m.apply({3, -2})), {3, -2}, c.what);
        } else {
            EXPECT_EQ(inv, Matrix{}) << c.what;                           // the identity, with ok false
            EXPECT_EQ(c.m.inverse(), (Matrix{0, 0, 0, 0, 0, 0})) << c.what;  // or everything to the origin
        }
    }
}

}  // namespace
