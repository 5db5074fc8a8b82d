// The mixer, sample for sample at 44.1 kHz (where resampling is the identity),
// and its resampling of the lower rates.
#include <gtest/gtest.h>

#include <memory>

#include "sound_measures.h"
#include "sound.h"
#include "swf/sound/mixer.h"

namespace {

using swf::sound::Mixer;
using swf::sound::Pcm;
using swf::sound::VoiceStart;

// Voices hold the sound through a shared pointer, so one result can be started several times
// without copying the samples. With two channels the samples are interleaved, left first.
std::shared_ptr<Pcm> pcm_of(std::vector<int16_t> samples, int channels = 1, unsigned rate = 44100) {
    auto p = std::make_shared<Pcm>();
    p->rate = rate;
    p->channels = channels;
    p->samples = std::move(samples);
    return p;
}

// 1, 2, 3, ... n: each output sample tells which source sample it came from.
std::vector<int16_t> counting(int n) {
    // Counting from 1 keeps every source sample distinct from the 0 the mixer writes for silence.
    std::vector<int16_t> s;
    for (int i = 1; i <= n; ++i) s.push_back(int16_t(i));
    return s;
}

// The left channel of frames of output.
std::vector<int16_t> left(Mixer& m, size_t frames) {
    // The mixer writes stereo, two values per frame. Each call moves the voices forward, so a
    // second call on the same mixer returns the frames that follow.
    std::vector<int16_t> out(frames * 2);
    m.mix(out.data(), frames);
    std::vector<int16_t> l;
    for (size_t i = 0; i < frames; ++i) l.push_back(out[2 * i]);
    return l;
}

TEST(Mixer, InAndOutPointsAndLoopsPlaySampleForSample) {
    struct Case {
        const char* name;
        uint32_t in, out;
        int loops;
        std::vector<int16_t> want;  // the first 12 output samples
    };
    // The in point is included and the out point is not: 1 to 4 of the sounds 1 2 3 4 5 plays 2 3
    // 4, and three loops give nine samples before the silence.
    const Case cases[] = {
        {"whole sound once", 0, UINT32_MAX, 1, {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}},
        {"in point skips the start", 2, UINT32_MAX, 1, {3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"out point ends early", 0, 3, 1, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"loops replay the range", 1, 4, 3, {2, 3, 4, 2, 3, 4, 2, 3, 4, 0, 0, 0}},
        {"two loops of the whole", 0, UINT32_MAX, 2, {1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 0, 0}},
        {"zero loops play once", 0, UINT32_MAX, 0, {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}},
        {"out point past the end is the end", 3, 99, 2, {4, 5, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Mixer m;
        VoiceStart v;
        v.pcm = pcm_of(counting(5));
        v.in_point = c.in;
        v.out_point = c.out;
        v.loops = c.loops;
        ASSERT_NE(m.start(v), 0u) << c.name;
        EXPECT_EQ(left(m, 12), c.want) << c.name;
        // Twelve frames are longer than the longest case, which has ten, so the voice must have
        // ended by itself and be reported as finished exactly once.
        EXPECT_EQ(m.active_voices(), 0) << c.name;
        EXPECT_EQ(m.take_finished().size(), 1u) << c.name;
    }
}

TEST(Mixer, EnvelopesInterpolateBetweenTheirPoints) {
    struct Case {
        const char* name;
        std::vector<swf::format::SoundEnvelopePoint> env;
        std::vector<int16_t> left, right;  // of a constant 8192 at samples 0, 2, 4, 6, 8
    };
    // A level of 32768 is full volume. In the fade, sample 2 lies a quarter of the way from 32768
    // to 0, so the level is 24576 and the output 8192 * 24576 / 32768 = 6144. The third case
    // crosses over: at sample 6 both sides are halfway, at 4096.
    const Case cases[] = {
        {"none: full level", {}, {8192, 8192, 8192, 8192, 8192}, {8192, 8192, 8192, 8192, 8192}},
        {"fade out over 8 samples", {{0, 32768, 32768}, {8, 0, 0}}, {8192, 6144, 4096, 2048, 0}, {8192, 6144, 4096, 2048, 0}},
        {"before the first point it holds", {{4, 0, 32768}, {8, 32768, 0}}, {0, 0, 0, 4096, 8192}, {8192, 8192, 8192, 4096, 0}},
        {"after the last it holds", {{0, 16384, 16384}}, {4096, 4096, 4096, 4096, 4096}, {4096, 4096, 4096, 4096, 4096}},
    };
    for (const auto& c : cases) {
        Mixer m;
        VoiceStart v;
        v.pcm = pcm_of(std::vector<int16_t>(20, 8192));
        v.envelope = c.env;
        m.start(v);
        std::vector<int16_t> out(20 * 2);
        m.mix(out.data(), 20);
        // Only the even samples are compared; frame 2k starts at value 4k of the interleaved
        // output.
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(out[2 * (2 * k)], c.left[k]) << c.name << " left at " << 2 * k;
            EXPECT_EQ(out[2 * (2 * k) + 1], c.right[k]) << c.name << " right at " << 2 * k;
        }
    }
}

TEST(Mixer, ChannelGainsPanAndSwapChannels) {
    struct Case {
        const char* name;
        swf::sound::ChannelGains g;
        int16_t left, right;  // from a stereo sound of left 1000, right 3000
    };
    // The first two gains make the left output, from source left and then source right. The last
    // two make the right output, from source right first and then source left. That order is why
    // {0, 1, 0, 1} swaps the channels and {1, 0, 1, 0} leaves them alone.
    const Case cases[] = {
        {"identity", {1, 0, 1, 0}, 1000, 3000},
        {"only the left channel", {1, 0, 0, 0}, 1000, 0},
        {"half volume", {0.5f, 0, 0.5f, 0}, 500, 1500},
        {"swapped", {0, 1, 0, 1}, 3000, 1000},
        {"both to both", {1, 1, 1, 1}, 4000, 4000},
    };
    for (const auto& c : cases) {
        Mixer m;
        VoiceStart v;
        v.pcm = pcm_of({1000, 3000, 1000, 3000}, 2);
        v.owner = 7;
        // Gains belong to the owner, not to a voice: set before anything plays, they must still
        // apply to the voice started next.
        m.set_gains(7, c.g);
        m.start(v);
        std::vector<int16_t> out(4);
        m.mix(out.data(), 2);
        EXPECT_EQ(out[0], c.left) << c.name;
        EXPECT_EQ(out[1], c.right) << c.name;
    }
}

TEST(Mixer, MonoPlaysOnBothChannelsAndTheSumSaturates) {
    Mixer m;
    VoiceStart loud;
    loud.pcm = pcm_of({30000, -30000, 100});
    m.start(loud);
    m.start(loud);
    std::vector<int16_t> out(6);
    m.mix(out.data(), 3);
    // Two voices add up to 60000 and -60000, which must be held at the ends of the 16-bit range
    // instead of wrapping round. The third sample, 200, shows that a sum within the range is left
    // as it is.
    EXPECT_EQ(out, (std::vector<int16_t>{32767, 32767, -32768, -32768, 200, 200}));
}

TEST(Mixer, ThirtyTwoVoicesAtOnceAndNoMore) {
    Mixer m;
    VoiceStart v;
    v.pcm = pcm_of({10, 10, 10});
    for (int i = 0; i < swf::sound::kMaxVoices; ++i) ASSERT_NE(m.start(v), 0u) << i;
    // The return value 0 means that no voice was started, so a real voice id is never 0.
    EXPECT_EQ(m.start(v), 0u);
    // All 32 voices are heard, 32 * 10 = 320. Asking for a fourth frame from sounds of three
    // samples also runs every voice to its end, which the next start depends on.
    EXPECT_EQ(left(m, 4), (std::vector<int16_t>{320, 320, 320, 0}));
    // Once they ended there is room again.
    EXPECT_NE(m.start(v), 0u);
}

TEST(Mixer, StopsByVoiceSoundAndOwner) {
    Mixer m;
    VoiceStart a, b;
    // The sounds are 100 samples long and only two frames get mixed, so no voice can end by itself
    // and blur the check on take_finished.
    a.pcm = b.pcm = pcm_of(std::vector<int16_t>(100, 100));
    a.tag = 1, a.owner = 10;
    b.tag = 2, b.owner = 20;
    uint32_t va = m.start(a);
    m.start(b);
    m.start(b);
    // Three voices at 100 give 300. Stopping tag 2 must remove both voices that carry it and leave
    // the first, which brings the sum to 100.
    EXPECT_EQ(left(m, 1), (std::vector<int16_t>{300}));
    m.stop_tag(2);
    EXPECT_EQ(left(m, 1), (std::vector<int16_t>{100}));
    EXPECT_TRUE(m.playing(va));
    m.stop_owner(10);
    EXPECT_FALSE(m.playing(va));
    EXPECT_EQ(m.active_voices(), 0);
    EXPECT_TRUE(m.take_finished().empty()) << "stopped voices are not finished ones";
}

// The audio output sleeps with its device closed while no voice plays: each
// voice that starts must wake it, and nothing that fails to start.
TEST(Mixer, EachStartedVoiceSignalsAndRefusedOnesDoNot) {
    Mixer m;
    int signals = 0;
    m.set_start_signal([&] { ++signals; });
    VoiceStart v;
    v.pcm = pcm_of({10, 10, 10});
    EXPECT_NE(m.start(v), 0u);
    EXPECT_EQ(signals, 1);
    // A stream counts as started, and as an active voice, before it has been fed any samples.
    EXPECT_NE(m.start_stream(22050, 2, 0, 0), 0u);
    EXPECT_EQ(signals, 2);
    EXPECT_EQ(m.active_voices(), 2);

    struct Refused {
        const char* name;
        VoiceStart v;
    };
    VoiceStart empty_range = v;
    // The sound has samples 0 to 2, so an in point of 3 leaves nothing to play and the start is
    // refused.
    empty_range.in_point = 3;
    const Refused refused[] = {{"no sound", VoiceStart{}}, {"in point at the end", empty_range}};
    for (const auto& r : refused) {
        EXPECT_EQ(m.start(r.v), 0u) << r.name;
        EXPECT_EQ(signals, 2) << r.name;
    }
    EXPECT_EQ(m.start_stream(0, 1, 0, 0), 0u);
    while (m.active_voices() < swf::sound::kMaxVoices) m.start(v);
    // Taken after the loop has filled the remaining places, since each of those starts signalled
    // too; from here on the count must not move.
    const int full = signals;
    EXPECT_EQ(m.start(v), 0u);
    EXPECT_EQ(m.start_stream(44100, 1, 0, 0), 0u);
    EXPECT_EQ(signals, full) << "no room for another voice";

    // Frees the voices first; with the mixer still full the next start would be refused, and an
    // unchanged count would prove nothing about the cleared signal.
    m.stop_all();
    m.set_start_signal(nullptr);
    EXPECT_NE(m.start(v), 0u);
    EXPECT_EQ(signals, full) << "a cleared signal is not called";
}

// Running dry doesn't end a stream voice: it gives silence and goes on with the next block.
// stream_played counts samples taken from the blocks, not frames mixed, so it is 3 after five
// frames. After the second block it is 3 + 2 = 5, with one sample still queued.
TEST(Mixer, StreamVoicesWaitForTheirNextBlock) {
    Mixer m;
    uint32_t s = m.start_stream(44100, 1, 0, 0);
    auto block = counting(3);
    m.feed(s, block.data(), block.size());
    EXPECT_EQ(left(m, 5), (std::vector<int16_t>{1, 2, 3, 0, 0}));
    EXPECT_EQ(m.stream_played(s), 3u);
    m.feed(s, block.data(), block.size());
    EXPECT_EQ(left(m, 2), (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(m.stream_played(s), 5u);
    EXPECT_EQ(m.stream_queued(s), 1u);
}

TEST(Mixer, LowerRatesResampleWithoutImages) {
    // A 1 kHz tone at 5.5, 11 and 22 kHz: at 44.1 kHz it keeps its level, and
    // the images of the source rate (rate - 1 kHz) stay 40 dB down.
    for (unsigned rate : {5512u, 11025u, 22050u}) {
        Mixer m;
        VoiceStart v;
        // Passing the rate as the length too makes each sound one second long.
        v.pcm = pcm_of(swfwriter::sineTone(1000, rate, rate, 10000), 1, rate);
        m.start(v);
        auto out = left(m, 44100);
        // Both measurements leave out the beginning and the end of the output, where the sound
        // starts and stops.
        double tone = soundtest::tone_power(out, 1000, 44100, 4000, 1, 30000);
        // 5512 stands for 5512.5 Hz, an eighth of 44100, so the image is looked for at 4512.5 Hz;
        // measuring half a hertz off would miss part of its power.
        double image = soundtest::tone_power(out, (rate == 5512 ? 5512.5 : rate) - 1000, 44100, 4000, 1, 30000);
        // The reference is the amplitude squared over 4, so a tone that keeps its level comes out
        // at 0 dB.
        EXPECT_NEAR(10 * std::log10(tone / (10000.0 * 10000 / 4)), 0, 0.5) << rate;
        EXPECT_LT(10 * std::log10(image / tone), -40) << rate;
        // The sound lasts as long at its own rate: one second.
        size_t end = out.size();
        while (end > 0 && out[end - 1] == 0) --end;
        // The tolerance covers the lowest rate, where 5512 samples played at 5512.5 Hz make 44096
        // frames. The buffer ends at 44100, so this finds a sound that stops too early, not one
        // that runs on.
        EXPECT_NEAR(double(end), 44100, 8) << rate;
    }
}

}  // namespace
