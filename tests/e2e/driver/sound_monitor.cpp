/*
 * Reads stretches of a growing stereo recording and measures them. A position from Now serves as
 * the start for Left, which polls Now until enough frames are written or time runs out. The
 * samples Left returns suit Rms, StrongestHz and EndOfSound, which keep no state.
 */
#include "sound_monitor.h"

#include <cmath>
#include <cstdlib>

#include "sound.h"

namespace e2e {

SoundMonitor::SoundMonitor() {
    if (const char* p = std::getenv("SWFSAVER_E2E_MONITOR")) path_ = p;
}

uint64_t SoundMonitor::Now() const {
    WIN32_FILE_ATTRIBUTE_DATA a{};
    // A file that can't be read counts as zero frames, so Left keeps waiting for it.
    if (!GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &a)) return 0;
    return ((uint64_t(a.nFileSizeHigh) << 32) | a.nFileSizeLow) / 4;
}

std::vector<int16_t> SoundMonitor::Left(uint64_t from, uint64_t frames, DWORD timeoutMs) const {
    // The unsigned difference stays right when the tick count wraps.
    const DWORD start = GetTickCount();
    while (Now() < from + frames && GetTickCount() - start < timeoutMs) Sleep(50);
    std::vector<int16_t> out;
    HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(from * 4);
    std::vector<int16_t> raw(size_t(frames) * 2);
    DWORD got = 0;
    if (SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) ReadFile(h, raw.data(), DWORD(raw.size() * 2), &got, nullptr);
    CloseHandle(h);
    // Keeps whole frames only: 10 bytes read are 5 samples, which give 2 left ones.
    for (size_t i = 0; i + 1 < got / 2; i += 2) out.push_back(raw[i]);
    return out;
}

std::vector<uint8_t> ToneMovie() {
    namespace sw = swfwriter;
    sw::Movie m;
    m.frameSize = {0, 640 * 20, 0, 360 * 20};
    m.frameRate = 12;
    sw::SoundInfo loop;
    loop.loops = 1000;
    m.tags = {sw::setBackgroundColor({0, 0, 64}),
              sw::definePcmSound(1, sw::sineTone(440, 44100, 44100, 16000), false, sw::sound_rate::k44),
              sw::startSound(1, loop), sw::showFrame()};
    return sw::encodeMovie(m);
}

double Rms(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

double StrongestHz(const std::vector<int16_t>& s, double fromHz, double toHz, double stepHz) {
    double best = 0, bestPower = -1;
    for (double hz = fromHz; hz <= toHz; hz += stepHz) {
        // Goertzel filter: one pass per candidate frequency, with s1 and s2 holding the last two
        // outputs.
        double w = 2 * M_PI * hz / SoundMonitor::kRate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
        for (int16_t v : s) {
            double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        // Ties keep the lower frequency; with no samples the result is fromHz.
        if (power > bestPower) bestPower = power, best = hz;
    }
    return best;
}

size_t EndOfSound(const std::vector<int16_t>& s, int threshold) {
    // Since i is one past the sample tested, {0, 500, 0} with threshold 100 gives 2.
    for (size_t i = s.size(); i > 0; --i)
        if (std::abs(int(s[i - 1])) > threshold) return i;
    return 0;
}

}  // namespace e2e
