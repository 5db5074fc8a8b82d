// The Display Properties preview seen from outside: what lands in the window
// Windows hands over, and how the painter ends.
#include "bench.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// Waits until the preview has painted its first frame: the bench's target is
// white until then, the preview's background black.
testing::AssertionResult Painted(Saver& saver, HWND target) {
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
    ASSERT_TRUE(Painted(saver, host.Target.Handle()));
    saver.Pump(100);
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
    ASSERT_TRUE(Painted(saver, host.Target.Handle()));
    const Picture before = CaptureWindow(host.Target.Handle());
    saver.Pump(300);
    const Picture after = CaptureWindow(host.Target.Handle());
    EXPECT_GT(before.Count(0), before.Pixels.size() / 2) << "the background is black";
    EXPECT_NE(before.Pixels, after.Pixels) << "the icon did not move in 300 ms";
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
