// The snapshot of what to draw: a tree of nodes in depth order that the
// renderer walks. Built by Player::display() after each frame; nodes point
// into the movie's immutable characters, which outlive the snapshot as long
// as the Player does (those of a movie loaded into a clip until the next
// frame).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "swf/format/movie.h"

namespace swf::display {

// The box an edit text field draws under and around its text.
struct FieldFrame {
    bool background = false, border = false;
    uint32_t background_color = 0xffffff, border_color = 0;  // 0xRRGGBB
    // The caret of the focused input field: a pixel wide, left at caret_x,
    // from caret_top down caret_height (the field's twips, scrolling applied).
    // The focused field's selection: a box a line, its colours inverted.
    std::vector<format::Rect> selection;
    bool caret = false;
    double caret_x = 0, caret_top = 0, caret_height = 0;
    uint32_t caret_color = 0;
    format::TextRendering rendering;  // how the field's glyphs are drawn
    bool operator==(const FieldFrame&) const = default;
};

// A rectangle in a clip's own twips (its scrollRect, its scale9Grid).
struct LocalRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LocalRect&) const = default;
};

// A field added here that changes what is drawn must also be compared by
// the renderer's change tracking (Renderer::Impl::Seen and same_node in
// src/swf/render/renderer.cpp), or drawing only what changed misses it.
struct DisplayNode {
    enum class Kind : uint8_t { Root, Shape, Morph, Text, EditText, Sprite, Button, Bitmap };
    Kind kind = Kind::Root;
    uint16_t character_id = 0;
    uint16_t depth = 0;
    // Unique while the object lives (stable across snapshots), for caches and masks.
    uint64_t instance = 0;

    // The one of these that matches kind (others null).
    const format::Shape* shape = nullptr;
    const format::MorphShape* morph = nullptr;
    const format::StaticText* text = nullptr;
    const format::EditText* edit_text = nullptr;

    uint16_t ratio = 0;  // Morph: 0 = start shape, 65535 = end shape

    // Local to the parent (not accumulated): the renderer concatenates.
    format::Matrix matrix;
    format::ColorTransform cxform;

    // > 0: this node is a mask for its following siblings with depth in
    // (depth, clip_depth]; it is not drawn itself.
    uint16_t clip_depth = 0;
    format::BlendMode blend_mode = format::BlendMode::Normal;
    bool visible = true;
    const std::vector<format::Filter>* filters = nullptr;  // may be null

    // A script mask (MovieClip.setMask): this node is drawn only where the
    // node with instance == mask covers (that node drawn with its own
    // accumulated matrix). 0: none. is_mask: this node serves as such a mask
    // and is not drawn itself.
    uint64_t mask = 0;
    bool is_mask = false;

    // Sprite: what of its content shows (MovieClip.scrollRect): the content
    // moved by (-x, -y), cut to (0, 0) .. (width, height).
    std::optional<LocalRect> scroll_rect;
    // Sprite: its 9-slice grid (DefineScalingGrid, scale9Grid). Scaled, the
    // shapes directly inside keep the corners outside the grid at their
    // own size; the edges stretch one way, the middle both.
    std::optional<LocalRect> scale9_grid;
    // Drawn as a bitmap of its own (cacheAsBitmap; filters imply it), placed
    // on whole device pixels.
    bool cache_as_bitmap = false;
    // 0xRRGGBB filled over its bounds below its content (opaqueBackground); -1 none.
    int32_t opaque_background = -1;

    // Root, Sprite: what the clip's drawing methods drew, below its children.
    // Bitmap: its rectangle filled with the pixels it shows.
    std::shared_ptr<const format::Shape> drawing;

    // EditText: the laid-out text (runs in the field's coordinates; a run with
    // a null font is drawn with a device font).
    std::vector<format::TextRun> runs;
    FieldFrame field_frame;

    // Sprite, Button (its current state's records), Root: children in
    // ascending depth.
    std::vector<DisplayNode> children;
};

}  // namespace swf::display
