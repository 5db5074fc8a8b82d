// ID3 tags around MP3 frames: where the audio is and what the text frames say.
#include <gtest/gtest.h>

#include "swf/sound/id3.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lays out one frame: id, four size bytes, two zero flag bytes, body. Version 2.4 stores the size
// as four groups of 7 bits, older 2.3 as a plain big-endian number: a body of 201 bytes becomes 00
// 00 01 49 in the first and 00 00 00 c9 in the second. The major given here must match the one
// given to tag_v2.
Bytes frame(const std::string& id, const Bytes& body, int major) {
    Bytes f(id.begin(), id.end());
    uint32_t n = uint32_t(body.size());
    if (major == 4) f.insert(f.end(), {uint8_t(n >> 21 & 0x7f), uint8_t(n >> 14 & 0x7f), uint8_t(n >> 7 & 0x7f), uint8_t(n & 0x7f)});
    else f.insert(f.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    f.insert(f.end(), {0, 0});
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// The tag's own size is written in 7-bit groups whatever the version, unlike the frame sizes, and
// leaves out the ten header bytes.
Bytes tag_v2(int major, const std::vector<Bytes>& frames) {
    Bytes all;
    for (const auto& f : frames) all.insert(all.end(), f.begin(), f.end());
    uint32_t n = uint32_t(all.size());
    Bytes t = {'I', 'D', '3', uint8_t(major), 0, 0, uint8_t(n >> 21 & 0x7f), uint8_t(n >> 14 & 0x7f), uint8_t(n >> 7 & 0x7f),
               uint8_t(n & 0x7f)};
    t.insert(t.end(), all.begin(), all.end());
    return t;
}

// The leading 0 is the text encoding byte, which counts towards the frame's size.
Bytes latin1(const std::string& s) {
    Bytes b{0};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

TEST(Id3, TagsAroundTheAudio) {
    const Bytes audio = {0xff, 0xfb, 0x90, 0x00, 1, 2, 3};
    // A version 1 tag is a fixed block of 128 bytes with the title at offset 3 and the year at 93.
    // The title's padding spaces must be trimmed, and the fields left at zero must not produce
    // frames.
    Bytes v1(128, 0);
    std::copy_n("TAG", 3, v1.begin());
    std::copy_n("Old Title   ", 12, v1.begin() + 3);
    std::copy_n("1999", 4, v1.begin() + 93);
    const Bytes utf16 = {1, 0xff, 0xfe, 'H', 0, 0xe9, 0, 0, 0};            // "Hé", little-endian with a mark
    const Bytes utf8 = {3, 'C', 0xc3, 0xa9, 0};                           // "Cé"
    const Bytes comm = {0, 'e', 'n', 'g', 'd', 'e', 's', 'c', 0, 'h', 'i'};  // description "desc", text "hi"
    struct Case {
        const char* name;
        Bytes front, back;
        std::vector<std::pair<std::string, std::u32string>> frames;
        bool found;
    };
    // The 2.4 case needs a body above 127 bytes to tell the two size formats apart: its 201 bytes,
    // read as a plain number, would be 0x149 = 329 and run past the tag.
    const Case cases[] = {
        {"no tag", {}, {}, {}, false},
        {"2.3 text frames", tag_v2(3, {frame("TIT2", latin1("Song"), 3), frame("TYER", latin1("2001"), 3)}), {},
         {{"TIT2", U"Song"}, {"TYER", U"2001"}}, true},
        {"2.4 sizes are syncsafe", tag_v2(4, {frame("TALB", latin1(std::string(200, 'a')), 4)}), {},
         {{"TALB", std::u32string(200, U'a')}}, true},
        {"UTF-16 and UTF-8 text", tag_v2(3, {frame("TPE1", utf16, 3), frame("TCON", utf8, 3)}), {},
         {{"TPE1", U"H\u00e9"}, {"TCON", U"C\u00e9"}}, true},
        {"a comment keeps its text, not its description", tag_v2(3, {frame("COMM", comm, 3)}), {},
         {{"COMM", U"hi"}}, true},
        {"version 1 at the end", {}, v1, {{"TIT2", U"Old Title"}, {"TYER", U"1999"}}, true},
    };
    for (const auto& c : cases) {
        // The audio bounds are offsets into the whole file, so they follow from the lengths of the
        // joined parts; the 128 bytes of a version 1 tag must stay behind audio_end.
        Bytes file = c.front;
        file.insert(file.end(), audio.begin(), audio.end());
        file.insert(file.end(), c.back.begin(), c.back.end());
        auto tags = swf::sound::read_id3(file);
        EXPECT_EQ(tags.found, c.found) << c.name;
        EXPECT_EQ(tags.frames, c.frames) << c.name;
        EXPECT_EQ(tags.audio_begin, c.front.size()) << c.name;
        EXPECT_EQ(tags.audio_end, c.front.size() + audio.size()) << c.name;
    }
}

TEST(Id3, DamagedSizesStayInsideTheFile) {
    Bytes t = tag_v2(3, {frame("TIT2", latin1("x"), 3)});
    // The top size byte counts in units of 2^21, so the tag claims over 266 million bytes while
    // the file has 22.
    t[6] = 0x7f;  // a tag size far past the end
    auto tags = swf::sound::read_id3(t);
    EXPECT_LE(tags.audio_begin, t.size());
    EXPECT_LE(tags.audio_end, t.size());
    Bytes f = tag_v2(3, {frame("TIT2", latin1("x"), 3)});
    // Skips the ten bytes of the tag header and the four of the frame id, which lands on the high
    // byte of the frame's size. The tag's own size stays correct, so the frame has to be checked
    // against it separately.
    f[10 + 4] = 0x7f;  // a frame size past the tag
    EXPECT_TRUE(swf::sound::read_id3(f).frames.empty());
}

}  // namespace
