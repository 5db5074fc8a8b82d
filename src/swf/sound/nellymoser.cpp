// Nellymoser decoding: the header's band levels, the bit allocation they
// imply, the coefficients, and the inverse MDCT with its sine window.
#include "swf/sound/nellymoser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace swf::sound {

namespace nelly {

const std::array<uint8_t, kBands> kBandWidths = {2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 4,
                                                 4, 5, 6, 6, 7, 8, 9, 10, 12, 14, 15};

const std::array<int16_t, 64> kFirstLevel = {
    3134,  5342,  6870,  7792,  8569,  9185,  9744,  10191, 10631, 11061, 11434, 11770, 12116,
    12513, 12925, 13300, 13674, 14027, 14352, 14716, 15117, 15477, 15824, 16157, 16513, 16804,
    17090, 17401, 17679, 17948, 18238, 18520, 18764, 19078, 19381, 19640, 19921, 20205, 20500,
    20813, 21162, 21465, 21794, 22137, 22453, 22756, 23067, 23350, 23636, 23926, 24227, 24521,
    24819, 25107, 25414, 25730, 26120, 26497, 26895, 27344, 27877, 28463, 29426, 31355};

const std::array<int16_t, 32> kLevelSteps = {-11725, -9420, -7910, -6801, -5948, -5233, -4599, -4039,
                                             -3507,  -3030, -2596, -2170, -1774, -1383, -1016, -660,
                                             -329,   -1,    337,   696,   1085,  1512,  1962,  2433,
                                             2968,   3569,  4314,  5279,  6622,  8154,  10076, 12975};

const std::array<float, 127> kQuantized = {
    // 0 bits (unused), 1, 2 and 3 bits
    0.0000000000f, -0.8472560048f, 0.7224709988f, -1.5247479677f, -0.4531480074f, 0.3753609955f,
    1.4717899561f, -1.9822579622f, -1.1929379702f, -0.5829370022f, -0.0693780035f, 0.3909569979f,
    0.9069200158f, 1.4862740040f, 2.2215409279f,
    // 4 bits
    -2.3887870312f, -1.8067539930f, -1.4105420113f, -1.0773609877f, -0.7995010018f, -0.5558109879f,
    -0.3334020078f, -0.1324490011f, 0.0568020009f, 0.2548770010f, 0.4773550034f, 0.7386850119f,
    1.0443060398f, 1.3954459429f, 1.8098750114f, 2.3918759823f,
    // 5 bits
    -2.3893830776f, -1.9884680510f, -1.7514040470f, -1.5643119812f, -1.3922129869f, -1.2164649963f,
    -1.0469499826f, -0.8905100226f, -0.7645580173f, -0.6454579830f, -0.5259280205f, -0.4059549868f,
    -0.3029719889f, -0.2096900046f, -0.1239869967f, -0.0479229987f, 0.0257730000f, 0.1001340002f,
    0.1737180054f, 0.2585540116f, 0.3522900045f, 0.4569880068f, 0.5767750144f, 0.7003160119f,
    0.8425520062f, 1.0093879700f, 1.1821349859f, 1.3534560204f, 1.5320819616f, 1.7332619429f,
    1.9722349644f, 2.3978140354f,
    // 6 bits
    -2.5756309032f, -2.0573320389f, -1.8984919786f, -1.7727810144f, -1.6662600040f, -1.5742180347f,
    -1.4993319511f, -1.4316639900f, -1.3652280569f, -1.3000990152f, -1.2280930281f, -1.1588579416f,
    -1.0921250582f, -1.0135740042f, -0.9202849865f, -0.8287050128f, -0.7374889851f, -0.6447759867f,
    -0.5590940118f, -0.4857139885f, -0.4110319912f, -0.3459700048f, -0.2851159871f, -0.2341620028f,
    -0.1870580018f, -0.1442500055f, -0.1107169986f, -0.0739680007f, -0.0365610011f, -0.0073290002f,
    0.0203610007f, 0.0479039997f, 0.0751969963f, 0.0980999991f, 0.1220389977f, 0.1458999962f,
    0.1694349945f, 0.1970459968f, 0.2252430022f, 0.2556869984f, 0.2870100141f, 0.3197099864f,
    0.3525829911f, 0.3889069855f, 0.4334920049f, 0.4769459963f, 0.5204820037f, 0.5644530058f,
    0.6122040153f, 0.6685929894f, 0.7341650128f, 0.8032159805f, 0.8784040213f, 0.9566209912f,
    1.0397069454f, 1.1293770075f, 1.2211159468f, 1.3080279827f, 1.4024800062f, 1.5056819916f,
    1.6227730513f, 1.7724959850f, 1.9430880547f, 2.2903931141f};

namespace {

// The allocation is fixed-point arithmetic on 32-bit registers that the
// encoder did alike: sums wrap, and a value's scale is found by shifting it
// up to the bit below its sign.
int32_t wrapped(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Left by s, or arithmetically right by -s.
int32_t shifted(int32_t v, int s) {
    if (s >= 0) return s >= 32 ? 0 : int32_t(uint32_t(v) << s);
    return s <= -32 ? (v < 0 ? -1 : 0) : v >> -s;
}

// Scales v up until its highest bit is bit 30; how far (31 for 0).
int normalize(int32_t& v) {
    if (v == 0) return 31;
    const uint32_t magnitude = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    const int s = std::max(0, 30 - (int(std::bit_width(magnitude)) - 1));
    v = shifted(v, s);
    return s;
}

// x / 2^unit, rounded half up.
int32_t rounded(int32_t x, int unit) { return ((x >> (unit - 1)) + 1) >> 1; }

// A first offset for a count of bits too many: the excess spread over the
// coefficients (4228 / 2^15 is 16 / 124), in the scale of the weights.
constexpr int32_t kSpread = 4228;
constexpr int kSpreadShift = 19;

using Weights = std::array<int16_t, kCoded>;

// The bits the weights get at an offset: each round((w - offset) / 2^unit)
// held to 0..kMaxBits. The search passes the offset as 16 bits.
int bits_at(const Weights& w, int unit, int16_t offset) {
    int sum = 0;
    for (int16_t x : w) sum += std::clamp<int32_t>(rounded(int32_t(x) - offset, unit), 0, kMaxBits);
    return sum;
}

}  // namespace

Allocation allocate_bits(const Levels& levels) {
    // The levels into 16 bits, weighted by 3/4.
    int32_t top = 0;
    for (int32_t v : levels) top = std::max(top, v);
    const int scale = normalize(top) - 16;
    Weights w{};
    int32_t total = 0;
    for (int i = 0; i < kCoded; ++i) {
        const int16_t s = int16_t(shifted(levels[i], scale));
        w[i] = int16_t((3 * s) >> 2);
        total += w[i];
    }
    // One bit is 2^unit of weight; the offset that gives every coefficient
    // what it is above it, kFrameBits in all, is searched for.
    const int unit = std::clamp(scale + 11, 1, 31);
    int32_t excess = wrapped(int64_t(total) - (int64_t(kFrameBits) << unit));
    const int excess_scale = unit + normalize(excess);
    int32_t offset = shifted((kSpread * (excess >> 16)) >> 15, unit - (kSpreadShift + excess_scale - 31));
    int got = bits_at(w, unit, int16_t(offset));
    if (got != kFrameBits) {
        // Steps of the size the miss suggests until the count crosses the
        // target, then halving between the two sides; at most 19 tries in all.
        int32_t step = got - kFrameBits;
        int step_scale = 0;
        for (; std::abs(step) <= 16383; ++step_scale) step *= 2;
        step = shifted((step * kSpread) >> 15, unit - (kSpreadShift + step_scale - 15));
        int32_t last_offset = offset;
        int last_got = got, tries = 1;
        for (; tries < 20; ++tries) {
            last_offset = offset;
            last_got = got;
            offset = wrapped(int64_t(offset) + step);
            got = bits_at(w, unit, int16_t(offset));
            if ((got - kFrameBits) * (last_got - kFrameBits) <= 0) break;
        }
        // more: the offset with too many bits; fewer: the one with too few.
        int32_t more = got > kFrameBits ? offset : last_offset, fewer = got > kFrameBits ? last_offset : offset;
        int more_got = got > kFrameBits ? got : last_got, fewer_got = got > kFrameBits ? last_got : got;
        for (; got != kFrameBits && tries <= 19; ++tries) {
            const int32_t middle = wrapped((int64_t(more) + fewer) >> 1);
            got = bits_at(w, unit, int16_t(middle));
            if (got > kFrameBits) {
                more = middle;
                more_got = got;
            } else {
                fewer = middle;
                fewer_got = got;
            }
        }
        const bool take_fewer = std::abs(more_got - kFrameBits) >= std::abs(fewer_got - kFrameBits);
        offset = take_fewer ? fewer : more;
    }
    Allocation bits{};
    int sum = 0;
    for (int i = 0; i < kCoded; ++i) {
        bits[i] = std::clamp<int32_t>(rounded(wrapped(int64_t(w[i]) - offset), unit), 0, kMaxBits);
        sum += bits[i];
    }
    // Too many: the coefficients past the frame's bits get none.
    if (sum > kFrameBits) {
        int used = 0;
        for (int& b : bits) {
            b = std::min(b, kFrameBits - used);
            used += b;
        }
    }
    return bits;
}

}  // namespace nelly

namespace {

using namespace nelly;

// Bits from the least significant end of each byte; past the end, zeros.
class LsbBits {
public:
    explicit LsbBits(const uint8_t* bytes) : bytes_(bytes) {}
    void seek(int bit) { at_ = bit; }
    unsigned take(int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++at_)
            if (at_ < int(kBlockBytes * 8)) v |= unsigned((bytes_[at_ >> 3] >> (at_ & 7)) & 1) << i;
        return v;
    }

private:
    const uint8_t* bytes_;
    int at_ = 0;
};

// The inverse MDCT's middle half: h[m] = sum over k of X[k] cos(pi/128
// (m + 64 + 1/2 + 64)(k + 1/2)); the rest of the 256 outputs mirror it.
struct Transform {
    std::array<std::array<float, kCoded>, kFrameSamples> cosines;
    std::array<float, kFrameSamples> rise, fall;  // the sine window's halves
    Transform() {
        for (size_t m = 0; m < kFrameSamples; ++m)
            for (int k = 0; k < kCoded; ++k) cosines[m][k] = float(std::cos(M_PI / 128 * (m + 128.5) * (k + 0.5)));
        for (size_t n = 0; n < kFrameSamples; ++n) {
            rise[n] = float(std::sin((n + 0.5) * M_PI / 256));
            fall[n] = float(std::sin((n + 128.5) * M_PI / 256));
        }
    }
};

const Transform& transform() {
    static const Transform t;
    return t;
}

int16_t to_sample(float v) {
    if (!(v > -32768.f)) return v < 0 ? -32768 : 0;  // NaN is silence
    return int16_t(std::lrint(std::min(v, 32767.f)));
}

}  // namespace

void NellymoserDecoder::frame(const float* x, std::vector<int16_t>& out) {
    const Transform& t = transform();
    std::array<float, kFrameSamples> h;
    for (size_t m = 0; m < kFrameSamples; ++m) {
        float sum = 0;
        for (int k = 0; k < kCoded; ++k) sum += x[k] * t.cosines[m][k];
        h[m] = sum;
    }
    // This frame's first half, windowed, plus the last frame's second half.
    constexpr size_t half = kFrameSamples / 2;
    for (size_t n = 0; n < half; ++n) out.push_back(to_sample(t.fall[n] * overlap_[n] - t.rise[n] * h[half - 1 - n]));
    for (size_t n = half; n < kFrameSamples; ++n)
        out.push_back(to_sample(t.rise[n] * h[n - half] + t.fall[n] * overlap_[kFrameSamples - 1 - n]));
    std::copy(h.begin() + half, h.end(), overlap_.begin());
}

void NellymoserDecoder::block(const uint8_t* bytes, std::vector<int16_t>& out) {
    LsbBits r(bytes);
    Levels levels;
    std::array<float, kCoded> amplitude;
    int32_t level = kFirstLevel[r.take(6)];
    for (int band = 0, at = 0; band < kBands; ++band) {
        if (band > 0) level += kLevelSteps[r.take(5)];
        // The transform sums without scaling: 1/8 brings it to 16 bits. A
        // level past any sound's is held there.
        const float a = float(std::exp2(std::min(level, 2048 * 40) / 2048.0) / 8);
        for (int j = 0; j < kBandWidths[size_t(band)]; ++j, ++at) {
            levels[size_t(at)] = level;
            amplitude[size_t(at)] = a;
        }
    }
    const Allocation bits = allocate_bits(levels);
    for (int f = 0; f < 2; ++f) {
        r.seek(kHeaderBits + f * kFrameBits);
        std::array<float, kCoded> x;
        for (int k = 0; k < kCoded; ++k) {
            const int b = bits[size_t(k)];
            if (b > 0) {
                x[size_t(k)] = kQuantized[size_t((1 << b) - 1 + int(r.take(b)))] * amplitude[size_t(k)];
            } else {
                noise_ = noise_ * 1664525u + 1013904223u;
                x[size_t(k)] = (noise_ & 0x80000000u ? -kNoiseLevel : kNoiseLevel) * amplitude[size_t(k)];
            }
        }
        frame(x.data(), out);
    }
}

void NellymoserDecoder::decode(std::span<const uint8_t> data, std::vector<int16_t>& out, size_t max_samples) {
    const size_t limit = max_samples == SIZE_MAX ? SIZE_MAX : out.size() + max_samples;
    size_t at = 0;
    if (!partial_.empty()) {
        at = std::min(data.size(), kBlockBytes - partial_.size());
        partial_.insert(partial_.end(), data.begin(), data.begin() + std::ptrdiff_t(at));
        if (partial_.size() < kBlockBytes) return;
        if (out.size() < limit) block(partial_.data(), out);
        partial_.clear();
    }
    for (; at + kBlockBytes <= data.size() && out.size() < limit; at += kBlockBytes) block(data.data() + at, out);
    if (out.size() >= limit) {
        out.resize(limit);
        return;
    }
    partial_.assign(data.begin() + std::ptrdiff_t(at), data.end());
}

}  // namespace swf::sound
