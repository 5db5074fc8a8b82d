// A small target to draw display trees into, and the shapes and nodes the
// render tests build, in pixels at 20 twips a pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/format/shape.h"
#include "swf/display/display_list.h"
#include "swf/render/renderer.h"
#include "shape_records.h"

namespace swf::render::test_shapes {

struct Canvas {
    int w, h;
    std::vector<uint32_t> px;
    Canvas(int w_, int h_) : w(w_), h(h_), px(size_t(w_ * h_), 0) {}
    uint32_t at(int x, int y) const { return px[size_t(y * w + x)]; }
    int r(int x, int y) const { return int((at(x, y) >> 16) & 255); }
    int g(int x, int y) const { return int((at(x, y) >> 8) & 255); }
    int b(int x, int y) const { return int(at(x, y) & 255); }
};

// A rectangle in pixels, wound clockwise, with fill1 = `fill`.
inline void add_rect(format::Shape& s, double x0, double y0, double x1, double y1, uint32_t fill, uint32_t line = 0) {
    s.records.push_back(style(0, fill, line, x0, y0));
    s.records.push_back(line_to(x1, y0));
    s.records.push_back(line_to(x1, y1));
    s.records.push_back(line_to(x0, y1));
    s.records.push_back(line_to(x0, y0));
}

inline std::shared_ptr<format::Shape> make_shape(std::vector<format::FillStyle> fills) {
    auto s = std::make_shared<format::Shape>();
    s->styles.emplace_back();
    s->styles[0].fills = std::move(fills);
    s->bounds = {-100000, 100000, -100000, 100000};
    return s;
}

// A rectangle shape (pixels) with its bounds as a file declares them, and
// a dark blue outline `line_width` pixels wide when that is given.
inline std::shared_ptr<format::Shape> rect_shape(double x0, double y0, double x1, double y1, format::FillStyle fill,
                                                 double line_width = 0) {
    auto s = make_shape({fill});
    if (line_width > 0) {
        format::LineStyle ls;
        ls.width = uint16_t(line_width * kTw);
        ls.color = {0, 0, 90, 255};
        s->styles[0].lines.push_back(ls);
    }
    add_rect(*s, x0, y0, x1, y1, 1, line_width > 0 ? 1 : 0);
    s->bounds = {int32_t(x0 * kTw), int32_t(x1 * kTw), int32_t(y0 * kTw), int32_t(y1 * kTw)};
    return s;
}

inline display::DisplayNode shape_node(const format::Shape& s, uint16_t depth) {
    display::DisplayNode n;
    n.kind = display::DisplayNode::Kind::Shape;
    n.shape = &s;
    n.depth = depth;
    return n;
}

// A shape node at `depth` (its instance number too), moved by (tx, ty) pixels.
inline display::DisplayNode placed(const format::Shape& s, uint16_t depth, double tx, double ty) {
    display::DisplayNode n = shape_node(s, depth);
    n.instance = depth;
    n.matrix.tx = tx * kTw;
    n.matrix.ty = ty * kTw;
    return n;
}

inline Canvas render(const display::DisplayNode& root, int w, int h, Quality q = Quality::High,
                     format::RGBA bg = {255, 255, 255, 255}) {
    Canvas c(w, h);
    format::Matrix m;
    m.a = m.d = 1 / kTw;
    Renderer r;
    r.draw(root, {c.px.data(), w, h, w * 4}, m, q, bg);
    return c;
}

inline display::DisplayNode root_of(std::vector<display::DisplayNode> children) {
    display::DisplayNode root;
    root.children = std::move(children);
    return root;
}

}  // namespace swf::render::test_shapes
