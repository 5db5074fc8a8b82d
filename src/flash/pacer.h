// Keeps a movie at its frame rate from a coarse timer: the timer only wakes
// the control, the pacer says how many frames are due by the clock, so timer
// jitter neither speeds up nor slows down the movie on average.
#pragma once

#include <cstdint>

namespace flash {

class FramePacer {
public:
    // After a stall longer than this many frames the movie skips ahead
    // instead of racing to catch up.
    static constexpr int kMaxCatchUp = 4;

    FramePacer() = default;
    // fps <= 0 or not a number is taken as the SWF default of 12.
    void Start(double fps, uint64_t now_ms);
    // Frames to advance now (0 when the next frame is not due yet).
    int FramesDue(uint64_t now_ms);
    // Milliseconds until the next frame is due, at least 1.
    uint32_t DelayMs(uint64_t now_ms) const;
    double frame_ms() const { return frame_ms_; }

private:
    double frame_ms_ = 1000.0 / 12.0;
    double next_ms_ = 0;
};

}  // namespace flash
