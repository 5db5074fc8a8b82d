// What the bench's null sink played, as recorded by parec into one growing
// file (SWFSAVER_E2E_MONITOR): 44.1 kHz 16-bit stereo.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class SoundMonitor {
public:
    static constexpr unsigned kRate = 44100;
    SoundMonitor();
    bool Available() const { return !path_.empty(); }
    // Frames recorded so far: "now" on the recording's clock.
    uint64_t Now() const;
    // The left channel of `frames` frames from `from`, once recorded (waits
    // up to timeoutMs; fewer when the recording did not get that far).
    std::vector<int16_t> Left(uint64_t from, uint64_t frames, DWORD timeoutMs = 10000) const;
    static uint64_t FramesOf(DWORD ms) { return uint64_t(ms) * kRate / 1000; }

private:
    std::string path_;
};

// A movie of one frame that starts a 1 s 440 Hz tone (exactly 440 periods)
// looping for as long as it plays.
std::vector<uint8_t> ToneMovie();

double Rms(const std::vector<int16_t>& s);
// The frequency in [fromHz, toHz] (stepHz apart) with the most power.
double StrongestHz(const std::vector<int16_t>& s, double fromHz, double toHz, double stepHz);
// Index just past the last sample louder than threshold (0 for none).
size_t EndOfSound(const std::vector<int16_t>& s, int threshold);

}  // namespace e2e
