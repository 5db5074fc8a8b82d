// Player::render_changes: a frame where nothing changed draws nothing; one
// where something did draws it, and the picture is the one render() gives.
#include <gtest/gtest.h>

#include "movies.h"

namespace {

using namespace swftest;

// Plays short movies frame by frame and keeps one picture up to date through render_changes while
// render draws a second from scratch. After each advance the two must be equal, and the returned
// rectangles must be empty exactly when the case says the frame changes nothing.
TEST(RenderChanges, FramesWithoutChangesDrawNothingAndOthersMatchWholeFrames) {
    struct Case {
        const char* what;
        std::vector<w::Tag> tags;
        std::vector<bool> changes;  // whether frames 2, 3, ... change the picture
    };
    const std::vector<Case> cases = {
        {"one frame", {square(1, {255, 0, 0}), place(1, 1, 100, 100), w::showFrame()}, {false, false, false}},
        {"stopped on its last frame",
         {square(1, {255, 0, 0}), place(1, 1), w::showFrame(), move_to(1, 300, 0), w::doAction(w::Actions().op("Stop")),
          w::showFrame()},
         {true, false, false}},
        {"a square that moves, then keeps still",
         {square(1, {0, 0, 255}), place(1, 1), w::showFrame(), move_to(1, 40, 0), w::showFrame(), move_to(1, 80, 0),
          w::showFrame(), w::showFrame(), w::doAction(w::Actions().op("Stop")), w::showFrame()},
         {true, true, false, false, false}},
    };
    for (const Case& c : cases) {
        auto p = load(c.tags);
        std::vector<uint32_t> kept(100 * 100), whole(100 * 100);
        // Nothing has been drawn yet, so the first call must report something; it also fills the
        // picture that later calls build on. A row is 100 pixels of 4 bytes, hence 400.
        ASSERT_FALSE(p->render_changes(kept.data(), 100, 100, 400, swf::Quality::High).empty()) << c.what;
        for (size_t k = 0; k < c.changes.size(); ++k) {
            p->advance();
            // The copy shows that an empty result also means no pixel was touched.
            const std::vector<uint32_t> before = kept;
            const auto rects = p->render_changes(kept.data(), 100, 100, 400, swf::Quality::High);
            EXPECT_EQ(!rects.empty(), c.changes[k]) << c.what << ", frame " << k + 2;
            if (rects.empty()) EXPECT_EQ(kept, before) << c.what << ", frame " << k + 2;
            p->render(whole.data(), 100, 100, 400, swf::Quality::High);
            EXPECT_EQ(kept, whole) << c.what << ", frame " << k + 2;
        }
    }
}

}  // namespace
