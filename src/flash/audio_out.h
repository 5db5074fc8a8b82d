// The movie's sound to the speakers: waveOut (every Windows since 95) fed
// from the player's mixer by a thread of its own, a few short buffers ahead,
// so a sound starts about 100 ms after its frame and stops at once.
// Without an audio device the movie plays silently. Win32 shell code: the
// definitions are in audio_out_win32.cpp.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <vector>

namespace swf {
class Player;
}

namespace flash {

class AudioOut {
public:
    static constexpr int kBuffers = 4;
    static constexpr int kBufferFrames = 1024;  // 23 ms at 44.1 kHz

    AudioOut() = default;
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;
    ~AudioOut() { Stop(); }

    // Plays player's sound until Stop (false: no device; nothing plays).
    bool Start(swf::Player* player);
    // Silences the device at once and lets go of the player.
    void Stop();
    bool Running() const { return thread_ != nullptr; }
    // Frames mixed but not played by the device yet.
    int64_t LatencyFrames() const;

private:
    static DWORD WINAPI ThreadMain(void* self);
    void Run();

    swf::Player* player_ = nullptr;
    HWAVEOUT device_ = nullptr;
    HANDLE thread_ = nullptr;
    HANDLE wake_ = nullptr;
    volatile LONG quit_ = 0;
    volatile LONG64 mixed_ = 0;  // frames handed to the device
    WAVEHDR headers_[kBuffers]{};
    std::vector<int16_t> samples_;
};

}  // namespace flash
