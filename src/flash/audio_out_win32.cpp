#include "flash/audio_out.h"

#include <mmsystem.h>

#include <algorithm>

#include "swf/player.h"
#include "swf/sound/mixer.h"

namespace flash {

bool AudioOut::Start(swf::Player* player) {
    Stop();
    if (!player || waveOutGetNumDevs() == 0) return false;
    wake_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!wake_) return false;
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = swf::sound::kOutputRate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    if (waveOutOpen(&device_, WAVE_MAPPER, &f, DWORD_PTR(wake_), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        device_ = nullptr;
        CloseHandle(wake_);
        wake_ = nullptr;
        return false;
    }
    samples_.assign(size_t(kBuffers) * kBufferFrames * 2, 0);
    for (int i = 0; i < kBuffers; ++i) {
        WAVEHDR& h = headers_[i];
        h = {};
        h.lpData = reinterpret_cast<LPSTR>(samples_.data() + size_t(i) * kBufferFrames * 2);
        h.dwBufferLength = kBufferFrames * 4;
        waveOutPrepareHeader(device_, &h, sizeof h);
        h.dwFlags |= WHDR_DONE;  // free to fill
    }
    player_ = player;
    quit_ = 0;
    mixed_ = 0;
    thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
    if (!thread_) {
        Stop();
        return false;
    }
    SetThreadPriority(thread_, THREAD_PRIORITY_TIME_CRITICAL);
    return true;
}

void AudioOut::Stop() {
    if (thread_) {
        InterlockedExchange(&quit_, 1);
        SetEvent(wake_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    if (device_) {
        waveOutReset(device_);  // returns the queued buffers: the sound ends here
        for (WAVEHDR& h : headers_)
            if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(device_, &h, sizeof h);
        waveOutClose(device_);
        device_ = nullptr;
    }
    if (wake_) {
        CloseHandle(wake_);
        wake_ = nullptr;
    }
    player_ = nullptr;
}

int64_t AudioOut::LatencyFrames() const {
    if (!device_) return 0;
    MMTIME t{};
    t.wType = TIME_SAMPLES;
    if (waveOutGetPosition(device_, &t, sizeof t) != MMSYSERR_NOERROR || t.wType != TIME_SAMPLES) return 0;
    const int64_t mixed = InterlockedCompareExchange64(const_cast<LONG64*>(&mixed_), 0, 0);
    return std::max<int64_t>(0, mixed - int64_t(t.u.sample));
}

DWORD WINAPI AudioOut::ThreadMain(void* self) {
    static_cast<AudioOut*>(self)->Run();
    return 0;
}

void AudioOut::Run() {
    while (!quit_) {
        // Every buffer the device has finished with is filled and queued again.
        for (WAVEHDR& h : headers_) {
            if (quit_ || !(h.dwFlags & WHDR_DONE)) continue;
            player_->mix_audio(reinterpret_cast<int16_t*>(h.lpData), kBufferFrames);
            InterlockedExchangeAdd64(&mixed_, kBufferFrames);
            h.dwFlags &= ~DWORD(WHDR_DONE);
            waveOutWrite(device_, &h, sizeof h);
        }
        WaitForSingleObject(wake_, 50);
    }
}

}  // namespace flash
