// A shape's edges regrouped per style, done once per character: each fill
// style gets the edges that border it, turned so that the style lies on the
// same side of all of them; each line style gets its connected edge runs.
#pragma once

#include <cstdint>
#include <vector>

#include "swf/format/shape.h"
#include "swf/render/geometry.h"

namespace swf::render {

struct Segment {
    Point a, c, b;  // start, control (curves), end; twips
    bool curve = false;
};

struct CompiledShape {
    struct Layer {
        const format::StyleTable* table = nullptr;
        std::vector<std::vector<Segment>> fills;  // index: fill style - 1
        std::vector<Rect> fill_bounds;            // of each fill's segments (control points included)
        struct Line {
            uint32_t style = 0;  // 1-based into table->lines
            std::vector<Segment> segments;
        };
        std::vector<Line> lines;
    };
    std::vector<Layer> layers;
    Rect bounds;       // twips
    bool even_odd = true;
};

CompiledShape compile_shape(const format::Shape& shape);

}  // namespace swf::render
