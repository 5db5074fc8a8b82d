// The input watch: which queued messages end the show.
#include <vector>

#include "show_fixture.h"

namespace {

// Windows message numbers fed to the watch through Send. The system key, button release, double
// click and wheel are here to show that they do not end the show.
constexpr std::uint32_t kKeyDown = 0x0100, kSysKeyDown = 0x0104, kMouseMove = 0x0200, kLDown = 0x0201,
                        kLUp = 0x0202, kLDouble = 0x0203, kRDown = 0x0204, kRUp = 0x0205, kMDown = 0x0207,
                        kWheel = 0x020A;

// One queued message. x and y matter for mouse moves and key is passed on as wParam; what a
// message does not use stays 0.
struct Step {
    std::uint32_t message;
    int x = 0;
    int y = 0;
    std::uintptr_t key = 0;
};

// ends is judged after all steps have been sent. openWeb is compared only in rows that end, since
// it has no effect before that.
struct WatchCase {
    const char* name;
    bool cursorVisible;
    std::vector<Step> steps;
    bool ends;
    bool openWeb = false;
};

class InputWatch : public ShowTest, public ::testing::WithParamInterface<WatchCase> {};

// A key press ends the show whether or not the cursor is visible. Moves and button presses end it
// only while the cursor is hidden, and a move must also be more than 5 away from the previous one
// in X or Y.
TEST_P(InputWatch, EndsOnlyOnInputThatCounts) {
    const WatchCase& c = GetParam();
    WriteData([&] {
        auto lines = GoodLines();
        lines[21] = c.cursorVisible ? "True" : "False";
        return lines;
    }());
    StartWatching();
    ASSERT_EQ(show.CursorVisible, c.cursorVisible);
    for (const Step& s : c.steps) Send(s.message, s.x, s.y, s.key);
    EXPECT_EQ(Ended(), c.ends);
    // Input is shut off as soon as the end begins. If nothing counted, the watch must still be
    // listening.
    EXPECT_EQ(show.InputIgnored, c.ends);
    if (c.ends) {
        EXPECT_EQ(show.OpenWebOnClose, c.openWeb);
    }
}

// From 100,100 a move to 105,95 is 5 on both axes and does not count, while 106,100 is 6 and does.
// A last X of 0 means no position yet: after 0,50 the move to 400,300 is only recorded, and
// 420,300 then ends the show.
INSTANTIATE_TEST_SUITE_P(
    Rows, InputWatch,
    ::testing::Values(
        WatchCase{"KeyCursorHidden", false, {{kKeyDown, 0, 0, 'A'}}, true, false},
        WatchCase{"KeyCursorShown", true, {{kKeyDown, 0, 0, 'A'}}, true, false},
        WatchCase{"F12", false, {{kKeyDown, 0, 0, 0x7B}}, true, true},
        WatchCase{"F12CursorShown", true, {{kKeyDown, 0, 0, 0x7B}}, true, true},
        WatchCase{"FirstMoveOnlyRecords", false, {{kMouseMove, 900, 600}}, false},
        WatchCase{"MoveOf5DoesNotCount", false, {{kMouseMove, 100, 100}, {kMouseMove, 105, 95}}, false},
        WatchCase{"MoveOf6InXCounts", false, {{kMouseMove, 100, 100}, {kMouseMove, 106, 100}}, true},
        WatchCase{"MoveOf6InYCounts", false, {{kMouseMove, 100, 100}, {kMouseMove, 100, 94}}, true},
        WatchCase{"MoveAfterXZeroOnlyRecords", false, {{kMouseMove, 0, 50}, {kMouseMove, 400, 300}}, false},
        WatchCase{"MoveAfterXZeroThenJump", false,
                  {{kMouseMove, 0, 50}, {kMouseMove, 400, 300}, {kMouseMove, 420, 300}}, true},
        WatchCase{"JumpWithCursorShown", true, {{kMouseMove, 100, 100}, {kMouseMove, 300, 300}}, false},
        WatchCase{"LeftPressHidden", false, {{kLDown}}, true},
        WatchCase{"MiddlePressHidden", false, {{kMDown}}, true},
        WatchCase{"RightPressHidden", false, {{kRDown}}, true},
        WatchCase{"LeftPressShown", true, {{kLDown}}, false},
        WatchCase{"MiddlePressShown", true, {{kMDown}}, false},
        WatchCase{"RightPressShown", true, {{kRDown}}, false},
        WatchCase{"OtherMessages", false,
                  {{kSysKeyDown, 0, 0, 0x79}, {kLUp}, {kLDouble}, {kRUp}, {kWheel}, {0x0113}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The watch rewrites the message in place before the window sees it; the release is left as it is.
// The cursor is visible here so that the press does not end the show.
TEST_F(ShowTest, RightPressReachesTheWindowAsLeftPressWhileWatching) {
    WriteData([] {
        auto lines = GoodLines();
        lines[21] = "True";
        return lines;
    }());
    StartWatching();
    Send(kRDown);
    EXPECT_EQ(lastMessage, kLDown);
    Send(kRUp);
    EXPECT_EQ(lastMessage, kRUp);
}

// Before activation the watch must let messages through untouched, so even the right press keeps
// its number.
TEST_F(ShowTest, InputWhileIgnoredIsNeitherLookedAtNorChanged) {
    WriteData(GoodLines());
    show.FormCreate();
    show.FormShow();  // not activated yet: InputIgnored is still set
    for (std::uint32_t m : {kKeyDown, kLDown, kMDown}) Send(m);
    Send(kMouseMove, 100, 100);
    Send(kMouseMove, 400, 400);
    EXPECT_EQ(show.LastMouseX, 0);  // not even recorded
    Send(kRDown);
    EXPECT_EQ(lastMessage, kRDown);
    EXPECT_FALSE(show.ClosingAllowed);
}

// Each step is 1 in X and at most 1 in Y. The pointer crosses nearly the whole 1280 wide screen,
// yet no single move exceeds 5, because the distance is taken from the previous move and not from
// the start.
TEST_F(ShowTest, SlowDriftNeverEnds) {
    WriteData(GoodLines());
    StartWatching();
    for (int x = 1; x < 1280; ++x) Send(kMouseMove, x, 100 + x / 2);
    EXPECT_FALSE(Ended());
}

// MouseMovedFar also stores the new position, whatever it answers. Negative positions are measured
// normally, -20 to -26 being 6; only a last X of exactly 0 stands for no position.
TEST_F(ShowTest, MouseMovedFarMeasuresBetweenConsecutiveMoves) {
    struct Row {
        int lastX, lastY, x, y;
        bool far;
    };
    for (const Row& r : std::vector<Row>{{0, 0, 500, 500, false},
                                         {0, 40, 500, 500, false},
                                         {10, 10, 15, 15, false},
                                         {10, 10, 4, 10, true},
                                         {10, 10, 10, 16, true},
                                         {-20, 10, -26, 10, true}}) {
        show.LastMouseX = r.lastX;
        show.LastMouseY = r.lastY;
        EXPECT_EQ(show.MouseMovedFar(r.x, r.y), r.far) << r.lastX << "," << r.lastY << " -> " << r.x << "," << r.y;
        EXPECT_EQ(show.LastMouseX, r.x);
        EXPECT_EQ(show.LastMouseY, r.y);
    }
}

// The first activation installs the hook, raises the application window and opens the watch. Later
// ones must change nothing, or the hook would be installed twice and the recorded state lost.
TEST_F(ShowTest, FirstActivationStartsTheWatchOnceOnly) {
    WriteData(GoodLines());
    show.FormCreate();
    EXPECT_TRUE(show.InputIgnored);
    show.FormShow();
    show.FormActivate();
    EXPECT_EQ(fakes::Only(log, {"hook", "application window"}),
              (fakes::Log{"hook installed", "application window raised"}));
    EXPECT_FALSE(show.InputIgnored);

    Send(kMouseMove, 300, 200);
    // Set by hand, like the move above, to a value that a second start of the watch would wipe
    // out.
    show.OpenWebOnClose = true;
    log.clear();
    show.FormActivate();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(show.LastMouseX, 300);
    EXPECT_TRUE(show.OpenWebOnClose);
}

}  // namespace
