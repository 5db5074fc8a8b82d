// Measures on sample buffers for the sound tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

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

}  // namespace soundtest
