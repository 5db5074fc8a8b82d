// The movie's sound to the speakers: waveOut (every Windows since 95) fed
// from the player's mixer by a thread of its own, a few short buffers ahead,
// so a sound starts about 100 ms after its frame and stops at once.
// While no sound plays the device is closed (an open waveOut device costs
// CPU under Wine even when it is fed silence or paused) and the thread
// sleeps until a sound starts. Without an audio device the movie plays
// silently. Win32 shell code: the definitions are in audio_out_win32.cpp.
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

    AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;
    ~AudioOut();

    // Plays player's sound until Stop (false: no device; nothing plays).
    bool Start(swf::Player* player);
    // Silences the device at once and lets go of the player.
    void Stop();
    bool Running() const { return thread_ != nullptr && !Lost(); }
    // The device went away (it could not be opened again for a sound): the
    // movie's sound has to run without it from now on.
    bool Lost() const { return lost_ != 0; }
    // Frames mixed but not played by the device yet (0 while it is closed:
    // it closes only once it has played everything).
    int64_t LatencyFrames() const;

private:
    static DWORD WINAPI ThreadMain(void* self);
    void Run();
    bool OpenDevice();
    void CloseDevice();

    swf::Player* player_ = nullptr;
    HWAVEOUT device_ = nullptr;  // set by the audio thread; read under device_lock_
    mutable CRITICAL_SECTION device_lock_;
    HANDLE thread_ = nullptr;
    HANDLE wake_ = nullptr;  // a buffer came back, a sound started, or quit
    volatile LONG quit_ = 0;
    volatile LONG lost_ = 0;
    int64_t mixed_ = 0;  // frames handed to the device since it was opened (device_lock_)
    WAVEHDR headers_[kBuffers]{};
    std::vector<int16_t> samples_;
};

}  // namespace flash
