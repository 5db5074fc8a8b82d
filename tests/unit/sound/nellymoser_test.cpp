// Nellymoser: tones through the test's own encoder and back at every rate
// the format names, streams cut anywhere, the bit allocation's bounds, and
// blocks that are damaged or cut short.
#include <gtest/gtest.h>

#include <random>

#include "nellymoser_encoder.h"
#include "sound.h"
#include "sound_measures.h"
#include "swf/sound/decoders.h"

namespace {

namespace w = swfwriter;
using swf::format::SoundInfo;
using swf::sound::NellymoserDecoder;

// The frequency, in steps of 10 Hz, where most of the power is.
double strongest_hz(const std::vector<int16_t>& s, double rate, size_t first) {
    double best_hz = 0, best = -1;
    for (double hz = 50; hz < rate / 2; hz += 10) {
        double p = soundtest::tone_power(s, hz, rate, first);
        if (p > best) best = p, best_hz = hz;
    }
    return best_hz;
}

double rms(const std::vector<int16_t>& s, size_t first, size_t count) {
    double sum = 0;
    for (size_t i = first; i < first + count && i < s.size(); ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(count));
}

SoundInfo nelly_sound(uint8_t codec, uint8_t rate_bits, uint32_t samples, std::vector<uint8_t> data,
                      bool stereo = false) {
    SoundInfo s;
    s.fmt.codec = codec;
    s.fmt.rate = swf::format::sound_rate(rate_bits, codec);
    s.fmt.stereo = stereo;
    s.format = codec;
    s.rate = s.fmt.rate;
    s.samples = samples;
    s.data = std::move(data);
    return s;
}

TEST(NellymoserDecoding, TonesComeBackAtTheirFrequencyAndLevelAtEveryRate) {
    struct Case {
        uint8_t codec, rate_bits;
        unsigned rate;
        double hz;
    };
    const Case cases[] = {
        {4, 0, 16000, 1000}, {5, 0, 8000, 440},  {6, 0, 5512, 440},
        {6, 1, 11025, 700},  {6, 2, 22050, 2500}, {6, 3, 44100, 5000},
    };
    for (const Case& c : cases) {
        const std::string what = "codec " + std::to_string(c.codec) + " at " + std::to_string(c.rate);
        const double rate = c.rate == 5512 ? 5512.5 : c.rate;
        const size_t frames = 40 * 256;
        auto tone = w::sineTone(c.hz, unsigned(rate), frames, 12000);
        // A stereo flag does not make Nellymoser stereo.
        swf::sound::Pcm pcm;
        ASSERT_TRUE(swf::sound::decode_sound(nelly_sound(c.codec, c.rate_bits, frames,
                                                         soundtest::encode_nellymoser(tone), true),
                                             pcm))
            << what;
        EXPECT_EQ(pcm.rate, c.rate) << what;
        EXPECT_EQ(pcm.channels, 1) << what;
        ASSERT_EQ(pcm.samples.size(), frames) << what;
        // Past the first block the tone is there, 128 samples late, at its level.
        EXPECT_EQ(strongest_hz(pcm.samples, rate, 512), c.hz) << what;
        const double want = rms(tone, 512 - 128, frames - 1024), got = rms(pcm.samples, 512, frames - 1024);
        EXPECT_NEAR(20 * std::log10(got / want), 0, 0.5) << what;
        EXPECT_GE(soundtest::snr_db(tone, pcm.samples, 512 - 128, 512, frames - 1024), 20) << what;
    }
}

TEST(NellymoserDecoding, EachBlockIs256SamplesAndAStreamMayCutAnywhere) {
    auto tone = w::sineTone(600, 16000, 20 * 256, 9000);
    auto bytes = soundtest::encode_nellymoser(tone);
    std::vector<int16_t> whole;
    NellymoserDecoder().decode(bytes, whole);
    ASSERT_EQ(whole.size(), 20u * 256);
    for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(100), size_t(129)}) {
        NellymoserDecoder d;
        std::vector<int16_t> parts;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            d.decode(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)), parts);
            // Only whole blocks come out.
            EXPECT_EQ(parts.size(), std::min(at + piece, bytes.size()) / 64 * 256) << piece;
        }
        EXPECT_EQ(parts, whole) << "pieces of " << piece << " bytes";
    }
    // A stream decoder does the same with its blocks, and says mono.
    swf::format::StreamHead head;
    head.stream.codec = 6;
    head.stream.rate = 22050;
    head.stream.stereo = true;
    swf::sound::StreamDecoder stream(head);
    std::vector<int16_t> streamed;
    stream.block(std::span(bytes).subspan(0, 200), streamed);
    stream.block(std::span(bytes).subspan(200), streamed);
    EXPECT_EQ(streamed, whole);
    EXPECT_EQ(stream.channels(), 1);
    EXPECT_EQ(stream.rate(), 22050u);
    // The sample limit and a DefineSound's sample count cut the output.
    std::vector<int16_t> limited;
    NellymoserDecoder().decode(bytes, limited, 1000);
    EXPECT_EQ(limited, std::vector<int16_t>(whole.begin(), whole.begin() + 1000));
    swf::sound::Pcm pcm;
    ASSERT_TRUE(swf::sound::decode_sound(nelly_sound(4, 0, 3000, bytes), pcm));
    EXPECT_EQ(pcm.samples, std::vector<int16_t>(whole.begin(), whole.begin() + 3000));
}

// Blocks whose header is the first level's index, then one step index for
// every other band; their coefficient bits all zero.
std::vector<uint8_t> hand_made(size_t blocks, unsigned first, const std::vector<unsigned>& steps) {
    std::vector<uint8_t> out(blocks * 64, 0);
    for (size_t b = 0; b < blocks; ++b) {
        soundtest::NellyBitWriter w(out, b * 64);
        w.put(first, 6);
        for (unsigned s : steps) w.put(s, 5);
    }
    return out;
}

TEST(NellymoserDecoding, HandMadeBlocksFollowTheirHeader) {
    // Every level at its lowest: silence, almost.
    std::vector<int16_t> out;
    NellymoserDecoder().decode(std::vector<uint8_t>(64, 0), out);
    ASSERT_EQ(out.size(), 256u);
    for (int16_t s : out) EXPECT_LE(std::abs(s), 1);
    // The first band (the lowest 2 of 128 bins) loud, the others 6 octaves
    // down: the sound is below rate / 128.
    out.clear();
    NellymoserDecoder().decode(hand_made(8, 40, std::vector<unsigned>(22, 0)), out);
    ASSERT_EQ(out.size(), 8u * 256);
    EXPECT_LE(strongest_hz(out, 16000, 256), 16000.0 / 128);
    EXPECT_GT(rms(out, 256, 7 * 256), 50);
    // Level all the way (a step of -1), then the top band (the 15 bins
    // below 124) 6 octaves up: the sound is there, above 0.85 of Nyquist.
    std::vector<unsigned> rising(21, 17);
    rising.push_back(31);
    out.clear();
    NellymoserDecoder().decode(hand_made(8, 10, rising), out);
    EXPECT_GT(strongest_hz(out, 16000, 256), 8000 * 0.85);
}

TEST(NellymoserDecoding, AllocationStaysInTheFrameAndFollowsTheLevels) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> first(0, 63), step(0, 31);
    for (int round = 0; round < 500; ++round) {
        swf::sound::nelly::Levels levels{};
        // Levels as encoders make them: from silence up to loud.
        int32_t level = swf::sound::nelly::kFirstLevel[size_t(first(rng))];
        for (int band = 0, at = 0; band < swf::sound::nelly::kBands; ++band) {
            const int32_t next = level + swf::sound::nelly::kLevelSteps[size_t(step(rng))];
            if (band > 0 && next >= 0 && next < 40000) level = next;
            for (int j = 0; j < swf::sound::nelly::kBandWidths[size_t(band)]; ++j) levels[size_t(at++)] = level;
        }
        auto bits = swf::sound::nelly::allocate_bits(levels);
        int sum = 0;
        for (int i = 0; i < swf::sound::nelly::kCoded; ++i) {
            ASSERT_GE(bits[size_t(i)], 0);
            ASSERT_LE(bits[size_t(i)], 6);
            sum += bits[size_t(i)];
            // A louder coefficient never gets fewer bits (but where the last
            // bits ran out).
            for (int j = 0; j < i; ++j) {
                if (levels[size_t(j)] < levels[size_t(i)] && sum < swf::sound::nelly::kFrameBits) {
                    EXPECT_LE(bits[size_t(j)], bits[size_t(i)]);
                }
            }
        }
        EXPECT_LE(sum, swf::sound::nelly::kFrameBits);
    }
}

TEST(NellymoserDecoding, DamagedAndShortDataNeverGoWrong) {
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t size : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(65), size_t(64 * 7 + 5)}) {
        for (int fill : {-1, 0x00, 0xff, 0xaa}) {
            std::vector<uint8_t> data(size);
            for (auto& b : data) b = uint8_t(fill < 0 ? byte(rng) : fill);
            swf::sound::Pcm pcm;
            ASSERT_TRUE(swf::sound::decode_sound(nelly_sound(6, 2, 1u << 20, data), pcm));
            EXPECT_EQ(pcm.samples.size(), size / 64 * 256) << size;
        }
    }
}

}  // namespace
