// Measures on sample buffers for the sound tests.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound.h"

namespace soundtest {

// Power of one frequency in every step-th sample from first (Goertzel).
inline double tone_power(const std::vector<int16_t>& s, double hz, double rate, size_t first = 0, size_t step = 1,
                         size_t count = SIZE_MAX) {
    double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    size_t n = 0;
    for (size_t i = first; i < s.size() && n < count; i += step, ++n) {
        double s0 = s[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return n ? (s1 * s1 + s2 * s2 - c * s1 * s2) / (double(n) * n) : 0;
}

// Signal-to-noise ratio in dB of got against want over the same samples.
inline double snr_db(const std::vector<int16_t>& want, const std::vector<int16_t>& got, size_t want_from = 0,
                     size_t got_from = 0, size_t count = SIZE_MAX) {
    double sig = 0, err = 0;
    for (size_t i = 0; i < count && want_from + i < want.size() && got_from + i < got.size(); ++i) {
        double a = want[want_from + i], b = got[got_from + i];
        sig += a * a;
        err += (a - b) * (a - b);
    }
    return err == 0 ? 200 : 10 * std::log10(sig / err);
}

// The MP3 lame makes of 16-bit PCM (without a Xing frame, as movies hold
// plain frames); empty when lame is not installed.
inline std::vector<uint8_t> lame(const std::vector<int16_t>& pcm, unsigned rate, int channels, int kbps) {
    auto dir = std::filesystem::temp_directory_path() / ("swf-mp3-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto raw = dir / "in.raw", mp3 = dir / "out.mp3";
    {
        std::ofstream f(raw, std::ios::binary);
        auto b = swfwriter::pcmBytes(pcm);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    std::string cmd = "lame --quiet -r -s " + std::to_string(rate / 1000.0) +
                      " --bitwidth 16 --signed --little-endian -m " + (channels == 2 ? "j" : "m") + " -b " +
                      std::to_string(kbps) + " -t " + raw.string() + " " + mp3.string() + " 2>/dev/null";
    std::vector<uint8_t> out;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(mp3, std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::filesystem::remove_all(dir);
    return out;
}

}  // namespace soundtest
