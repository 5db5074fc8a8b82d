// Shapes and morph shapes, kept close to the SWF records: the renderer does
// the two-sided fill resolution itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/format/bitmap.h"
#include "swf/format/codes.h"
#include "swf/format/types.h"

namespace swf::format {

struct GradientRecord {
    uint8_t ratio = 0;  // 0..255 along the gradient square
    RGBA color;
    bool operator==(const GradientRecord&) const = default;
};

struct Gradient {
    enum class Spread : uint8_t { Pad = 0, Reflect = 1, Repeat = 2 };
    enum class Interpolation : uint8_t { RGB = 0, LinearRGB = 1 };
    Spread spread = Spread::Pad;
    Interpolation interpolation = Interpolation::RGB;
    std::vector<GradientRecord> records;  // 1..15 (DefineShape4 allows more; kept as read)
    double focal_point = 0;               // FocalGradient only, -1..1
};

struct FillStyle {
    enum class Type : uint8_t {
        Solid = fill::Solid,
        LinearGradient = fill::LinearGradient,
        RadialGradient = fill::RadialGradient,
        FocalGradient = fill::FocalGradient,
        RepeatingBitmap = fill::RepeatingBitmap,
        ClippedBitmap = fill::ClippedBitmap,
        NonSmoothedRepeatingBitmap = fill::NonSmoothedRepeatingBitmap,
        NonSmoothedClippedBitmap = fill::NonSmoothedClippedBitmap,
    };
    Type type = Type::Solid;
    RGBA color;       // Solid
    Matrix matrix;    // gradients: maps the -16384..16384 twip square; bitmaps: bitmap pixels to shape twips
    Gradient gradient;
    uint16_t bitmap_id = 0;
    // Resolved at parse time; null when the id names no bitmap (Flash then
    // draws nothing for the fill... or a solid: the renderer decides).
    std::shared_ptr<const Bitmap> bitmap;
    bool bitmap_repeat = false;
    bool bitmap_smooth = false;

    bool is_gradient() const {
        return type == Type::LinearGradient || type == Type::RadialGradient || type == Type::FocalGradient;
    }
    bool is_bitmap() const { return static_cast<uint8_t>(type) >= fill::RepeatingBitmap; }
};

struct LineStyle {
    enum class Cap : uint8_t { Round = line::RoundCap, None = line::NoCap, Square = line::SquareCap };
    enum class Join : uint8_t { Round = line::RoundJoin, Bevel = line::BevelJoin, Miter = line::MiterJoin };
    uint16_t width = 0;  // twips
    RGBA color;          // used when !has_fill
    // LINESTYLE2 (DefineShape4); defaults are what LINESTYLE 1 means.
    Cap start_cap = Cap::Round;
    Cap end_cap = Cap::Round;
    Join join = Join::Round;
    double miter_limit = 3;  // 8.8 factor, Miter only
    bool no_hscale = false;
    bool no_vscale = false;
    bool pixel_hinting = false;
    bool no_close = false;
    bool has_fill = false;
    FillStyle fill;  // has_fill only
};

// One table of styles. Style indices in records are 1-based into the table
// in force; 0 means "no style".
struct StyleTable {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
};

// A shape record. Unlike the file, edge coordinates here are absolute (the
// pen position after the previous record is where an edge starts).
struct ShapeRecord {
    enum class Type : uint8_t { StyleChange, Line, Curve };
    Type type = Type::StyleChange;

    // StyleChange
    bool move = false;  // move_x/move_y valid: the pen moves there (absolute)
    bool set_fill0 = false, set_fill1 = false, set_line = false;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    // >= 0: a new style table (index into Shape::styles) starts here; the
    // fill and line selections then refer to it (and are reset to 0 unless set).
    int32_t new_styles = -1;
    int32_t move_x = 0, move_y = 0;

    // Line: ends at (x, y). Curve: control (cx, cy), ends at (x, y).
    int32_t cx = 0, cy = 0;
    int32_t x = 0, y = 0;
};

struct Shape {
    uint16_t id = 0;
    uint8_t version = 1;  // DefineShape 1..4
    Rect bounds;
    Rect edge_bounds;     // DefineShape4, else == bounds
    bool uses_fill_winding_rule = false;  // DefineShape4 flag
    bool uses_non_scaling_strokes = false;
    bool uses_scaling_strokes = false;
    std::vector<StyleTable> styles;       // styles[0]: the initial table
    std::vector<ShapeRecord> records;
};

struct MorphFillStyle {
    FillStyle start, end;  // same type; gradients have the same record count
};

struct MorphLineStyle {
    LineStyle start, end;  // caps, joins, flags taken from start
};

struct MorphShape {
    uint16_t id = 0;
    uint8_t version = 1;  // DefineMorphShape 1..2
    Rect start_bounds, end_bounds;
    Rect start_edge_bounds, end_edge_bounds;
    bool uses_non_scaling_strokes = false;
    bool uses_scaling_strokes = false;
    std::vector<MorphFillStyle> fills;
    std::vector<MorphLineStyle> lines;
    // Both lists follow the SWF: the end edges carry no style changes beyond
    // moves. start_records may hold style selections (no new tables).
    std::vector<ShapeRecord> start_records;
    std::vector<ShapeRecord> end_records;
};

// The shape at a morph ratio (0 = start, 65535 = end): styles and edges
// interpolated; end edges are paired with start edges in order (a straight
// edge paired with a curve becomes a curve). Lives in format/morph.cpp.
Shape morph_at(const MorphShape& morph, uint16_t ratio);

}  // namespace swf::format
