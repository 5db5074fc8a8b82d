// A Nellymoser encoder for the tests: a forward MDCT of the test's own, band
// levels picked from the codec's tables, each coefficient put at the nearest
// value its allocated bits can give. Only the bit allocation, which both ends
// must compute alike, comes from the player.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "swf/sound/nellymoser.h"

namespace soundtest {

namespace nelly = swf::sound::nelly;

class NellyBitWriter {
public:
    explicit NellyBitWriter(std::vector<uint8_t>& out, size_t block_start) : out_(out), start_(block_start) {}
    void seek(int bit) { at_ = bit; }
    void put(unsigned value, int bits) {
        for (int i = 0; i < bits; ++i, ++at_)
            if (value >> i & 1) out_[start_ + size_t(at_ >> 3)] |= uint8_t(1u << (at_ & 7));
    }

private:
    std::vector<uint8_t>& out_;
    size_t start_;
    int at_ = 0;
};

// Mono 16-bit samples into 64-byte blocks (256 samples each; the end is
// padded with silence). The decoder gives them back 128 samples late.
inline std::vector<uint8_t> encode_nellymoser(const std::vector<int16_t>& pcm) {
    constexpr int M = int(nelly::kFrameSamples);
    const size_t blocks = (pcm.size() + nelly::kBlockSamples - 1) / nelly::kBlockSamples;
    auto x = [&](long i) { return i >= 0 && size_t(i) < pcm.size() ? double(pcm[size_t(i)]) : 0.0; };
    std::vector<uint8_t> out(blocks * nelly::kBlockBytes, 0);
    for (size_t b = 0; b < blocks; ++b) {
        // Frame t covers samples 128 (t - 1) .. 128 (t + 1), sine windowed.
        // The decoder's unscaled inverse gives back M/2 times the input, and
        // its levels stand for 8 times the coefficient.
        double c[2][nelly::kCoded];
        for (int f = 0; f < 2; ++f) {
            const long first = long(2 * b + f - 1) * M;
            for (int k = 0; k < nelly::kCoded; ++k) {
                double sum = 0;
                for (int n = 0; n < 2 * M; ++n)
                    sum += std::sin((n + 0.5) * M_PI / (2 * M)) * x(first + n) *
                           std::cos(M_PI / M * (n + 0.5 + M / 2.0) * (k + 0.5));
                c[f][k] = sum / (M / 2.0) * 8;
            }
        }
        // Band levels: log2 of the band's RMS over both frames, 2048 an
        // octave, raised where a later band climbs more than one step can.
        double target[nelly::kBands];
        for (int band = 0, at = 0; band < nelly::kBands; ++band) {
            const int width = nelly::kBandWidths[size_t(band)];
            double energy = 0;
            for (int j = 0; j < width; ++j, ++at) energy += c[0][at] * c[0][at] + c[1][at] * c[1][at];
            target[band] = 2048 * std::log2(std::max(std::sqrt(energy / (2 * width)), 1.0));
        }
        for (int band = nelly::kBands - 2; band >= 0; --band)
            target[band] = std::max(target[band], target[band + 1] - nelly::kLevelSteps.back());
        NellyBitWriter w(out, b * nelly::kBlockBytes);
        nelly::Levels levels{};
        int32_t level = 0;
        for (int band = 0, at = 0; band < nelly::kBands; ++band) {
            size_t best = 0;
            if (band == 0) {
                for (size_t i = 0; i < nelly::kFirstLevel.size(); ++i)
                    if (std::abs(nelly::kFirstLevel[i] - target[0]) < std::abs(nelly::kFirstLevel[best] - target[0]))
                        best = i;
                level = nelly::kFirstLevel[best];
                w.put(unsigned(best), 6);
            } else {
                for (size_t i = 0; i < nelly::kLevelSteps.size(); ++i)
                    if (std::abs(level + nelly::kLevelSteps[i] - target[band]) <
                        std::abs(level + nelly::kLevelSteps[best] - target[band]))
                        best = i;
                level += nelly::kLevelSteps[best];
                w.put(unsigned(best), 5);
            }
            for (int j = 0; j < nelly::kBandWidths[size_t(band)]; ++j) levels[size_t(at++)] = level;
        }
        const nelly::Allocation bits = nelly::allocate_bits(levels);
        for (int f = 0; f < 2; ++f) {
            w.seek(nelly::kHeaderBits + f * nelly::kFrameBits);
            for (int k = 0; k < nelly::kCoded; ++k) {
                const int n = bits[size_t(k)];
                if (n == 0) continue;
                const double v = c[f][k] / std::exp2(levels[size_t(k)] / 2048.0);
                const size_t first = (size_t(1) << n) - 1;
                size_t best = 0;
                for (size_t i = 0; i < (size_t(1) << n); ++i)
                    if (std::abs(nelly::kQuantized[first + i] - v) < std::abs(nelly::kQuantized[first + best] - v))
                        best = i;
                w.put(unsigned(best), n);
            }
        }
    }
    return out;
}

}  // namespace soundtest
