// The Display Properties preview: which picture, and the icon's bounce.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "w95/preview.h"

namespace {

TEST(Bounce, StartsInTheMiddle) {
    // W = 153, H = 113 for the usual 152 x 112 preview.
    const w95::Bounce b(152, 112);
    EXPECT_EQ(b.X(), 153 / 2 - 16);
    EXPECT_EQ(b.Y(), 113 / 2 - 16);
}

// Positions at which frames are drawn, along one axis.
std::vector<int> Track(int width, int height, bool xAxis, int frames) {
    w95::Bounce b(width, height);
    std::vector<int> out;
    for (int i = 0; i < frames; ++i) {
        out.push_back(xAxis ? b.X() : b.Y());
        b.Step();
    }
    return out;
}

TEST(Bounce, TouchesEachEdgeForExactlyOneFrame) {
    struct Row {
        int width, height;
        bool xAxis;
        int far;  // W - 33 or H - 33
    };
    for (const Row& r : {Row{152, 112, true, 153 - 33}, Row{152, 112, false, 113 - 33}, Row{40, 300, true, 41 - 33},
                         Row{300, 33, false, 34 - 33}}) {
        const std::vector<int> track = Track(r.width, r.height, r.xAxis, 2000);
        int atFar = 0, atZero = 0;
        for (std::size_t i = 0; i + 1 < track.size(); ++i) {
            EXPECT_GE(track[i], 0);
            EXPECT_LE(track[i], r.far);
            EXPECT_EQ(std::abs(track[i + 1] - track[i]), 1);
            if (track[i] == r.far) {
                ++atFar;
                EXPECT_EQ(track[i + 1], r.far - 1) << "after the far edge";
            }
            if (track[i] == 0) {
                ++atZero;
                EXPECT_EQ(track[i + 1], 1) << "after the near edge";
            }
        }
        EXPECT_GT(atFar, 1) << r.width << "x" << r.height;
        EXPECT_GT(atZero, 1) << r.width << "x" << r.height;
    }
}

TEST(Bounce, FirstStepsGoRightAndDown) {
    w95::Bounce b(152, 112);
    const int x = b.X(), y = b.Y();
    b.Step();
    EXPECT_EQ(b.X(), x + 1);
    EXPECT_EQ(b.Y(), y + 1);
}

TEST(ChoosePreview, PictureThenShowIconThenBuiltInIcon) {
    struct Row {
        std::set<std::string> files;
        w95::PreviewCase expected;
        int pauseMs;
    };
    const std::string folder = "C:\\Shows\\Sea\\";
    for (const Row& r : {Row{{folder + "Preview.bmp", folder + "Icon.ico"}, w95::PreviewCase::Picture, 20},
                         Row{{folder + "Icon.ico"}, w95::PreviewCase::ShowIcon, 20},
                         Row{{"Preview.bmp", "Icon.ico"}, w95::PreviewCase::BuiltInIcon, 10},
                         Row{{}, w95::PreviewCase::BuiltInIcon, 10}}) {
        const auto which = w95::ChoosePreview(folder, [&](const std::string& p) { return r.files.count(p) != 0; });
        EXPECT_EQ(which, r.expected);
        EXPECT_EQ(w95::PreviewPauseMs(which), r.pauseMs);
    }
}

}  // namespace
