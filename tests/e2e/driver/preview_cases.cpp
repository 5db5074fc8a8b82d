// The Display Properties preview seen from outside: what lands in the window
// Windows hands over, and how the painter ends.
#include "bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace e2e {
namespace {

// Waits until the preview has painted its first frame: the bench's target is
// white until then, the preview's background black.
testing::AssertionResult FirstFramePainted(Saver& saver, HWND target) {
    if (saver.WaitUntil(kWindowAppearsMs, [&] { return !MostlyColour(target, 0xFFFFFF); }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "nothing painted into the target"
                                       << (saver.Running() ? "" : "; the preview ended");
}

void HideAndExpectExit(Saver& saver, PreviewHost& host, DWORD code) {
    host.Target.Hide();
    const auto exit = saver.WaitForExit(kEndsAtOnceMs);
    ASSERT_TRUE(exit) << "the preview goes on after its window was hidden";
    EXPECT_EQ(*exit, code);
}

TEST(Preview, ShowsThePictureAsItIs) {
    const std::string folder = MakeShowFolder("preview-picture", {}, false);
    ASSERT_TRUE(CopyFileA((Bench().SampleShow + "Preview.bmp").c_str(), (folder + "Preview.bmp").c_str(), FALSE));
    const Picture expected = LoadBmp(folder + "Preview.bmp");
    ASSERT_EQ(expected.Width, 152);
    ASSERT_EQ(expected.Height, 112);
    ScopedIniValue path("Path", folder);
    PreviewHost host;
    Saver saver("/p " + HandleArgument(host.Target.Handle()));
    ASSERT_TRUE(FirstFramePainted(saver, host.Target.Handle()));
    // The whole picture, once it is there.
    saver.WaitUntil(kWindowAppearsMs, [&] { return CaptureWindow(host.Target.Handle()).Pixels == expected.Pixels; });
    const Picture shown = CaptureWindow(host.Target.Handle());
    ASSERT_EQ(shown.Width, expected.Width);
    ASSERT_EQ(shown.Height, expected.Height);
    size_t different = 0;
    for (size_t i = 0; i < shown.Pixels.size(); ++i) different += shown.Pixels[i] != expected.Pixels[i];
    if (different) SavePng(shown, "preview-picture-shown");
    EXPECT_EQ(different, 0u) << "pixels that differ from Preview.bmp";
    HideAndExpectExit(saver, host, 0);
}

// Without a picture an icon bounces over black: the frames change.
TEST(Preview, IconMovesOverBlack) {
    const std::string folder = MakeShowFolder("preview-icon", {}, false);
    ScopedIniValue path("Path", folder);
    PreviewHost host;
    Saver saver("/p " + HandleArgument(host.Target.Handle()));
    ASSERT_TRUE(FirstFramePainted(saver, host.Target.Handle()));
    const Picture before = CaptureWindow(host.Target.Handle());
    EXPECT_GT(before.Count(0), before.Pixels.size() / 2) << "the background is black";
    EXPECT_TRUE(saver.WaitUntil(kWindowAppearsMs, [&] { return CaptureWindow(host.Target.Handle()).Pixels != before.Pixels; }))
        << "the icon did not move";
    HideAndExpectExit(saver, host, 0);
}

// Where the icon stands in a captured frame: the top-left corner of what is
// not black, or nothing when the frame is all black.
std::optional<POINT> IconCorner(const Picture& frame) {
    std::optional<POINT> corner;
    for (int y = 0; y < frame.Height; ++y)
        for (int x = 0; x < frame.Width; ++x)
            if (frame.At(x, y) != 0) {
                if (!corner) corner = POINT{x, y};
                corner->x = std::min<LONG>(corner->x, x);
                corner->y = std::min<LONG>(corner->y, y);
            }
    return corner;
}

// The program's own icon moves diagonally and turns at the window's edges:
// its corner stays inside the bounds that the 32-pixel icon allows, it moves
// as far in x as in y between two looks unless it turned in between, and it
// is seen going both ways along both axes.
TEST(Preview, BuiltInIconBouncesOffTheEdges) {
    const std::string folder = MakeShowFolder("preview-bounce", {}, false);
    ScopedIniValue path("Path", folder);
    PreviewHost host;
    Saver saver("/p " + HandleArgument(host.Target.Handle()));
    ASSERT_TRUE(FirstFramePainted(saver, host.Target.Handle()));
    // The icon's first non-black pixels (its silver bezel) stand 2 right of
    // and 3 below its corner; the corner goes from 0 to W - 33 (W = width + 1).
    const RECT rect = host.Target.Info()->Rect;
    const LONG maxX = (rect.right - rect.left + 1) - 33 + 2, maxY = (rect.bottom - rect.top + 1) - 33 + 3;
    std::vector<POINT> seen;
    for (int look = 0; look < 150; ++look) {
        if (auto corner = IconCorner(CaptureWindow(host.Target.Handle()))) seen.push_back(*corner);
        saver.Pump(20);
    }
    ASSERT_GT(seen.size(), 100u);
    bool rightward = false, leftward = false, downward = false, upward = false;
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].x, 2);
        EXPECT_LE(seen[i].x, maxX);
        EXPECT_GE(seen[i].y, 3);
        EXPECT_LE(seen[i].y, maxY);
        if (i == 0) continue;
        const LONG dx = seen[i].x - seen[i - 1].x, dy = seen[i].y - seen[i - 1].y;
        rightward |= dx > 0, leftward |= dx < 0, downward |= dy > 0, upward |= dy < 0;
        // A turn between two looks shortens one axis' way: only looks away
        // from the edges (by the distance moved) must be diagonal.
        const LONG m = std::max(std::abs(dx), std::abs(dy));
        auto nearAnEdge = [&](POINT p) { return p.x <= 2 + m || p.x >= maxX - m || p.y <= 3 + m || p.y >= maxY - m; };
        const bool nearEdge = nearAnEdge(seen[i]) || nearAnEdge(seen[i - 1]);
        if (!nearEdge) EXPECT_EQ(std::abs(dx), std::abs(dy)) << "look " << i << ": not diagonal";
    }
    EXPECT_TRUE(rightward && leftward) << "never turned in x";
    EXPECT_TRUE(downward && upward) << "never turned in y";
    HideAndExpectExit(saver, host, 0);
}

// A picture that does not load is an error that ends the process with the
// run time's message box and exit code 1.
TEST(Preview, BrokenPictureEndsWithAnErrorBoxAndExitCodeOne) {
    const std::string folder = MakeShowFolder("preview-broken", {}, false);
    ASSERT_TRUE(WriteTextFile(folder + "Preview.bmp", "BM not a bitmap"));
    ScopedIniValue path("Path", folder);
    PreviewHost host;
    Saver saver("/p " + HandleArgument(host.Target.Handle()));
    const auto box = saver.WaitForMessageBox(kWindowAppearsMs);
    ASSERT_TRUE(box) << "no error box; seen:\n" << saver.DescribeWindowsSeen();
    EXPECT_FALSE(DialogText(box->Handle).empty()) << "the box says nothing";
    ASSERT_TRUE(ClickButton(box->Handle, "OK"));
    const auto exit = saver.WaitForExit(kEndsAfterInputMs);
    ASSERT_TRUE(exit) << "still running after OK";
    EXPECT_EQ(*exit, 1u);
}

}  // namespace
}  // namespace e2e
