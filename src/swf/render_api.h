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

}  // namespace swf::render
