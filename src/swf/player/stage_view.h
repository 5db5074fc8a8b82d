// How the stage sits in the host's view: Stage.scaleMode and Stage.align,
// the matrix from the stage's twips to the view's pixels, and the stage size
// scripts read (Stage.width, Stage.height).
#pragma once

#include <cstdint>
#include <string>

#include "swf/format/types.h"

namespace swf::player {

enum class ScaleMode : uint8_t { ExactFit, ShowAll, NoBorder, NoScale };

struct StageView {
    int width = 0, height = 0;  // the view in device pixels; 0: the stage's own size
    double pixel_scale = 1;     // device pixels per stage pixel under noScale
    // The control stretches the movie to its window until a script says otherwise.
    ScaleMode mode = ScaleMode::ExactFit;
    std::string align;  // the letters of L, T, R, B that are set, in that order
};

// The name Stage.scaleMode reads ("exactFit", ...).
const char* scale_mode_name(ScaleMode mode);
// What a script's Stage.scaleMode = name sets: one of the four names in any
// letter case, anything else showAll.
ScaleMode parse_scale_mode(const std::string& name);
// What a script's Stage.align = text keeps: each of L, T, R, B that occurs
// in it in either case, in that order.
std::string parse_align(const std::string& text);

// Stage twips to view pixels. Scaled by the mode (showAll fits the whole
// stage, noBorder fills the view, exactFit stretches both ways, noScale keeps
// pixel_scale), then placed by the alignment: left (else right, else
// centred) across, top (else bottom, else centred) down.
format::Matrix stage_to_pixels(const StageView& view, const format::Rect& stage);

// Stage.width and Stage.height: the view's size in stage pixels under
// noScale (rounded), the movie's own size otherwise.
struct StageSize {
    double width = 0, height = 0;
    bool operator==(const StageSize&) const = default;
};
StageSize stage_size(const StageView& view, const format::Rect& stage);

}  // namespace swf::player
