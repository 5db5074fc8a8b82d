#include "swf/render/compiled_shape.h"

#include <algorithm>

namespace swf::render {

namespace {

// The area the shape's edges can touch: its declared bounds joined with the
// edges themselves, widened by the widest stroke. Declared bounds alone are
// not enough: glyph outlines carry none, and damaged files may lie.
Rect drawn_bounds(const format::Shape& shape, const CompiledShape& compiled) {
    Rect r{double(shape.bounds.x_min), double(shape.bounds.y_min), double(shape.bounds.x_max),
           double(shape.bounds.y_max)};
    bool any = !r.empty();
    auto include = [&](Point p) {
        if (!any) {
            r = {p.x, p.y, p.x, p.y};
            any = true;
            return;
        }
        r.x0 = std::min(r.x0, p.x);
        r.y0 = std::min(r.y0, p.y);
        r.x1 = std::max(r.x1, p.x);
        r.y1 = std::max(r.y1, p.y);
    };
    double widest_stroke = 0;
    for (const CompiledShape::Layer& layer : compiled.layers) {
        for (const auto& fill : layer.fills)
            for (const Segment& s : fill) include(s.a), include(s.c), include(s.b);
        for (const auto& line : layer.lines) {
            if (layer.table && line.style >= 1 && line.style <= layer.table->lines.size())
                widest_stroke = std::max(widest_stroke, double(layer.table->lines[line.style - 1].width));
            for (const Segment& s : line.segments) include(s.a), include(s.c), include(s.b);
        }
    }
    // Miter joins may reach a few widths past the edge.
    const double reach = widest_stroke * 2;
    return {r.x0 - reach, r.y0 - reach, r.x1 + reach, r.y1 + reach};
}

}  // namespace

CompiledShape compile_shape(const format::Shape& shape) {
    CompiledShape out;
    // Without the winding flag Flash fills each style by the even-odd rule.
    out.even_odd = !shape.uses_fill_winding_rule;
    auto start_layer = [&](size_t table_index) {
        CompiledShape::Layer layer;
        if (table_index < shape.styles.size()) {
            layer.table = &shape.styles[table_index];
            layer.fills.resize(layer.table->fills.size());
        }
        out.layers.push_back(std::move(layer));
    };
    start_layer(0);
    Point pen{0, 0};
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    int open_line = -1;  // index into the layer's lines of the run being extended
    for (const format::ShapeRecord& rec : shape.records) {
        CompiledShape::Layer& layer = out.layers.back();
        if (rec.type == format::ShapeRecord::Type::StyleChange) {
            if (rec.new_styles >= 0) {
                start_layer(size_t(rec.new_styles));
                fill0 = fill1 = line = 0;
                open_line = -1;
            }
            if (rec.move) {
                pen = {double(rec.move_x), double(rec.move_y)};
                open_line = -1;
            }
            if (rec.set_fill0) fill0 = rec.fill0;
            if (rec.set_fill1) fill1 = rec.fill1;
            if (rec.set_line) {
                line = rec.line;
                open_line = -1;
            }
            continue;
        }
        Segment s;
        s.a = pen;
        s.b = {double(rec.x), double(rec.y)};
        s.curve = rec.type == format::ShapeRecord::Type::Curve;
        s.c = s.curve ? Point{double(rec.cx), double(rec.cy)} : s.b;
        pen = s.b;
        const size_t nfills = layer.fills.size();
        if (fill1 >= 1 && fill1 <= nfills) layer.fills[fill1 - 1].push_back(s);
        if (fill0 >= 1 && fill0 <= nfills) layer.fills[fill0 - 1].push_back({s.b, s.c, s.a, s.curve});
        if (line >= 1 && layer.table && line <= layer.table->lines.size()) {
            if (open_line < 0) {
                layer.lines.push_back({line, {}});
                open_line = int(layer.lines.size()) - 1;
            }
            layer.lines[size_t(open_line)].segments.push_back(s);
        }
    }
    out.bounds = drawn_bounds(shape, out);
    for (CompiledShape::Layer& layer : out.layers) {
        layer.fill_bounds.assign(layer.fills.size(), Rect{});
        for (size_t i = 0; i < layer.fills.size(); ++i) {
            if (layer.fills[i].empty()) continue;
            Rect& r = layer.fill_bounds[i];
            r = {layer.fills[i][0].a.x, layer.fills[i][0].a.y, layer.fills[i][0].a.x, layer.fills[i][0].a.y};
            for (const Segment& s : layer.fills[i])
                for (Point p : {s.a, s.c, s.b}) {
                    r.x0 = std::min(r.x0, p.x);
                    r.y0 = std::min(r.y0, p.y);
                    r.x1 = std::max(r.x1, p.x);
                    r.y1 = std::max(r.y1, p.y);
                }
        }
    }
    return out;
}

}  // namespace swf::render
