#include "flash/audio_out.h"

#include <mmsystem.h>

#include <algorithm>

#include "swf/player.h"
#include "swf/sound/mixer.h"

namespace flash {

AudioOut::AudioOut() { InitializeCriticalSection(&device_lock_); }

AudioOut::~AudioOut() {
    Stop();
    DeleteCriticalSection(&device_lock_);
}

bool AudioOut::Start(swf::Player* player) {
    Stop();
    if (!player || waveOutGetNumDevs() == 0) return false;
    wake_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!wake_) return false;
    samples_.assign(size_t(kBuffers) * kBufferFrames * 2, 0);
    // Opened once here to know there is a device; the thread closes it
    // again soon if nothing plays.
    if (!OpenDevice()) {
        CloseHandle(wake_);
        wake_ = nullptr;
        return false;
    }
    player_ = player;
    quit_ = 0;
    lost_ = 0;
    player_->set_sound_start_signal([this] { SetEvent(wake_); });
    thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
    if (!thread_) {
        Stop();
        return false;
    }
    SetThreadPriority(thread_, THREAD_PRIORITY_TIME_CRITICAL);
    return true;
}

void AudioOut::Stop() {
    if (player_) player_->set_sound_start_signal(nullptr);
    if (thread_) {
        InterlockedExchange(&quit_, 1);
        SetEvent(wake_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    CloseDevice();  // waveOutReset drops the queued buffers: the sound ends here
    if (wake_) {
        CloseHandle(wake_);
        wake_ = nullptr;
    }
    player_ = nullptr;
}

bool AudioOut::OpenDevice() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = swf::sound::kOutputRate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &f, DWORD_PTR(wake_), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) return false;
    for (int i = 0; i < kBuffers; ++i) {
        WAVEHDR& h = headers_[i];
        h = {};
        h.lpData = reinterpret_cast<LPSTR>(samples_.data() + size_t(i) * kBufferFrames * 2);
        h.dwBufferLength = kBufferFrames * 4;
        waveOutPrepareHeader(device, &h, sizeof h);
        h.dwFlags |= WHDR_DONE;  // free to fill
    }
    // The device's position counts from its opening, and so does mixed_.
    EnterCriticalSection(&device_lock_);
    device_ = device;
    mixed_ = 0;
    LeaveCriticalSection(&device_lock_);
    return true;
}

void AudioOut::CloseDevice() {
    EnterCriticalSection(&device_lock_);
    HWAVEOUT device = device_;
    device_ = nullptr;
    mixed_ = 0;
    LeaveCriticalSection(&device_lock_);
    if (!device) return;
    waveOutReset(device);
    for (WAVEHDR& h : headers_)
        if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(device, &h, sizeof h);
    waveOutClose(device);
}

int64_t AudioOut::LatencyFrames() const {
    EnterCriticalSection(&device_lock_);
    int64_t latency = 0;
    MMTIME t{};
    t.wType = TIME_SAMPLES;
    if (device_ && waveOutGetPosition(device_, &t, sizeof t) == MMSYSERR_NOERROR && t.wType == TIME_SAMPLES)
        latency = std::max<int64_t>(0, mixed_ - int64_t(t.u.sample));
    LeaveCriticalSection(&device_lock_);
    return latency;
}

DWORD WINAPI AudioOut::ThreadMain(void* self) {
    static_cast<AudioOut*>(self)->Run();
    return 0;
}

void AudioOut::Run() {
    while (!quit_) {
        const bool silent = !player_->sound_playing();
        if (!device_) {
            // Closed: no wake-ups at all until a sound starts (or Stop).
            if (silent) {
                WaitForSingleObject(wake_, INFINITE);
                continue;
            }
            if (!OpenDevice()) {
                InterlockedExchange(&lost_, 1);
                return;
            }
        }
        // Every buffer the device has finished with is filled and queued
        // again while a sound plays; in silence the device plays out what
        // it holds and then closes.
        bool queued = false;
        for (WAVEHDR& h : headers_) {
            if (quit_) break;
            if (!(h.dwFlags & WHDR_DONE)) {
                queued = true;
                continue;
            }
            if (silent) continue;
            player_->mix_audio(reinterpret_cast<int16_t*>(h.lpData), kBufferFrames);
            h.dwFlags &= ~DWORD(WHDR_DONE);
            EnterCriticalSection(&device_lock_);
            mixed_ += kBufferFrames;
            LeaveCriticalSection(&device_lock_);
            waveOutWrite(device_, &h, sizeof h);
            queued = true;
        }
        if (silent && !queued && !quit_) {
            CloseDevice();
            continue;
        }
        WaitForSingleObject(wake_, 50);
    }
}

}  // namespace flash
