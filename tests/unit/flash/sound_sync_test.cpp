// The timeline following its stream sound, and the clock taking over when
// the sound stands still.
#include <gtest/gtest.h>

#include "flash/pacer.h"

namespace {

using flash::SoundSync;

TEST(SoundSync, FramesFollowTheSoundAndTheClockTakesOverFromAStall) {
    struct Step {
        uint64_t ms;
        int clock_due;
        std::optional<int> sound_frame;
        int current;
        int want;
    };
    const Step steps[] = {
        {0, 1, std::nullopt, 1, 1},  // no stream: the clock
        {100, 1, 1, 1, 0},           // the sound has not left frame 1: hold
        {200, 1, 3, 1, 2},           // ahead by two: drop one
        {250, 0, 9, 3, 4},           // far ahead: at most the catch-up
        {300, 1, 9, 7, 2},
        {700, 1, 9, 9, 0},           // standing still, not long yet
        {801, 1, 9, 9, 1},           // still after 500 ms: the clock paces
        {900, 1, 10, 10, 0},         // it moves again: the sound leads
    };
    SoundSync sync;
    for (const auto& s : steps) EXPECT_EQ(sync.FramesDue(s.clock_due, s.sound_frame, s.current, s.ms), s.want) << s.ms;
}

}  // namespace
