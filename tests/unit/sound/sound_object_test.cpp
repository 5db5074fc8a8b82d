// The Sound object through the player: attachSound by linkage, start with
// offset and loops, stop, volume, pan and transform (nested clips
// multiplying), position and onSoundComplete.
#include <gtest/gtest.h>

#include <functional>

#include "sound_measures.h"
#include "sound.h"
#include "swf/movies.h"

namespace {

namespace w = swfwriter;

// Script helpers: `var = new Sound(target)` and `var.method(args)`.
void new_sound(w::Actions& a, const std::string& var, const std::string& target = "") {
    a.pushString(var);
    if (!target.empty()) a.pushString(target).op(0x1C).pushInt(1);  // GetVariable
    else a.pushInt(0);
    a.pushString("Sound").op(0x40).op(0x1D);  // NewObject, SetVariable
}

void call(w::Actions& a, const std::string& var, const std::string& method, const std::vector<w::PushValue>& args = {}) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(*it);
    a.pushInt(int32_t(args.size())).pushString(var).op(0x1C).pushString(method).op(0x52).op(0x17);  // CallMethod, Pop
}

void trace_call(w::Actions& a, const std::string& var, const std::string& method) {
    a.pushInt(0).pushString(var).op(0x1C).pushString(method).op(0x52).op(0x26);  // CallMethod, Trace
}

w::PushValue S(std::string s) { return w::PushValue::str(std::move(s)); }
w::PushValue I(int v) { return w::PushValue::integer32(v); }
w::PushValue D(double v) { return w::PushValue::dbl(v); }

constexpr int kFrames = 4410;  // the sound: 0.1 s of a constant 1000

std::unique_ptr<swf::Player> movie_with(const w::Actions& script, bool with_clip = false) {
    std::vector<w::Tag> tags{w::definePcmSound(1, std::vector<int16_t>(kFrames, 1000), false, w::sound_rate::k44),
                             w::exportAssets({{1, "c"}})};
    if (with_clip) {
        w::Sprite sp;
        sp.id = 2;
        sp.frameCount = 1;
        sp.tags = {w::showFrame()};
        tags.push_back(w::defineSprite(sp));
        w::Place p;
        p.depth = 1;
        p.character = 2;
        p.name = "mc";
        tags.push_back(w::placeObject2(p));
    }
    tags.push_back(w::doAction(script));
    w::Actions stop;
    stop.op(0x07);  // the script runs once
    tags.push_back(w::doAction(stop));
    tags.push_back(w::showFrame());
    return swftest::load(std::move(tags));
}

struct Heard {
    std::vector<int16_t> left, right;
};
Heard mix(swf::Player& p, size_t frames) {
    std::vector<int16_t> out(frames * 2);
    p.mix_audio(out.data(), frames);
    Heard h;
    for (size_t i = 0; i < frames; ++i) {
        h.left.push_back(out[2 * i]);
        h.right.push_back(out[2 * i + 1]);
    }
    return h;
}

// Samples until the first one that differs from the first.
size_t run_length(const std::vector<int16_t>& s) {
    size_t n = 0;
    while (n < s.size() && s[n] == s[0]) ++n;
    return n;
}

TEST(SoundObject, StartStopVolumePanAndTransform) {
    struct Case {
        const char* name;
        std::function<void(w::Actions&)> script;  // on `s`, a Sound of the whole movie with "c" attached
        int16_t left, right;
        size_t length;  // samples at that level
    };
    const Case cases[] = {
        {"start plays it once", [](w::Actions& a) { call(a, "s", "start"); }, 1000, 1000, kFrames},
        {"loops", [](w::Actions& a) { call(a, "s", "start", {I(0), I(3)}); }, 1000, 1000, 3 * kFrames},
        {"a second offset starts in the sound", [](w::Actions& a) { call(a, "s", "start", {D(0.05)}); }, 1000, 1000,
         kFrames / 2},
        {"volume", [](w::Actions& a) { call(a, "s", "setVolume", {I(50)}); call(a, "s", "start"); }, 500, 500, kFrames},
        {"volume after the start", [](w::Actions& a) { call(a, "s", "start"); call(a, "s", "setVolume", {I(25)}); }, 250,
         250, kFrames},
        {"pan right", [](w::Actions& a) { call(a, "s", "setPan", {I(100)}); call(a, "s", "start"); }, 0, 1000, kFrames},
        {"pan half left", [](w::Actions& a) { call(a, "s", "setPan", {I(-50)}); call(a, "s", "start"); }, 1000, 500,
         kFrames},
        {"transform sends the left input right",
         [](w::Actions& a) {
             a.pushString("t").pushString("ll").pushInt(0).pushString("lr").pushInt(100).pushString("rr").pushInt(0);
             a.pushInt(3).op(0x43).op(0x1D);  // InitObject, SetVariable
             call(a, "s", "setTransform", {}); // no object: ignored
             a.pushString("t").op(0x1C).pushInt(1).pushString("s").op(0x1C).pushString("setTransform").op(0x52).op(0x17);
             call(a, "s", "start");
         },
         0, 1000, kFrames},
        {"stop by name", [](w::Actions& a) { call(a, "s", "start"); call(a, "s", "stop", {S("c")}); }, 0, 0, 2 * kFrames},
        {"stop of the whole movie", [](w::Actions& a) { call(a, "s", "start"); call(a, "s", "stop"); }, 0, 0, 2 * kFrames},
        {"an unknown linkage plays nothing", [](w::Actions& a) { call(a, "s", "attachSound", {S("none")}); call(a, "s", "start"); },
         1000, 1000, kFrames},
    };
    for (const auto& c : cases) {
        w::Actions a;
        new_sound(a, "s");
        call(a, "s", "attachSound", {S("c")});
        c.script(a);
        auto p = movie_with(a);
        Heard h = mix(*p, 2 * 3 * kFrames);
        EXPECT_EQ(h.left[0], c.left) << c.name;
        EXPECT_EQ(h.right[0], c.right) << c.name;
        if (c.left || c.right) EXPECT_EQ(run_length(h.right), c.length) << c.name;
    }
}

TEST(SoundObject, NestedClipsMultiplyTheirTransforms) {
    w::Actions a;
    new_sound(a, "g");
    call(a, "g", "setVolume", {I(50)});  // the whole movie at half
    new_sound(a, "m", "mc");
    call(a, "m", "setVolume", {I(40)});
    call(a, "m", "attachSound", {S("c")});
    call(a, "m", "start");
    a.pushString("vol ").pushString("m").op(0x1C).op(0x26);  // trace a Sound object: unused
    auto p = movie_with(a, true);
    Heard h = mix(*p, 100);
    EXPECT_EQ(h.left[0], 200);  // 1000 x 0.4 x 0.5
    EXPECT_EQ(h.right[0], 200);
}

TEST(SoundObject, TimelineSoundsFollowTheMoviesVolume) {
    w::Actions a;
    new_sound(a, "g");
    call(a, "g", "setVolume", {I(30)});
    auto p = swftest::load({w::definePcmSound(1, std::vector<int16_t>(kFrames, 1000), false, w::sound_rate::k44),
                            w::doAction(a), w::startSound(1), w::showFrame()});
    EXPECT_EQ(mix(*p, 10).left[0], 300);
}

TEST(SoundObject, PositionAndOnSoundComplete) {
    w::Actions a, done;
    done.pushString("complete").op(0x26);
    new_sound(a, "s");
    call(a, "s", "attachSound", {S("c")});
    a.pushString("s").op(0x1C).pushString("onSoundComplete").defineFunction("", {}, done).op(0x4F);  // SetMember
    call(a, "s", "start", {I(0), I(2)});
    trace_call(a, "s", "getPosition");
    trace_call(a, "s", "getDuration");
    auto p = movie_with(a);
    EXPECT_EQ(p->take_trace_output(), (std::vector<std::string>{"0", "100"}));
    mix(*p, kFrames);  // one loop of two
    p->advance();
    EXPECT_TRUE(p->take_trace_output().empty()) << "not complete after its first loop";
    mix(*p, kFrames + 10);
    p->advance();
    EXPECT_EQ(p->take_trace_output(), (std::vector<std::string>{"complete"}));
}

// s plays the 100 ms sound once; every frame traces s.position, and
// "complete" comes with onSoundComplete.
w::Actions playing_sound() {
    w::Actions a, done, each;
    done.pushString("complete").op(0x26);
    each.pushString("s").op(0x1C).pushString("position").op(0x4E).op(0x26);  // GetMember, Trace
    new_sound(a, "s");
    call(a, "s", "attachSound", {S("c")});
    a.pushString("s").op(0x1C).pushString("onSoundComplete").defineFunction("", {}, done).op(0x4F);
    call(a, "s", "start");
    a.pushString("_root").op(0x1C).pushString("onEnterFrame").defineFunction("", {}, each).op(0x4F);
    return a;
}

// position is where the voice is as heard: the device's latency behind
// the mix, and onSoundComplete waits until the end has been heard.
TEST(SoundObject, PositionAndTheEndFollowWhatIsHeard) {
    struct Step {
        size_t mix;
        std::vector<std::string> lines;
    };
    struct Case {
        int64_t latency;
        std::vector<Step> steps;
    } cases[] = {
        {0, {{1323, {"30"}}, {3087, {"complete", "100"}}}},
        // 50 ms in the device: mixed to its end, but not heard to it yet.
        {2205, {{3528, {"30"}}, {1000, {"53"}}, {2087, {"complete", "100"}}}},
    };
    for (const Case& c : cases) {
        auto p = movie_with(playing_sound());
        p->set_audio_latency(c.latency);
        p->take_trace_output();
        for (const Step& s : c.steps) {
            mix(*p, s.mix);
            p->advance();
            EXPECT_EQ(p->take_trace_output(), s.lines) << "latency " << c.latency << ", mixed " << s.mix;
        }
    }
}

// With no device to pull the sound, the player plays it on the frames'
// clock: the 100 ms sound is over after one frame at 10 fps.
TEST(SoundObject, WithoutADeviceSoundsRunOnTheFramesClock) {
    auto p = movie_with(playing_sound());
    p->take_trace_output();
    p->advance();
    EXPECT_EQ(p->take_trace_output(), std::vector<std::string>{"0"}) << "nothing pulls the sound";
    p = movie_with(playing_sound());
    p->play_sound_by_frames(true);
    p->take_trace_output();
    p->advance();
    EXPECT_EQ(p->take_trace_output(), (std::vector<std::string>{"complete", "100"}));
    const auto after = mix(*p, 100).left;
    EXPECT_EQ(std::count(after.begin(), after.end(), 0), 100) << "the frame's share was taken";
}

// A stopped sound never completes, and its position stays where it stopped.
TEST(SoundObject, AStoppedSoundNeverCompletes) {
    w::Actions a = playing_sound();
    call(a, "s", "stop");
    auto p = movie_with(a);
    p->play_sound_by_frames(true);
    p->take_trace_output();
    for (int k = 0; k < 3; ++k) {
        p->advance();
        EXPECT_EQ(p->take_trace_output(), std::vector<std::string>{"0"}) << k;
    }
}

// A Sound made for a clip that went names the clip now at its path: each
// new clip there starts with settings of its own, which it keeps while it
// waits for its unload handler.
TEST(SoundObject, ARecreatedClipStartsAfresh) {
    w::Actions a;
    auto make_c = [&](int depth) { call(a, "_root", "createEmptyMovieClip", {S("c"), I(depth)}); };
    make_c(1);
    new_sound(a, "s", "c");
    for (int depth : {2, 3}) {
        call(a, "s", "setVolume", {I(80)});
        call(a, "c", "removeMovieClip");
        make_c(depth);
        trace_call(a, "s", "getVolume");
    }
    // One with an unload handler stays until it has run: so do its settings.
    call(a, "s", "setVolume", {I(80)});
    a.pushString("c").op(0x1C).pushString("onUnload").defineFunction("", {}, w::Actions()).op(0x4F);
    call(a, "c", "removeMovieClip");
    trace_call(a, "s", "getVolume");
    auto p = movie_with(a);
    EXPECT_EQ(p->take_trace_output(), (std::vector<std::string>{"100", "100", "80"}));
}

// _soundbuftime: 5 seconds at first; whole seconds cut toward zero, NaN
// leaves it, beyond 32 bits it is the lowest 32-bit number.
TEST(SoundObject, SoundBufTimeKeepsWholeSeconds) {
    w::Actions a;
    auto trace_it = [&] { a.pushString("_soundbuftime").op(0x1C).op(0x26); };
    trace_it();
    for (const w::PushValue& v : {D(2.7), D(-3.9), S("x"), D(1e10), I(0)}) {
        a.pushString("_soundbuftime").push(v).op(0x1D);
        trace_it();
    }
    auto p = movie_with(a);
    EXPECT_EQ(p->take_trace_output(), (std::vector<std::string>{"5", "2", "-3", "-3", "-2147483648", "0"}));
}

// A Sound of null is the movie's own, like one of no target.
TEST(SoundObject, NullTargetIsTheWholeMovie) {
    w::Actions a;
    a.pushString("n").push(w::PushValue::null()).pushInt(1).pushString("Sound").op(0x40).op(0x1D);  // n = new Sound(null)
    call(a, "n", "setVolume", {I(30)});
    new_sound(a, "s");
    trace_call(a, "s", "getVolume");
    a.pushString("s").op(0x1C).pushString("checkPolicyFile").op(0x4E).op(0x44).op(0x26);  // typeof
    auto p = movie_with(a);
    EXPECT_EQ(p->take_trace_output(), (std::vector<std::string>{"30", "boolean"}));
}

// loadSound reads an MP3 file beside the movie (none elsewhere), its ID3 tag
// becomes id3, onID3 and onLoad are called before it returns, and start
// plays it.
TEST(SoundObject, LoadSoundReadsAnMp3FileBesideTheMovie) {
    auto mp3 = soundtest::lame(w::sineTone(440, 44100, 44100, 8000), 44100, 1, 64);
    if (mp3.empty()) GTEST_SKIP() << "lame is not installed";
    const std::vector<uint8_t> id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 15, 'T', 'I', 'T', '2', 0, 0, 0, 5, 0, 0, 0, 'S', 'o', 'n', 'g'};
    std::vector<uint8_t> file = id3;
    file.insert(file.end(), mp3.begin(), mp3.end());
    auto files = [&](const std::string& name, std::vector<uint8_t>& out) {
        if (name != "music.mp3") return false;
        out = file;
        return true;
    };
    w::Actions a, loaded, tagged;
    loaded.pushString("loaded").op(0x26);
    tagged.pushString("s").op(0x1C).pushString("id3").op(0x4E).pushString("songname").op(0x4E).op(0x26);  // GetMember, Trace
    new_sound(a, "s");
    a.pushString("s").op(0x1C).pushString("onLoad").defineFunction("", {"ok"}, loaded).op(0x4F);
    a.pushString("s").op(0x1C).pushString("onID3").defineFunction("", {}, tagged).op(0x4F);
    call(a, "s", "loadSound", {S("music.mp3"), w::PushValue::boolean(false)});
    trace_call(a, "s", "getDuration");
    trace_call(a, "s", "getBytesTotal");
    call(a, "s", "start");
    new_sound(a, "t");
    call(a, "t", "loadSound", {S("../music.mp3"), w::PushValue::boolean(true)});
    trace_call(a, "t", "getBytesTotal");
    a.op(0x07);
    std::string error;
    auto p = swf::Player::load(swftest::movie_bytes({w::doAction(a), w::showFrame(), w::showFrame()}), error, files);
    ASSERT_TRUE(p) << error;
    auto lines = p->take_trace_output();
    ASSERT_EQ(lines.size(), 5u);
    // The file is there at once: its events come before loadSound returns.
    EXPECT_EQ(lines[0], "Song");
    EXPECT_EQ(lines[1], "loaded");
    // A second of tone, and lame's delay and padding.
    EXPECT_GE(std::stod(lines[2]), 1000);
    EXPECT_LE(std::stod(lines[2]), 1100);
    EXPECT_EQ(lines[3], std::to_string(file.size()));
    EXPECT_EQ(lines[4], "undefined") << "a file outside the movie's folder is not read";
    // The tone plays from its start (lame's delay aside): 440 Hz at 8000.
    std::vector<int16_t> out(2 * 8000);
    p->mix_audio(out.data(), 8000);
    int peak = 0;
    for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 7000);
}

}  // namespace
