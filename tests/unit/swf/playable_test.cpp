// Which movies the player runs, and the sentence it gives for one it cannot:
// the FileAttributes tag's ActionScript3 flag picks the script machine,
// whatever the SWF version; only ActionScript 3 code that would run stops a
// movie.
#include <gtest/gtest.h>

#include <algorithm>

#include "movies.h"

namespace {

using namespace swftest;

constexpr uint32_t kActionScript3 = 0x08;

// DoABC (82): flags, a name, then the code (its bytes do not matter here).
w::Tag do_abc() { return w::rawTag(82, {1, 0, 0, 0, 'm', 0, 0x10, 0x00, 0x2E, 0x00}); }
w::Tag say(const std::string& s) { return w::doAction(w::Actions().pushString(s).op("Trace")); }

TEST(Playable, TheFirstTagsFlagPicksTheScriptMachine) {
    struct Case {
        const char* what;
        uint8_t version;
        std::vector<w::Tag> tags;
        const char* reason_part;  // empty: it plays
        std::vector<std::string> traces;
    } cases[] = {
        {"AVM1 movie", 6, {say("hi"), w::showFrame()}, "", {"hi"}},
        {"AVM1 movie of SWF 10", 10, {w::fileAttributes(0), say("hi"), w::showFrame()}, "", {"hi"}},
        {"AVM1 movie of SWF 32", 32, {w::fileAttributes(0), say("hi"), w::showFrame()}, "", {"hi"}},
        // An AVM1 movie ignores ActionScript 3 code it carries.
        {"AVM1 with DoABC, SWF 9", 9, {w::fileAttributes(0), do_abc(), say("hi"), w::showFrame()}, "", {"hi"}},
        {"AVM1 with DoABC, SWF 17", 17, {w::fileAttributes(0), say("hi"), do_abc(), w::showFrame()}, "", {"hi"}},
        {"ActionScript 3, SWF 9", 9, {w::fileAttributes(kActionScript3), do_abc(), w::showFrame()}, "ActionScript 3", {}},
        {"ActionScript 3, SWF 8", 8, {w::fileAttributes(kActionScript3), do_abc(), w::showFrame()}, "ActionScript 3", {}},
        {"ActionScript 3, SWF 15", 15, {w::fileAttributes(kActionScript3), say("hi"), do_abc(), w::showFrame()},
         "ActionScript 3", {}},
        // An ActionScript 3 movie without code: its timeline plays, its AVM1 code never runs.
        {"ActionScript 3 without code", 10, {w::fileAttributes(kActionScript3), say("hi"), w::showFrame()}, "", {}},
        // The flag counts only in the first tag.
        {"flag in a later tag", 10,
         {w::setBackgroundColor({0, 0, 0}), w::fileAttributes(kActionScript3), do_abc(), say("hi"), w::showFrame()},
         "", {"hi"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto player = swf::Player::load(movie_bytes(std::move(c.tags), c.version), error);
        if (*c.reason_part) {
            EXPECT_EQ(player, nullptr);
            EXPECT_NE(error.find(c.reason_part), std::string::npos) << error;
            continue;
        }
        ASSERT_NE(player, nullptr) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(player->take_trace_output(), c.traces);
        EXPECT_EQ(player->halt_reason(), "") << "a playing movie has no halt reason";
    }
}

// Button and clip actions are AVM1 code too: an ActionScript 3 movie keeps none.
TEST(Playable, ActionScript3MoviesKeepNoAvm1Code) {
    w::Place clip;
    clip.depth = 1;
    clip.character = 2;
    clip.clipActions.push_back({0x01, 0, w::Actions().pushString("load").op("Trace")});
    w::ButtonRecord face;
    face.character = 1;
    w::Sprite sprite;
    sprite.id = 2;
    sprite.tags = {w::showFrame()};
    auto bytes = movie_bytes({w::fileAttributes(kActionScript3), square(1, {255, 0, 0, 255}),
                              w::defineButton(3, {face}, w::Actions().op("Stop")),
                              w::defineSprite(sprite), w::placeObject2(clip, 10), w::showFrame()},
                             10);
    std::string error;
    auto movie = parse(bytes, error);
    ASSERT_NE(movie, nullptr) << error;
    EXPECT_TRUE(movie->actionscript3);
    EXPECT_TRUE(movie->get<swf::format::Button>(3)->actions.empty());
    auto* place = std::get_if<swf::format::PlaceObject>(&movie->timeline.frames.at(0).tags.at(0));
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(place->clip_actions.empty());
}

// A file that is not a whole movie says what is wrong with it, in a sentence
// for the user; a movie cut short after its header plays what arrived.
TEST(Playable, FilesThatAreNotMoviesSayWhy) {
    const w::Bytes fws = movie_bytes({say("one"), w::showFrame(), say("two"), w::showFrame()}, 8);
    const w::Bytes cws = movie_bytes({say("one"), w::showFrame(), say("two"), w::showFrame()}, 8, true);
    auto cut = [](const w::Bytes& b, size_t n) { return w::Bytes(b.begin(), b.begin() + std::min(n, b.size())); };
    const std::string text = "[Data]\r\nPath=C:\\Shows\\\r\n";
    w::Bytes zws = cws;
    zws[0] = 'Z';  // LZMA (SWF 13 on): a newer packing than the player reads
    struct Case {
        const char* what;
        w::Bytes bytes;
        const char* reason_part;  // empty: it plays
        std::vector<std::string> traces;
    } cases[] = {
        {"a text file", w::Bytes(text.begin(), text.end()), "not a Flash movie", {}},
        {"an empty file", {}, "not a Flash movie", {}},
        {"header cut short", cut(fws, 10), "damaged", {}},
        {"compressed data cut inside the zlib header", cut(cws, 9), "damaged", {}},
        {"LZMA-compressed", zws, "LZMA", {}},
        {"compressed data cut short", cut(cws, cws.size() - 12), "", {"one"}},
        {"tags cut short", cut(fws, fws.size() - 12), "", {"one"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto player = swf::Player::load(c.bytes, error);
        if (*c.reason_part) {
            EXPECT_EQ(player, nullptr);
            EXPECT_NE(error.find(c.reason_part), std::string::npos) << error;
            // One short sentence: it is drawn in the movie's place.
            EXPECT_EQ(error.find('\n'), std::string::npos);
            EXPECT_LT(error.size(), 100u);
            EXPECT_EQ(error.back(), '.');
            continue;
        }
        ASSERT_NE(player, nullptr) << error;
        EXPECT_EQ(player->take_trace_output(), c.traces);
    }
}

}  // namespace
