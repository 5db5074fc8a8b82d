// A morph shape at one ratio: styles and edges blended between start and end.
#include <cmath>

#include "swf/format/shape.h"

namespace swf::format {

namespace {

double mix(double a, double b, double t) { return a + (b - a) * t; }
int32_t mixi(int32_t a, int32_t b, double t) { return static_cast<int32_t>(std::lround(mix(a, b, t))); }
uint8_t mix8(uint8_t a, uint8_t b, double t) { return static_cast<uint8_t>(std::lround(mix(a, b, t))); }

RGBA mix(RGBA a, RGBA b, double t) { return {mix8(a.r, b.r, t), mix8(a.g, b.g, t), mix8(a.b, b.b, t), mix8(a.a, b.a, t)}; }

Matrix mix(const Matrix& a, const Matrix& b, double t) {
    return {mix(a.a, b.a, t), mix(a.b, b.b, t), mix(a.c, b.c, t), mix(a.d, b.d, t), mix(a.tx, b.tx, t),
            mix(a.ty, b.ty, t)};
}

Rect mix(const Rect& a, const Rect& b, double t) {
    return {mixi(a.x_min, b.x_min, t), mixi(a.x_max, b.x_max, t), mixi(a.y_min, b.y_min, t),
            mixi(a.y_max, b.y_max, t)};
}

FillStyle mix(const FillStyle& a, const FillStyle& b, double t) {
    FillStyle f = a;
    f.color = mix(a.color, b.color, t);
    f.matrix = mix(a.matrix, b.matrix, t);
    size_t n = std::min(a.gradient.records.size(), b.gradient.records.size());
    f.gradient.records.resize(n);
    for (size_t i = 0; i < n; ++i) {
        f.gradient.records[i].ratio = mix8(a.gradient.records[i].ratio, b.gradient.records[i].ratio, t);
        f.gradient.records[i].color = mix(a.gradient.records[i].color, b.gradient.records[i].color, t);
    }
    f.gradient.focal_point = mix(a.gradient.focal_point, b.gradient.focal_point, t);
    return f;
}

bool is_edge(const ShapeRecord& r) { return r.type != ShapeRecord::Type::StyleChange; }

}  // namespace

Shape morph_at(const MorphShape& m, uint16_t ratio) {
    double t = ratio / 65535.0;
    Shape s;
    s.id = m.id;
    s.version = 4;
    s.bounds = mix(m.start_bounds, m.end_bounds, t);
    s.edge_bounds = mix(m.start_edge_bounds, m.end_edge_bounds, t);
    s.uses_non_scaling_strokes = m.uses_non_scaling_strokes;
    s.uses_scaling_strokes = m.uses_scaling_strokes;
    s.styles.emplace_back();
    for (const auto& f : m.fills) s.styles[0].fills.push_back(mix(f.start, f.end, t));
    for (const auto& l : m.lines) {
        LineStyle ls = l.start;
        ls.width = static_cast<uint16_t>(std::lround(mix(l.start.width, l.end.width, t)));
        ls.color = mix(l.start.color, l.end.color, t);
        if (ls.has_fill) ls.fill = mix(l.start.fill, l.end.fill, t);
        s.styles[0].lines.push_back(ls);
    }

    // Walk both lists: every start edge takes the next end edge; a start
    // move takes the next end move (end style changes carry only moves).
    size_t j = 0;
    const auto& E = m.end_records;
    int32_t sx = 0, sy = 0;  // start pen
    int32_t ex = 0, ey = 0;  // end pen
    for (const ShapeRecord& a : m.start_records) {
        if (!is_edge(a)) {
            ShapeRecord out = a;
            out.new_styles = -1;
            if (a.move) {
                sx = a.move_x;
                sy = a.move_y;
                while (j < E.size() && !is_edge(E[j]) && !E[j].move) ++j;
                if (j < E.size() && !is_edge(E[j])) {
                    ex = E[j].move_x;
                    ey = E[j].move_y;
                    ++j;
                }
                out.move_x = mixi(sx, ex, t);
                out.move_y = mixi(sy, ey, t);
            }
            s.records.push_back(out);
            continue;
        }
        // Moves in the end list between edges move the end pen only.
        while (j < E.size() && !is_edge(E[j])) {
            if (E[j].move) {
                ex = E[j].move_x;
                ey = E[j].move_y;
            }
            ++j;
        }
        ShapeRecord b;
        if (j < E.size()) {
            b = E[j++];
        } else {
            b.type = a.type;  // end list too short: the edge stays put
            b.cx = ex;
            b.cy = ey;
            b.x = ex;
            b.y = ey;
        }
        auto control = [](const ShapeRecord& r, int32_t px, int32_t py, double& cx, double& cy) {
            if (r.type == ShapeRecord::Type::Curve) {
                cx = r.cx;
                cy = r.cy;
            } else {
                cx = (px + r.x) / 2.0;
                cy = (py + r.y) / 2.0;
            }
        };
        ShapeRecord out;
        out.x = mixi(a.x, b.x, t);
        out.y = mixi(a.y, b.y, t);
        if (a.type == ShapeRecord::Type::Line && b.type == ShapeRecord::Type::Line) {
            out.type = ShapeRecord::Type::Line;
        } else {
            out.type = ShapeRecord::Type::Curve;
            double acx, acy, bcx, bcy;
            control(a, sx, sy, acx, acy);
            control(b, ex, ey, bcx, bcy);
            out.cx = static_cast<int32_t>(std::lround(mix(acx, bcx, t)));
            out.cy = static_cast<int32_t>(std::lround(mix(acy, bcy, t)));
        }
        sx = a.x;
        sy = a.y;
        ex = b.x;
        ey = b.y;
        s.records.push_back(out);
    }
    return s;
}

}  // namespace swf::format
