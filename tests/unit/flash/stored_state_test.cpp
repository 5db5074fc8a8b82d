#include "flash/stored_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using flash::ReadStoredState;
using flash::StoredState;
using flash::StoredStateError;
using flash::WriteStoredState;

// Builds a stream by hand, byte by byte, so the layout is checked against
// something other than the writer itself.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& raw(std::initializer_list<uint8_t> v) { b.insert(b.end(), v); return *this; }
    Bytes& u16(uint16_t v) { return raw({uint8_t(v), uint8_t(v >> 8)}); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes& str(const std::u16string& s) {
        u16(8).u32(uint32_t(s.size() * 2 + 2));
        for (char16_t c : s) u16(c);
        return u16(0);
    }
    Bytes& boolean(bool v) { return u16(11).u16(v ? 0xFFFF : 0); }
};

Bytes ShowFormStream() {
    Bytes s;
    s.raw({'g', 'U', 'f', 'U'}).u32(0x300).u32(3281).u32(2408);
    s.str(u"").str(u"").str(u"Window").boolean(true).boolean(true).str(u"High").str(u"")
        .boolean(false).str(u"").str(u"ExactFit").boolean(false).boolean(false).str(u"").str(u"");
    return s;
}

TEST(StoredState, ShowFormStateMatchesTheHandBuiltStream) {
    EXPECT_EQ(WriteStoredState(flash::ShowFormMovieState()), ShowFormStream().b);
    EXPECT_EQ(ReadStoredState(ShowFormStream().b), flash::ShowFormMovieState());
}

TEST(StoredState, FormStatesCarryTheirExtentsAndPaths) {
    StoredState show = flash::ShowFormMovieState();
    EXPECT_EQ(show.ExtentX, 3281);
    EXPECT_EQ(show.ExtentY, 2408);
    EXPECT_TRUE(show.Playing);
    EXPECT_EQ(show.Quality, "High");
    EXPECT_EQ(show.Scale, "ExactFit");

    StoredState dialog = flash::DialogMovieState();
    EXPECT_EQ(dialog.ExtentX, 8467);
    EXPECT_EQ(dialog.ExtentY, 6350);

    StoredState box = flash::DialogSettingsBoxState();
    EXPECT_EQ(box.Movie, "settingsbox.swf");
    EXPECT_EQ(box.Src, "settingsbox.swf");
    EXPECT_FALSE(box.Playing);
}

TEST(StoredState, RoundTripsEveryValue) {
    StoredState s;
    s.ExtentX = -5;
    s.ExtentY = 0x7FFFFFFF;
    s.Movie = "C:\\Shows\\Ünïcode 🎬\\Movie.swf";  // BMP and astral characters
    s.Src = "x";
    s.WMode = "Opaque";
    s.Playing = false;
    s.Loop = false;
    s.Quality = "Best";
    s.SAlign = "LT";
    s.Menu = true;
    s.Base = "C:\\";
    s.Scale = "ShowAll";
    s.DeviceFont = true;
    s.EmbedMovie = true;
    s.BGColor = "#102030";
    s.SWRemote = "r";
    EXPECT_EQ(ReadStoredState(WriteStoredState(s)), s);
}

TEST(StoredState, StringsAreUtf16WithCountIncludingTerminator) {
    StoredState s;
    s.Movie = "é";  // one UTF-16 unit
    std::vector<uint8_t> b = WriteStoredState(s);
    // magic, version, two extents, then the Movie value.
    ASSERT_GE(b.size(), 16u + 2 + 4 + 4);
    const uint8_t* movie = b.data() + 16;
    EXPECT_EQ(movie[0] | movie[1] << 8, 8);
    EXPECT_EQ(movie[2] | movie[3] << 8 | movie[4] << 16 | movie[5] << 24, 4);
    EXPECT_EQ(movie[6], 0xE9);
    EXPECT_EQ(movie[7], 0x00);
    EXPECT_EQ(movie[8] | movie[9], 0);
}

TEST(StoredState, DamagedStreamsAreRejected) {
    const std::vector<uint8_t> good = ShowFormStream().b;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    for (size_t cut : {size_t(3), size_t(10), size_t(17), good.size() - 1})
        cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
    {
        auto b = good; b[0] = 'G'; cases.push_back({"magic", b});
    }
    {
        auto b = good; b[5] = 0x04; cases.push_back({"version", b});
    }
    {
        auto b = good; b[16] = 11; cases.push_back({"Movie stored as a boolean", b});
    }
    {
        auto b = good; b[18] = 0xFF; b[19] = 0xFF; b[20] = 0xFF; b[21] = 0x7F;
        cases.push_back({"huge text count", b});
    }
    {
        auto b = good; b[18] = 3; cases.push_back({"odd text count", b});
    }
    {
        auto b = good; b[18] = 0; cases.push_back({"text count without terminator", b});
    }
    {
        Bytes s; s.raw({'g', 'U', 'f', 'U'}).u32(0x300).u32(1).u32(1).str(u"\xD800");
        cases.push_back({"lone surrogate", s.b});
    }
    {
        Bytes s; s.raw({'g', 'U', 'f', 'U'}).u32(0x300).u32(1).u32(1).str(u"a\0b");
        cases.push_back({"zero inside text", s.b});
    }
    {
        Bytes s = ShowFormStream();
        // Header 16, two empty texts of 8, "Window" 20: Playing's value at 54.
        s.b[54] = 0x01;
        cases.push_back({"bad boolean", s.b});
    }
    {
        auto b = good; b.push_back(0); cases.push_back({"trailing byte", b});
    }
    for (const Case& c : cases)
        EXPECT_THROW(ReadStoredState(c.bytes), StoredStateError) << c.what;
}

TEST(StoredState, HimetricConversionRoundsToTheFormsValues) {
    struct { int px; int32_t him; } cases[] = {{320, 8467}, {240, 6350}, {124, 3281}, {91, 2408}, {0, 0}};
    for (auto c : cases) {
        EXPECT_EQ(flash::PixelsToHimetric(c.px), c.him) << c.px;
        EXPECT_EQ(flash::HimetricToPixels(c.him), c.px) << c.him;
    }
}

TEST(StoredState, Utf8ConversionRejectsMalformedText) {
    for (const char* bad : {"\x80", "\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"})
        EXPECT_THROW(flash::Utf8ToUtf16(bad), StoredStateError) << bad;
    EXPECT_EQ(flash::Utf8ToUtf16("a\xF0\x9F\x8E\xAC"), (std::u16string{u'a', 0xD83C, 0xDFAC}));
    EXPECT_EQ(flash::Utf16ToUtf8(std::u16string{0xD83C, 0xDFAC}), "\xF0\x9F\x8E\xAC");
}

}  // namespace
