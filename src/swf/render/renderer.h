// Draws a display-tree snapshot into a caller-owned premultiplied BGRA buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/format/types.h"
#include "swf/display/display_list.h"
#include "swf/quality.h"
#include "swf/render_api.h"

namespace swf::render {

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Fills the target with the background (opaque), then draws
    // the tree. stage_to_pixels maps the root's twips to target pixels (for
    // ExactFit: scale(width / stage width, height / stage height) after moving
    // the stage's top-left corner to the origin). Keeps per-character caches
    // between calls; the characters must outlive the Renderer or clear_cache()
    // must be called before they go.
    void draw(const display::DisplayNode& root, const Target& target, const format::Matrix& stage_to_pixels,
              Quality quality, format::RGBA background);

    // Brings a target that holds the picture of the previous draw_changes()
    // up to date: draws only where the tree differs from the one drawn then,
    // each pixel exactly as draw() would, and returns the rectangles drawn
    // (none when nothing changed: no pixel is written). Draws everything on
    // the first call, after a draw() into the same target or clear_cache(),
    // and when the target, matrix, quality or background differ from last time.
    std::vector<PixelRect> draw_changes(const display::DisplayNode& root, const Target& target,
                                        const format::Matrix& stage_to_pixels, Quality quality,
                                        format::RGBA background);

    void clear_cache();

    // Threads beside the caller's that may draw bands of a frame: at most
    // `helpers` of them, used only for frames estimated (by the last one
    // drawn) to take more than half the frame time on one thread, so
    // that a frame one core draws in time costs one core and no more.
    // `always`: on every frame of more than one band (to test that the
    // pictures do not change, and for benchmarks). The default is from the
    // machine's cores, at most 3 helpers.
    void set_helpers(int helpers, bool always = false);
    // How long a frame stays on screen (default 1/30 s).
    void set_frame_time(double ms) { frame_ms_ = ms > 0 ? ms : frame_ms_; }

private:
    struct Impl;
    struct Crew;
    struct Piece {
        PixelRect area;
        uint32_t* into;               // the target when null
        const uint32_t* from = nullptr;  // a picture of the target's size to start from
    };
    void draw_pieces(const display::DisplayNode& root, const std::vector<Piece>& pieces, const Target& target,
                     const format::Matrix& stage_to_pixels, Quality quality, format::RGBA background);
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Crew> crew_;
    int helpers_ = 0;
    bool always_help_ = false;
    double ns_per_pixel_ = 0;  // the last frame's drawing work per pixel drawn
    double frame_ms_ = 1000.0 / 30;
};

}  // namespace swf::render
