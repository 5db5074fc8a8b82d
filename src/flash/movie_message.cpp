#include "flash/movie_message.h"

#include <algorithm>

namespace flash {

MessageLayout LayOutMessage(int width, int height, uint32_t background_rgb) {
    MessageLayout m;
    // A 24th of the height reads well from a full screen down to the
    // dialog's 320 x 240 and keeps a sentence on one or two lines; never
    // below what a small window can still show.
    m.font_height = std::clamp(height / 24, 12, 32);
    m.margin_x = std::max(4, width / 10);
    // Rec. 601 luma: dark text on light backgrounds, light text on dark ones.
    const unsigned r = (background_rgb >> 16) & 0xFF, g = (background_rgb >> 8) & 0xFF, b = background_rgb & 0xFF;
    const unsigned luma = (299 * r + 587 * g + 114 * b) / 1000;
    m.text_rgb = luma >= 128 ? 0x000000 : 0xFFFFFF;
    return m;
}

}  // namespace flash
