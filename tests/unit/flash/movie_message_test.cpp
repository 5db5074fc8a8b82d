#include "flash/movie_message.h"

#include <gtest/gtest.h>

namespace {

using flash::LayOutMessage;

// The text must stand out from whatever background the show chose.
TEST(MovieMessage, TextStandsOffTheBackground) {
    struct Case {
        uint32_t background, text;
    } cases[] = {
        {0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000}, {0x0000FF, 0xFFFFFF},  // blue is dark
        {0xFFFF00, 0x000000}, {0x808080, 0x000000}, {0x7F7F7F, 0xFFFFFF},
        {0x00FF00, 0x000000}, {0xFF0000, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.background);
        EXPECT_EQ(LayOutMessage(640, 480, c.background).text_rgb, c.text);
    }
}

// Readable in the dialog's 320 x 240 preview and on a full screen, and it
// leaves room to wrap inside even a tiny control.
TEST(MovieMessage, SizeFollowsTheArea) {
    struct Case {
        int width, height, font_min, font_max;
    } cases[] = {{320, 240, 12, 14}, {1280, 720, 24, 32}, {1920, 1080, 24, 32}, {124, 91, 12, 12}, {1, 1, 12, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        auto m = LayOutMessage(c.width, c.height, 0);
        EXPECT_GE(m.font_height, c.font_min);
        EXPECT_LE(m.font_height, c.font_max);
        EXPECT_GT(m.margin_x, 0);
        EXPECT_LE(m.margin_x, std::max(4, c.width / 8));
    }
}

}  // namespace
