// The pixels the renderer draws into (src/swf/render/renderer.h draws a
// display list there), as the player and its callers hand them over.
#pragma once

#include <cstdint>

namespace swf::render {

// A caller-owned 32-bit premultiplied BGRA buffer.
struct Target {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride_bytes = 0;
};

// Pixels [x0, x1) x [y0, y1) of a target.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const PixelRect&) const = default;
};

}  // namespace swf::render
