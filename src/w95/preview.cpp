#include "w95/preview.h"

namespace w95 {

int PreviewPauseMs(PreviewCase which) { return which == PreviewCase::BuiltInIcon ? 10 : 20; }

Bounce::Bounce(int width, int height)
    : w_(width + 1), h_(height + 1), x_(w_ / 2 - kIconSize / 2), y_(h_ / 2 - kIconSize / 2) {}

void Bounce::Step() {
    if (x_ == 0 || x_ == w_ - (kIconSize + 1)) dx_ = -dx_;
    if (y_ == 0 || y_ == h_ - (kIconSize + 1)) dy_ = -dy_;
    x_ += dx_;
    y_ += dy_;
}

}  // namespace w95
