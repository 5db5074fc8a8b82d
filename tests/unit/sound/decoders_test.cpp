// The codecs: PCM layouts, ADPCM against the writer's own encoder, MP3
// against the WAV lame encoded.
#include <gtest/gtest.h>

#include <cstdio>

#include "sound_measures.h"
#include "sound.h"
#include "swf/sound/decoders.h"
#include "swf/sound/mp3_frames.h"

namespace {

namespace w = swfwriter;
using swf::format::SoundInfo;

// SoundInfo holds the codec and the rate twice, inside fmt and beside it, so both copies are set
// to the same value here; a test that changed one alone would describe a contradictory sound. The
// sample width and the stereo flag go into fmt only. The count is per channel, and mp3_seek keeps
// its default unless the caller sets it afterwards.
SoundInfo sound_of(uint8_t codec, unsigned rate, bool sixteen, bool stereo, uint32_t samples,
                   std::vector<uint8_t> data) {
    SoundInfo s;
    s.fmt.codec = codec;
    s.fmt.rate = rate;
    s.fmt.sixteen_bit = sixteen;
    s.fmt.stereo = stereo;
    s.format = codec;
    s.rate = rate;
    s.samples = samples;
    s.data = std::move(data);
    return s;
}

// Each case decodes into a fresh Pcm, so its values can't come from the case before. Channels and
// rate must be carried over from the SoundInfo as well as the samples.
TEST(PcmDecoding, LayoutsDecodeToSignedSixteenBits) {
    struct Case {
        const char* name;
        uint8_t codec;
        bool sixteen, stereo;
        std::vector<uint8_t> data;
        uint32_t samples;
        std::vector<int16_t> want;
    };
    // Eight-bit values are centred on 128 and scaled by 256: 0x00 gives (0 - 128) * 256 = -32768
    // and 0xff gives 127 * 256 = 32512, not 32767. The sample count is per channel, so the stereo
    // case with a count of 2 expects four values. The last case announces two samples but has
    // bytes for only one and a half, and still succeeds with the one that is complete.
    const Case cases[] = {
        {"8-bit mono is unsigned", 3, false, false, {0x00, 0x80, 0xff}, 3, {-32768, 0, 32512}},
        {"8-bit stereo interleaves", 3, false, true, {0x80, 0x00, 0xc0, 0x40}, 2, {0, -32768, 16384, -16384}},
        {"16-bit mono little-endian", 3, true, false, {0x01, 0x00, 0xff, 0x7f, 0x00, 0x80}, 3, {1, 32767, -32768}},
        {"16-bit stereo", 3, true, true, {0x10, 0x00, 0xf0, 0xff}, 1, {16, -16}},
        {"native order is little-endian", 0, true, false, {0x34, 0x12}, 1, {0x1234}},
        {"the sample count cuts longer data", 3, true, false, {1, 0, 2, 0, 3, 0}, 2, {1, 2}},
        {"an odd trailing byte is dropped", 3, true, false, {1, 0, 2}, 2, {1}},
    };
    for (const auto& c : cases) {
        swf::sound::Pcm pcm;
        ASSERT_TRUE(swf::sound::decode_sound(sound_of(c.codec, 22050, c.sixteen, c.stereo, c.samples, c.data), pcm))
            << c.name;
        EXPECT_EQ(pcm.samples, c.want) << c.name;
        EXPECT_EQ(pcm.channels, c.stereo ? 2 : 1) << c.name;
        EXPECT_EQ(pcm.rate, 22050u) << c.name;
    }
}

// The sound has 200 bytes and a count of 100, so it is not refused for being empty: the codec
// number alone has to make decode_sound return false. The Pcm must then stay without samples.
TEST(Decoding, CodecsWithoutDecoderAreSilent) {
    for (uint8_t codec : {11, 7, 15}) {
        swf::sound::Pcm pcm;
        EXPECT_FALSE(swf::sound::decode_sound(sound_of(codec, 44100, true, false, 100, std::vector<uint8_t>(200, 7)), pcm))
            << int(codec);
        EXPECT_TRUE(pcm.samples.empty());
    }
}

TEST(AdpcmDecoding, FollowsTheWritersEncoderAtEveryCodeSize) {
    // A 440 Hz tone over three packets (4096 samples each), mono and stereo.
    // Fewer bits give more noise, but each size keeps the tone.
    struct Case {
        int bits;
        double min_snr_db;
    };
    // The floor rises by 6 dB with each added bit, which is about what one more bit of resolution
    // gives a quantiser.
    const Case cases[] = {{2, 6}, {3, 12}, {4, 18}, {5, 24}};
    for (int channels : {1, 2}) {
        // 10000 samples per channel fill two packets of 4096 and leave 1808 for a third, so the
        // test also covers a packet that is not full. For stereo the vector is interleaved and
        // holds 20000 values.
        auto tone = w::sineTone(440, 22050, 10000, 12000, channels);
        for (const auto& c : cases) {
            auto bytes = w::encodeAdpcm(tone, channels, c.bits);
            std::vector<int16_t> out;
            swf::sound::decode_adpcm(bytes, channels, out);
            // The last byte's spare bits may read as one more code.
            ASSERT_GE(out.size(), tone.size()) << c.bits << " bits, " << channels << " channels";
            ASSERT_LE(out.size(), tone.size() + size_t(channels)) << c.bits << " bits, " << channels << " channels";
            // Cuts off the extra code allowed above, so that both vectors have the same length
            // before they are compared.
            out.resize(tone.size());
            double snr = soundtest::snr_db(tone, out);
            EXPECT_GE(snr, c.min_snr_db) << c.bits << " bits, " << channels << " channels";
            // Each packet starts from its stored sample exactly.
            for (size_t packet = 0; packet < 3; ++packet)
                for (int ch = 0; ch < channels; ++ch) {
                    // Index of the packet's first value for this channel in interleaved data:
                    // packet 1, channel 1 of stereo is 1 * 4096 * 2 + 1 = 8193. The match is
                    // exact, at any code size, because an error carried over from the previous
                    // packet would show up here.
                    size_t i = packet * 4096 * size_t(channels) + size_t(ch);
                    EXPECT_EQ(out[i], tone[i]);
                }
        }
    }
}

TEST(AdpcmDecoding, CodeSizesGiveTheIndexTablesSteps) {
    // From silence, a full-scale step: the largest code climbs the index by
    // the table's largest move, so more bits reach the target sooner.
    std::vector<int16_t> step(200, 0);
    // Twenty silent samples come first, so the step size has no reason to have grown when the jump
    // to 20000 arrives.
    for (size_t i = 20; i < step.size(); ++i) step[i] = 20000;
    // Indexed directly by the code size, 2 to 5; entries 0 and 1 stay unused.
    size_t reached[6] = {};
    for (int bits = 2; bits <= 5; ++bits) {
        std::vector<int16_t> out;
        swf::sound::decode_adpcm(w::encodeAdpcm(step, 1, bits), 1, out);
        ASSERT_GE(out.size(), step.size());
        // The search starts at the jump and stops at the first output between 18000 and 22000. If
        // there is none, i ends at out.size() and the check below reports it.
        size_t i = 20;
        while (i < out.size() && std::abs(out[i] - 20000) > 2000) ++i;
        reached[bits] = i;
        EXPECT_LT(i, out.size()) << bits << " bits never reach the step";
    }
    // Equality is allowed because two neighbouring sizes may arrive at the same sample; only a
    // larger size being slower is an error.
    EXPECT_GE(reached[2], reached[3]);
    EXPECT_GE(reached[3], reached[4]);
    EXPECT_GE(reached[4], reached[5]);
}

TEST(AdpcmDecoding, StopsAtTheSampleLimit) {
    // 2-bit codes stand for 8 samples a byte: the decoder stops where it is told.
    auto bytes = w::encodeAdpcm(w::sineTone(440, 22050, 20000, 12000), 1, 2);
    // The limits cover no output at all, the packet's stored sample alone, a stop inside the
    // second packet (past 4096) and a stop one short of the 20000 encoded. The size must match
    // exactly, so unlike an unlimited decode there is no room for a spare code.
    for (size_t limit : {size_t(0), size_t(1), size_t(5000), size_t(19999)}) {
        std::vector<int16_t> out;
        swf::sound::decode_adpcm(bytes, 1, out, limit);
        EXPECT_EQ(out.size(), limit);
    }
}

TEST(Mp3Frames, HeadersOfEveryMpegVersion) {
    struct Case {
        uint8_t b1, b2, b3;
        unsigned rate, bitrate;
        int channels;
        size_t length;
    };
    // The length is in bytes, rounded down: 144 * 128000 / 44100 = 417.96 gives 417 for MPEG 1,
    // and the padding bit makes it 418. MPEG 2 and 2.5 use 72 instead of 144, as their Layer III
    // frames hold half the samples: 72 * 64000 / 22050 gives 208, and 72 * 32000 / 8000 is exactly
    // 288.
    const Case cases[] = {
        {0xfb, 0x90, 0x00, 44100, 128000, 2, 417},  // MPEG 1, 128 kbit/s, stereo
        {0xfb, 0x92, 0xc0, 44100, 128000, 1, 418},  // padded, mono
        {0xf3, 0x80, 0x00, 22050, 64000, 2, 208},   // MPEG 2
        {0xe3, 0x40, 0xc0, 11025, 32000, 1, 208},   // MPEG 2.5
        {0xe3, 0x48, 0xc0, 8000, 32000, 1, 288},
    };
    for (const auto& c : cases) {
        uint8_t h[4] = {0xff, c.b1, c.b2, c.b3};
        swf::sound::Mp3FrameHeader fh;
        ASSERT_TRUE(swf::sound::parse_mp3_header(h, fh)) << std::hex << int(c.b1) << int(c.b2);
        EXPECT_EQ(fh.rate, c.rate);
        EXPECT_EQ(fh.bitrate, c.bitrate);
        EXPECT_EQ(fh.channels, c.channels);
        EXPECT_EQ(fh.length, c.length);
    }
    // Each of these has a valid sync and differs in one field: Layer II instead of III, bitrate
    // index 0 (free format), and the reserved sample rate index 3.
    const uint8_t layer2[4] = {0xff, 0xfd, 0x90, 0x00}, free_rate[4] = {0xff, 0xfb, 0x00, 0x00},
                  bad_rate[4] = {0xff, 0xfb, 0x9c, 0x00};
    swf::sound::Mp3FrameHeader fh;
    EXPECT_FALSE(swf::sound::parse_mp3_header(layer2, fh));
    EXPECT_FALSE(swf::sound::parse_mp3_header(free_rate, fh));
    EXPECT_FALSE(swf::sound::parse_mp3_header(bad_rate, fh));
}

// lame encodes a tone; the MP3 path decodes it back near the source.
TEST(Mp3Decoding, DecodesMpeg1And2AndTwoPointFiveNearTheSource) {
    struct Case {
        unsigned rate;
        int channels, kbps;
        double min_snr_db;
    };
    const Case cases[] = {{44100, 2, 128, 20}, {44100, 1, 64, 20}, {22050, 1, 32, 15}, {11025, 1, 16, 10}};
    for (const auto& c : cases) {
        const size_t frames = c.rate;  // one second
        auto tone = w::sineTone(440, c.rate, frames, 10000, c.channels);
        auto mp3 = soundtest::lame(tone, c.rate, c.channels, c.kbps);
        // Returning here skips the remaining cases too, so without the encoder the test counts as
        // skipped, not failed.
        if (mp3.empty()) GTEST_SKIP() << "lame is not installed";
        swf::sound::Pcm pcm;
        SoundInfo s = sound_of(2, c.rate, true, c.channels == 2, uint32_t(frames), mp3);
        ASSERT_TRUE(swf::sound::decode_sound(s, pcm)) << c.rate;
        EXPECT_EQ(pcm.rate, c.rate);
        EXPECT_EQ(pcm.channels, c.channels);
        // The codec's delay: the offset where the decoded tone matches best.
        size_t best = 0;
        double best_snr = -100;
        // Compares 4000 frames, starting 2000 frames into the source to keep clear of the codec's
        // start. The last window ends at 2000 + 2999 + 4000 = 8999 frames, inside the 11025 of the
        // shortest case. Offsets are multiplied by the channel count so that left is never
        // compared with right.
        for (size_t d = 0; d < 3000; ++d) {
            double snr = soundtest::snr_db(tone, pcm.samples, 2000 * size_t(c.channels),
                                           (2000 + d) * size_t(c.channels), 4000 * size_t(c.channels));
            // The tone repeats about every rate / 440 frames, so several delays match almost
            // equally well; the strict comparison keeps the earliest of equal ones.
            if (snr > best_snr) best_snr = snr, best = d;
        }
        EXPECT_GE(best_snr, c.min_snr_db) << c.rate << " Hz, delay " << best;
        // With that delay as the latency seek, the tone starts at sample 0.
        s.mp3_seek = int16_t(best);
        // Decodes into the same Pcm again, so the new samples have to replace the old ones;
        // appended to them, the unshifted start would still be the part compared. The delay is
        // below 3000 and fits the int16_t.
        ASSERT_TRUE(swf::sound::decode_sound(s, pcm));
        EXPECT_GE(soundtest::snr_db(tone, pcm.samples, 2000 * size_t(c.channels), 2000 * size_t(c.channels),
                                    4000 * size_t(c.channels)),
                  c.min_snr_db);
        std::printf("[ MP3 ] %u Hz %d ch %d kbit/s: SNR %.1f dB, codec delay %zu samples\n", c.rate, c.channels,
                    c.kbps, best_snr, best);
    }
}

}  // namespace
