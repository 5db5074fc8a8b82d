#include "swf/player/hit_test.h"

#include <cmath>

namespace swf::player {

namespace {

int crossings(double x0, double y0, double x1, double y1, double px, double py) {
    if ((y0 > py) == (y1 > py)) return 0;
    double t = (py - y0) / (y1 - y0);
    return x0 + t * (x1 - x0) > px ? 1 : 0;
}

bool inside(const format::Rect& r, double x, double y) {
    return x >= r.x_min && x <= r.x_max && y >= r.y_min && y <= r.y_max;
}

}  // namespace

bool shape_contains(const format::Shape& shape, double px, double py) {
    if (!inside(shape.bounds, px, py)) return false;
    int count = 0;
    double x = 0, y = 0;
    uint32_t f0 = 0, f1 = 0;
    for (const auto& r : shape.records) {
        if (r.type == format::ShapeRecord::Type::StyleChange) {
            if (r.new_styles >= 0) f0 = f1 = 0;
            if (r.set_fill0) f0 = r.fill0;
            if (r.set_fill1) f1 = r.fill1;
            if (r.move) {
                x = r.move_x;
                y = r.move_y;
            }
            continue;
        }
        bool counts = (f0 != 0) != (f1 != 0);
        if (r.type == format::ShapeRecord::Type::Line) {
            if (counts) count += crossings(x, y, r.x, r.y, px, py);
        } else if (counts) {
            double lx = x, ly = y;
            for (int i = 1; i <= 8; ++i) {
                double t = i / 8.0, u = 1 - t;
                double qx = u * u * x + 2 * u * t * r.cx + t * t * r.x;
                double qy = u * u * y + 2 * u * t * r.cy + t * t * r.y;
                count += crossings(lx, ly, qx, qy, px, py);
                lx = qx;
                ly = qy;
            }
        }
        x = r.x;
        y = r.y;
    }
    return count % 2 == 1;
}

bool character_contains(const format::Movie& movie, uint16_t id, double x, double y, int depth) {
    if (depth > 16) return false;
    if (auto s = movie.get<format::Shape>(id)) return shape_contains(*s, x, y);
    if (auto m = movie.get<format::MorphShape>(id)) return shape_contains(format::morph_at(*m, 0), x, y);
    if (auto t = movie.get<format::StaticText>(id)) {
        bool ok;
        format::Matrix inv = t->matrix.inverse(ok);
        return ok && inside(t->bounds, inv.a * x + inv.c * y + inv.tx, inv.b * x + inv.d * y + inv.ty);
    }
    if (auto e = movie.get<format::EditText>(id)) return inside(e->bounds, x, y);
    if (auto sp = movie.get<format::Sprite>(id)) {
        if (sp->timeline.frames.empty()) return false;
        for (const auto& tag : sp->timeline.frames[0].tags) {
            auto p = std::get_if<format::PlaceObject>(&tag);
            if (!p || !p->has_character) continue;
            bool ok;
            format::Matrix inv = p->matrix.inverse(ok);
            if (ok && character_contains(movie, p->character_id, inv.a * x + inv.c * y + inv.tx,
                                         inv.b * x + inv.d * y + inv.ty, depth + 1))
                return true;
        }
    }
    return false;
}

}  // namespace swf::player
