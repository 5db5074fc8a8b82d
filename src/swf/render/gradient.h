// Gradient shading (docs/rendering.md, "Gradients"). A gradient's records
// become 256 colours along it, and each pixel takes the colour at its
// position along the gradient, one of two ways:
// - Flash's table: the nearest of 256 premultiplied entries;
// - a filtered ramp (quality "low", whose reference pictures come from a
//   GPU renderer): 256 texels, sampled between the two nearest to the
//   pixel's position, then colour-transformed and premultiplied.
#pragma once

#include <cstdint>
#include <vector>

#include "swf/format/shape.h"
#include "swf/format/types.h"
#include "swf/render/geometry.h"

namespace swf::render {

// The 256 texels of a gradient's ramp, straight RGBA bytes (for linear-RGB
// gradients the colour channels hold linear light times 255).
void build_gradient_ramp(const format::Gradient& g, uint8_t texels[256][4]);

// Flash's 256 premultiplied entries along the gradient, with the colour
// transform applied to the records; records sharing a ratio each take one
// entry of their own after it.
void build_gradient_lut(const format::Gradient& g, const format::ColorTransform& cx, uint32_t lut[256]);

// A gradient ready to shade under one colour transform, either way.
struct GradientLut {
    uint32_t colors[256];  // Flash's table
    bool opaque_colors = false;
    // The filtered ramp: its 256 texels and one more (a copy of the last),
    // r, g, b, a in 0..1. RGB ramps have the colour transform folded in (it
    // is affine and the mixing linear), not yet clamped; linear-RGB ones
    // hold linear light, and the transform follows the sRGB curve.
    std::vector<float> ramp;
    bool linear_rgb = false;
    float mul[4] = {1, 1, 1, 1}, add[4] = {0, 0, 0, 0};  // linear-RGB only
    bool opaque_ramp = false;  // every pixel the ramp shades has alpha 255
    // The filtered ramp's pixels, worked out ahead for positions in
    // kFineSteps cells a texel: cell 0 is position 0 alone, cell c > 0 the
    // positions from (c - 1) / kFineSteps up to c / kFineSteps (in texels
    // from the first one's centre), the last one 255 alone. A cell whose
    // pixels are not all one colour holds kMixedCell (no premultiplied
    // colour: red above alpha) and is shaded per pixel. Empty (until
    // build_fine_table): every pixel per pixel.
    static constexpr int kFineSteps = 64;
    static constexpr uint32_t kMixedCell = 0x00ff0000u;
    std::vector<uint32_t> fine;
};
void build_gradient_lut(const format::Gradient& g, const format::ColorTransform& cx, GradientLut& lut);
// The filtered ramp's fine table (some 0.2 ms: worth it for a gradient that
// covers many pixels, or the same one over many frames).
void build_fine_table(GradientLut& lut);

enum class GradientShape : uint8_t { Linear, Radial, Focal };

struct GradientPaint {
    const GradientLut* lut = nullptr;
    bool filtered = false;  // the filtered ramp, else Flash's table
    GradientShape shape = GradientShape::Linear;
    format::Gradient::Spread spread = format::Gradient::Spread::Pad;
    float focal = 0;  // Focal only, within -0.98..0.98
    Transform device_to_square;  // target pixels to the -16384..16384 gradient square
};

// Premultiplied pixels of row y from column anchor + skip on, `len` of them.
// Pixel k's position is stepped from the anchor's (anchor + skip + k), so
// its colour does not depend on where the run it lies in starts.
void shade_gradient(const GradientPaint& p, int y, int anchor, int skip, int len, uint32_t* out);

}  // namespace swf::render
