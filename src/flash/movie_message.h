// The sentence a control shows in place of a movie it cannot play: where it
// stands and how it looks on the control's background.
#pragma once

#include <cstdint>

namespace flash {

struct MessageLayout {
    int font_height = 0;      // pixels, cell height of the text
    int margin_x = 0;         // left and right; the text wraps between
    uint32_t text_rgb = 0;    // 0x00RRGGBB, set off from the background
};

// For a control of width x height pixels filled with background_rgb
// (0x00RRGGBB). The text is centred both ways in what the margins leave.
MessageLayout LayOutMessage(int width, int height, uint32_t background_rgb);

}  // namespace flash
