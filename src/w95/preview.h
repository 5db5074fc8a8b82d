// The Display Properties preview (unit w95): which picture it paints and how
// the icon bounces around the window. RunPreview (preview_win32.cpp) does the
// painting.
#pragma once

#include <cstdint>
#include <string>

#include "settings/ini.h"

namespace w95 {

// rmPreview with a target window: paints the Display Properties preview into
// the target (its handle as a number) until that window is no longer
// visible, then ends the process with exit code 0.
[[noreturn]] void RunPreview(std::intptr_t target_window);

// What the preview paints, the first that applies.
enum class PreviewCase {
    Picture,      // ShowFolder + "Preview.bmp", copied every 20 ms
    ShowIcon,     // ShowFolder + "Icon.ico", bounced with a 20 ms pause
    BuiltInIcon,  // the program's MAINICON, bounced with a 10 ms pause
};

// fileExists answers for a full path.
template <typename FileExists>
PreviewCase ChoosePreview(const std::string& showFolder, FileExists&& fileExists) {
    if (fileExists(settings::ShowFilePath(showFolder, settings::kPreviewPictureFile))) {
        return PreviewCase::Picture;
    }
    if (fileExists(settings::ShowFilePath(showFolder, settings::kPreviewIconFile))) {
        return PreviewCase::ShowIcon;
    }
    return PreviewCase::BuiltInIcon;
}

// The pause after each frame, in milliseconds.
int PreviewPauseMs(PreviewCase which);

inline constexpr int kIconSize = 32;

// The icon's place in a window of width x height. W = width + 1 and
// H = height + 1 are the sizes of the off-screen bitmaps; the icon starts
// in the middle and turns where it meets an edge: at x = 0 or x = W - 33,
// at y = 0 or y = H - 33 (tests of equality, so an icon that starts outside
// those bounds in a tiny window just drifts on).
class Bounce {
public:
    Bounce(int width, int height);
    int X() const { return x_; }
    int Y() const { return y_; }
    // After a frame was drawn at (X, Y): turn at an edge, then move one pixel.
    void Step();

private:
    int w_, h_;
    int x_, y_;
    int dx_ = 1, dy_ = 1;
};

}  // namespace w95
