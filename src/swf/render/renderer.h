// Draws a display-tree snapshot into a caller-owned premultiplied BGRA buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "swf/format/types.h"
#include "swf/player/display.h"
#include "swf/quality.h"

namespace swf::render {

// 32-bit premultiplied BGRA pixels (bytes B, G, R, A), rows top to bottom.
struct Target {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride_bytes = 0;  // >= width * 4
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Fills the target with background_rgb (0x00RRGGBB, opaque), then draws
    // the tree. stage_to_pixels maps the root's twips to target pixels (for
    // ExactFit: scale(width / stage width, height / stage height) after moving
    // the stage's top-left corner to the origin). Keeps per-character caches
    // between calls; the characters must outlive the Renderer or clear_cache()
    // must be called before they go.
    void draw(const player::DisplayNode& root, const Target& target, const format::Matrix& stage_to_pixels,
              Quality quality, uint32_t background_rgb);

    void clear_cache();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One-shot form without caches kept between calls.
void draw(const player::DisplayNode& root, const Target& target, const format::Matrix& stage_to_pixels,
          Quality quality, uint32_t background_rgb);

}  // namespace swf::render
