// Plain 2-D geometry for the renderer: points and affine transforms in double.
#pragma once

#include <cmath>

#include "swf/format/types.h"

namespace swf::render {

struct Point {
    double x = 0;
    double y = 0;
};

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
inline double length(Point a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// The SWF MATRIX (x' = a*x + c*y + tx, y' = b*x + d*y + ty) with the
// operations the renderer needs.
struct Transform : format::Matrix {
    Transform() = default;
    Transform(const format::Matrix& m) : format::Matrix(m) {}
    Transform(double a_, double b_, double c_, double d_, double tx_, double ty_) {
        a = a_, b = b_, c = c_, d = d_, tx = tx_, ty = ty_;
    }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    double determinant() const { return a * d - b * c; }

    // Inverse; a singular transform yields a transform that maps everything to
    // the origin, so callers never divide by zero.
    Transform inverse() const {
        double det = determinant();
        if (!std::isfinite(det) || std::fabs(det) < 1e-12) return {0, 0, 0, 0, 0, 0};
        double inv = 1.0 / det;
        Transform r(d * inv, -b * inv, -c * inv, a * inv, 0, 0);
        r.tx = -(r.a * tx + r.c * ty);
        r.ty = -(r.b * tx + r.d * ty);
        return r;
    }
};

// (outer * inner).apply(p) == outer.apply(inner.apply(p))
inline Transform operator*(const Transform& o, const Transform& i) {
    return Transform(static_cast<const format::Matrix&>(o) * static_cast<const format::Matrix&>(i));
}

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x1 > x0 && y1 > y0); }
};

}  // namespace swf::render
