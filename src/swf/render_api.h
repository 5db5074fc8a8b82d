// The renderer's entry point as the player calls it. Implemented in
// src/swf/render/; the player calls it once src/swf/render/renderer.h exists.
#pragma once

#include <cstdint>

#include "swf/format/types.h"
#include "swf/player/display.h"
#include "swf/quality.h"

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

// Fills the whole target with background (opaque), then draws the tree.
// stage_to_pixels maps stage twips to target pixels (ExactFit: scale
// width/stage_width_twips and height/stage_height_twips, then shift by the
// stage's x_min/y_min). Node matrices are concatenated down the tree onto it.
void draw(const player::DisplayNode& root, const Target& target, const format::Matrix& stage_to_pixels,
          Quality quality, format::RGBA background);

}  // namespace swf::render
