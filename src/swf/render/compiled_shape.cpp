#include "swf/render/compiled_shape.h"

namespace swf::render {

CompiledShape compile_shape(const format::Shape& shape) {
    CompiledShape out;
    out.bounds = {double(shape.bounds.x_min), double(shape.bounds.y_min), double(shape.bounds.x_max),
                  double(shape.bounds.y_max)};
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
    return out;
}

}  // namespace swf::render
