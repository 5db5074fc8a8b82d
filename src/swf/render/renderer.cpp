#include "swf/render/renderer.h"

#include <algorithm>

namespace swf::render {

struct Renderer::Impl {};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

void Renderer::clear_cache() {}

void Renderer::draw(const player::DisplayNode& root, const Target& target, const format::Matrix& stage_to_pixels,
                    Quality quality, format::RGBA background) {
    if (!target.pixels || target.width <= 0 || target.height <= 0) return;
    const uint32_t bg = 0xFF000000u | (uint32_t(background.r) << 16) | (uint32_t(background.g) << 8) | background.b;
    for (int y = 0; y < target.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(target.pixels) +
                                                    size_t(y) * size_t(target.stride_bytes));
        std::fill(row, row + target.width, bg);
    }
}

void draw(const player::DisplayNode& root, const Target& target, const format::Matrix& stage_to_pixels,
          Quality quality, format::RGBA background) {
    Renderer r;
    r.draw(root, target, stage_to_pixels, quality, background);
}

}  // namespace swf::render
