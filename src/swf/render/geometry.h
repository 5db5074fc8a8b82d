// Plain 2-D geometry for the renderer: points and affine transforms in double.
#pragma once

#include <cmath>

#include "swf/format/types.h"

namespace swf::render {

// The one point and matrix types are format's (swf/format/types.h).
using format::Point;
// The renderer's name for the one matrix type (x' = a*x + c*y + tx,
// y' = b*x + d*y + ty): apply, determinant, inverse and * are format::Matrix's.
using Transform = format::Matrix;

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x1 > x0 && y1 > y0); }
};

}  // namespace swf::render
