// Nellymoser Asao, the speech codec of Flash 6 and 7 movies (SWF codecs 4, 5
// and 6: 16 kHz, 8 kHz and the rate field's rate). Mono. Each 64-byte block
// holds 256 samples as two transform frames of 128 MDCT coefficients that
// share one header: 23 band levels, the first of 6 bits and 22 steps of 5
// bits (116 bits). The levels decide, by a rule the encoder follows too, how
// many bits (0 to 6) each of the 124 coded coefficients takes in a frame's
// 198 bits; a coefficient of 0 bits is noise at the band's level. Bits are
// read from the least significant end of each byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace swf::sound {

namespace nelly {

constexpr size_t kBlockBytes = 64;
constexpr size_t kBlockSamples = 256;
constexpr size_t kFrameSamples = 128;  // per transform frame, two a block
constexpr int kBands = 23;
constexpr int kCoded = 124;       // coefficients with data; the top 4 of 128 are 0
constexpr int kHeaderBits = 116;  // 6 + 22 * 5
constexpr int kFrameBits = 198;   // per frame, after the header
constexpr int kMaxBits = 6;       // per coefficient

// The band levels are log2 of the band's amplitude, 2048 to an octave: the
// first from kFirstLevel, each next one a step of kLevelSteps from it.
extern const std::array<uint8_t, kBands> kBandWidths;
extern const std::array<int16_t, 64> kFirstLevel;
extern const std::array<int16_t, 32> kLevelSteps;
// Coefficient values in units of the band's amplitude: for b bits, the 2^b
// entries from index 2^b - 1.
extern const std::array<float, 127> kQuantized;
// What a coefficient of 0 bits stands for (in units of its band's amplitude).
constexpr float kNoiseLevel = 0.70710678f;

using Levels = std::array<int32_t, kCoded>;
using Allocation = std::array<int, kCoded>;

// The bits of each coefficient for the levels of one block's coefficients.
// Never more than kFrameBits in all.
Allocation allocate_bits(const Levels& levels);

}  // namespace nelly

class NellymoserDecoder {
public:
    // Appends the samples of the whole blocks in data, at most max_samples;
    // the bytes of a block cut off wait for the next call.
    void decode(std::span<const uint8_t> data, std::vector<int16_t>& out, size_t max_samples = SIZE_MAX);

private:
    void block(const uint8_t* bytes, std::vector<int16_t>& out);
    void frame(const float* coefficients, std::vector<int16_t>& out);

    std::vector<uint8_t> partial_;
    std::array<float, nelly::kFrameSamples / 2> overlap_{};  // the last frame's tail, to add to the next
    uint32_t noise_ = 0x2545F491u;                           // the signs of the noise coefficients
};

}  // namespace swf::sound
