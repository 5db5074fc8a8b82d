// Sounds of the timeline through the player: StartSound and its sound info,
// stream blocks in step with the frames, stopAllSounds, button sounds.
#include <gtest/gtest.h>

#include "../../../bench/sound_load.h"
#include "nellymoser_encoder.h"
#include "sound.h"
#include "sound_measures.h"
#include "swf/movies.h"

namespace {

namespace w = swfwriter;
using swftest::load;

constexpr int kFps = 10;
constexpr size_t kFrameSamples = 44100 / kFps;

std::unique_ptr<swf::Player> load_at(std::vector<w::Tag> tags, double fps = kFps) {
    w::Movie m;
    m.frameSize = {0, 2000, 0, 2000};
    m.frameRate = fps;
    m.tags = std::move(tags);
    std::string error;
    auto p = swf::Player::load(w::encodeMovie(m), error);
    if (!p) throw std::runtime_error(error);
    return p;
}

// The left channel of one frame's share of sound.
std::vector<int16_t> frame_sound(swf::Player& p, size_t frames = kFrameSamples) {
    std::vector<int16_t> out(frames * 2);
    p.mix_audio(out.data(), frames);
    std::vector<int16_t> l;
    for (size_t i = 0; i < frames; ++i) l.push_back(out[2 * i]);
    return l;
}

bool all_equal(const std::vector<int16_t>& s, int16_t v) {
    return std::all_of(s.begin(), s.end(), [v](int16_t x) { return x == v; });
}

w::Tag constant_sound(uint16_t id, int16_t value, size_t frames) {
    return w::definePcmSound(id, std::vector<int16_t>(frames, value), false, w::sound_rate::k44);
}

TEST(TimelineSound, StartSoundPlaysFromItsFrameAndItsInfoApplies) {
    struct Case {
        const char* name;
        w::SoundInfo second;  // of a StartSound on frame 2 after one on frame 1
        int16_t frame2_level;
    };
    w::SoundInfo stop, no_multiple;
    stop.stop = true;
    no_multiple.noMultiple = true;
    const Case cases[] = {
        {"a second voice adds", {}, 200},
        {"the stop flag stops the sound", stop, 0},
        {"no-multiple leaves the playing one alone", no_multiple, 100},
    };
    for (const auto& c : cases) {
        auto p = load_at({constant_sound(1, 100, 44100), w::startSound(1), w::showFrame(), w::startSound(1, c.second),
                          w::showFrame(), w::showFrame()});
        EXPECT_TRUE(all_equal(frame_sound(*p), 100)) << c.name;
        p->advance();
        EXPECT_TRUE(all_equal(frame_sound(*p), c.frame2_level)) << c.name;
    }
}

TEST(TimelineSound, StartSound2NamesItsSoundByClass) {
    auto p = load_at({constant_sound(3, 250, 1000), w::exportAssets({{3, "Beep"}}), w::startSound2("Beep"),
                      w::startSound2("Nothing"), w::showFrame()});
    auto s = frame_sound(*p, 1200);
    EXPECT_EQ(s[0], 250);
    EXPECT_EQ(s[999], 250);
    EXPECT_EQ(s[1000], 0);
}

TEST(TimelineSound, FramesPassedOverBySeekStaySilent) {
    w::Actions go;
    go.gotoFrame(3).op("Play");
    auto p = load_at({constant_sound(1, 100, 44100), w::doAction(go), w::showFrame(), w::startSound(1),
                      w::showFrame(), w::showFrame(), w::showFrame(), w::showFrame()});
    p->advance();  // frame 2 was passed over on the way to 4
    EXPECT_TRUE(all_equal(frame_sound(*p), 0));
}

TEST(TimelineSound, StopAllSoundsSilencesEveryVoice) {
    w::Actions stop_all;
    stop_all.op(0x09);
    auto p = load_at({constant_sound(1, 100, 44100), constant_sound(2, 7, 44100), w::startSound(1), w::startSound(2),
                      w::showFrame(), w::doAction(stop_all), w::showFrame(), w::showFrame()});
    EXPECT_TRUE(all_equal(frame_sound(*p), 107));
    p->advance();
    EXPECT_TRUE(all_equal(frame_sound(*p), 0));
}

// A stream whose block k holds the value k + 1 throughout.
std::vector<w::Tag> stream_movie(int frames, std::vector<w::Tag> extra = {}) {
    std::vector<w::Tag> tags{w::soundStreamHead({3, w::sound_rate::k44, true, false}, uint16_t(kFrameSamples))};
    for (auto& t : extra) tags.push_back(std::move(t));
    for (int k = 0; k < frames; ++k) {
        tags.push_back(w::soundStreamBlock(w::pcmBytes(std::vector<int16_t>(kFrameSamples, int16_t(k + 1)))));
        tags.push_back(w::showFrame());
    }
    return tags;
}

TEST(StreamSound, StaysInStepWithTheFramesOverALongMovie) {
    const int frames = 1500;  // two and a half minutes at 10 fps
    auto p = load_at(stream_movie(frames));
    for (int loop = 0; loop < 2; ++loop) {
        for (int k = 1; k <= frames; ++k) {
            if (k > 1 || loop > 0) p->advance();
            ASSERT_EQ(p->current_frame(), k);
            auto s = frame_sound(*p);
            ASSERT_TRUE(all_equal(s, int16_t(k))) << "frame " << k << " of loop " << loop << " plays " << s[0] << ".."
                                                  << s.back();
            // After its share, the sound has reached the next frame.
            ASSERT_EQ(p->sound_frame(), std::optional<int>(k + 1)) << k;
            // What the device still holds has not been heard yet.
            ASSERT_EQ(p->sound_frame(kFrameSamples), std::optional<int>(k)) << k;
        }
    }
}

TEST(StreamSound, LeadsItsTimelineBySoundBufTime) {
    // _soundbuftime set on frame 1, the stream from frame 2 on, played to
    // frame 100; then the timeline is held: the sound plays on as far as it
    // was decoded ahead, and waits. 0.5 s at least, 10 s at most.
    struct Case {
        int seconds;
        size_t frames_ahead;
    } cases[] = {{1, 10}, {2, 20}, {5, 50}, {0, 5}, {-4, 5}, {60, 100}};
    for (const Case& c : cases) {
        w::Actions set;
        set.pushString("_soundbuftime").pushInt(c.seconds).op(0x1D);
        std::vector<w::Tag> tags{w::doAction(set), w::showFrame()};
        for (auto& t : stream_movie(300)) tags.push_back(std::move(t));
        auto p = load_at(tags);
        for (int k = 2; k <= 100; ++k) {
            p->advance();
            frame_sound(*p);
        }
        auto held = frame_sound(*p, 150 * kFrameSamples);
        const size_t sounding = size_t(std::count_if(held.begin(), held.end(), [](int16_t v) { return v != 0; }));
        EXPECT_EQ(sounding, c.frames_ahead * kFrameSamples) << c.seconds << " s";
        EXPECT_EQ(held[0], 100) << "the held sound goes on with frame 101's block";
    }
}

TEST(StreamSound, RestartsWhereAGotoLandsAndStopsWithItsTimeline) {
    auto p = load_at(stream_movie(100));
    frame_sound(*p);
    p->goto_frame(60, true);
    EXPECT_TRUE(all_equal(frame_sound(*p), 60));
    p->advance();
    EXPECT_TRUE(all_equal(frame_sound(*p), 61));
    p->goto_frame(10, true);  // back: it starts again there
    EXPECT_TRUE(all_equal(frame_sound(*p), 10));
    p->stop();
    p->advance();
    EXPECT_TRUE(all_equal(frame_sound(*p), 0)) << "a stopped timeline's stream is silent";
    EXPECT_EQ(p->sound_frame(), std::nullopt);
}

TEST(StreamSound, EndsWithItsLastBlockThoughTheTimelineGoesOn) {
    // 20 frames of stream, then 30 without: once its sound is out, the
    // timeline is paced by the clock again (a host holding frames for the
    // sound would wait for ever).
    auto tags = stream_movie(20);
    for (int k = 0; k < 30; ++k) tags.push_back(w::showFrame());
    auto p = load_at(tags);
    for (int k = 1; k <= 20; ++k) {
        if (k > 1) p->advance();
        frame_sound(*p);
    }
    p->advance();
    EXPECT_TRUE(all_equal(frame_sound(*p), 0));
    p->advance();
    EXPECT_EQ(p->sound_frame(), std::nullopt);
}

TEST(StreamSound, LowerRatesFillTheirFrames) {
    // 11 kHz blocks of 1102.5 samples alternate 1102 and 1103: the stream
    // never runs dry between frames.
    std::vector<w::Tag> tags{w::soundStreamHead({3, w::sound_rate::k11, true, false}, 1102)};
    size_t fed = 0;
    for (int k = 0; k < 40; ++k) {
        size_t want = size_t((k + 1) * 11025 / kFps) - fed;
        fed += want;
        tags.push_back(w::soundStreamBlock(w::pcmBytes(std::vector<int16_t>(want, 5000))));
        tags.push_back(w::showFrame());
    }
    auto p = load_at(tags);
    for (int k = 1; k < 40; ++k) {
        if (k > 1) p->advance();
        auto s = frame_sound(*p);
        size_t quiet = size_t(std::count_if(s.begin() + (k == 1 ? 16 : 0), s.end(), [](int16_t v) { return std::abs(v - 5000) > 50; }));
        ASSERT_EQ(quiet, 0u) << "frame " << k;
    }
}

TEST(StreamSound, Mp3StreamsSkipTheirSeekAndPlayTheirSource) {
    // lame's tone as a stream: the first block's seek (lame's delay) is
    // skipped, so frame k's share of sound is the source's frame k.
    auto tone = w::sineTone(440, 44100, 44100 * 3, 10000);
    auto mp3 = soundtest::lame(tone, 44100, 1, 128);
    if (mp3.empty()) GTEST_SKIP() << "lame is not installed";
    w::Movie m;
    m.frameSize = {0, 2000, 0, 2000};
    m.frameRate = kFps;
    m.tags = soundbench::Mp3StreamTags(mp3, kFps, 1105);
    std::string error;
    auto p = swf::Player::load(w::encodeMovie(m), error);
    ASSERT_TRUE(p) << error;
    std::vector<int16_t> heard;
    for (int k = 1; k <= 25; ++k) {
        if (k > 1) p->advance();
        auto s = frame_sound(*p);
        heard.insert(heard.end(), s.begin(), s.end());
    }
    EXPECT_GE(soundtest::snr_db(tone, heard, 2000, 2000, 100000), 20);
}

TEST(StreamSound, NellymoserSoundsAndStreamsPlayTheirTone) {
    // A 16 kHz stream (its frames take whole blocks, 6 or 7 of 256 samples)
    // and a 22 kHz DefineSound started on frame 1, each heard at 44.1 kHz.
    struct Case {
        const char* name;
        bool stream;
        double hz;
    };
    for (const Case& c : {Case{"stream", true, 1000}, Case{"event sound", false, 3000}}) {
        const unsigned rate = c.stream ? 16000 : 22050;
        auto bytes = soundtest::encode_nellymoser(w::sineTone(c.hz, rate, rate * 2, 12000));
        std::vector<w::Tag> tags;
        if (c.stream) {
            tags.push_back(w::soundStreamHead({4, w::sound_rate::k5, true, false}, 1600));
            size_t fed = 0;
            for (int k = 0; k < 18; ++k) {
                size_t until = std::min(bytes.size(), size_t((k + 1) * 1600 / 256 + 1) * 64);
                tags.push_back(w::soundStreamBlock(w::Bytes(bytes.begin() + long(fed), bytes.begin() + long(until))));
                tags.push_back(w::showFrame());
                fed = until;
            }
        } else {
            tags.push_back(w::defineSound(1, {6, w::sound_rate::k22, true, false}, rate * 2, bytes));
            tags.push_back(w::startSound(1));
            for (int k = 0; k < 18; ++k) tags.push_back(w::showFrame());
        }
        auto p = load_at(tags);
        std::vector<int16_t> heard;
        for (int k = 1; k <= 15; ++k) {
            if (k > 1) p->advance();
            auto s = frame_sound(*p);
            heard.insert(heard.end(), s.begin(), s.end());
        }
        const double at = soundtest::tone_power(heard, c.hz, 44100, 4410);
        for (double other : {c.hz / 2, c.hz * 0.8, c.hz * 1.25, c.hz * 2})
            EXPECT_GT(at, 100 * soundtest::tone_power(heard, other, 44100, 4410)) << c.name << " " << other;
        EXPECT_NEAR(2 * std::sqrt(at), 12000, 600) << c.name;  // the amplitude
    }
}

TEST(ButtonSound, TransitionsPlayTheirSounds) {
    // A button over the whole stage: rolling over plays sound 11, pressing 12.
    w::ButtonRecord rec;
    rec.states = 0x0f;
    rec.character = 1;
    rec.depth = 1;
    w::SoundInfo plain;
    auto p = load_at({swftest::square(1, {255, 0, 0, 255}, 2000), constant_sound(11, 300, 44100),
                      constant_sound(12, 40, 44100), w::defineButton2(2, {rec}, {}),
                      w::defineButtonSound(2, {{0, plain}, {11, plain}, {12, plain}, {0, plain}}),
                      swftest::place(2, 1), w::showFrame()});
    EXPECT_TRUE(all_equal(frame_sound(*p), 0));
    p->mouse_move(50, 50);
    EXPECT_TRUE(all_equal(frame_sound(*p), 300));
    p->mouse_down();
    auto pressed = frame_sound(*p);
    EXPECT_TRUE(all_equal(pressed, 340)) << pressed[0];
}

}  // namespace
