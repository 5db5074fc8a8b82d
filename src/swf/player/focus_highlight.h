// The yellow rectangle Flash draws around the button or clip that has the
// keyboard focus, above everything on the stage.
#pragma once

#include "swf/display/display_list.h"
#include "swf/player/hit_test.h"

namespace swf::player {

using display::DisplayNode;

// The frame's width inside the focused object's bounds, in twips (3 pixels).
inline constexpr int32_t kFocusFrameWidth = 60;

// A node of the frame inside `bounds` (stage twips, rounded to whole twips
// as bounds are); none (kind Root, no drawing) for empty bounds.
DisplayNode focus_highlight(const Box& bounds);

// `stage` (a snapshot) with the frame inside `bounds` drawn above it.
DisplayNode with_focus_highlight(DisplayNode stage, const Box& bounds);

}  // namespace swf::player
