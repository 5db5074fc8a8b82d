/*
 * Runs the sample show generator and checks its text, bitmap, icon and movie output against the
 * layouts their readers expect. The text tests go through crlfLines, the image tests read fields
 * at fixed offsets, and the movie tests go through readMovie, which unpacks a file, splits it into
 * tags and checks the tag stream before a test looks at details. placementsByDepth then regroups
 * those tags so that animation can be judged per depth. The last test writes to a temporary
 * folder, while the others work on bytes in memory.
 */
#include "sample_artwork.h"
#include "sample_show_files.h"
#include "swf_bytes.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <map>
#include <set>

namespace {

using namespace swfwriter;
using swftest::le16;
using swftest::le32;

// Cuts at CR LF pairs only, so a lone CR or LF stays inside its line, where callers can look for
// it. "a\r\nb\r\n" gives two lines and empty text gives none. An unfinished last line fails the
// running test and is left out of the result.
std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t cr = text.find("\r\n", at);
        if (cr == std::string::npos) {
            ADD_FAILURE() << "text does not end with CR LF";
            break;
        }
        lines.push_back(text.substr(at, cr - at));
        at = cr + 2;
    }
    return lines;
}

// The whole string has to be consumed: "12a" stops early, while an empty string, a leading space
// or plus sign, and a value too large for int are all refused by from_chars.
bool isInteger(const std::string& s) {
    int v;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

TEST(SampleShowFiles, DataFileHasTwentyFourCrLfLines) {
    std::string data = mkshow::dataDat();
    // Byte 0x1A is the old DOS end-of-file mark, at which a text-mode read on Windows can stop.
    EXPECT_EQ(data.find('\x1A'), std::string::npos);
    std::vector<std::string> lines = crlfLines(data);
    // Must be fatal, because the checks below index up to lines[23].
    ASSERT_EQ(lines.size(), 24u);
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find('\n'), std::string::npos) << l;
        EXPECT_EQ(l.find('\r'), std::string::npos) << l;
    }
    EXPECT_FALSE(lines[2].empty());                              // banner shown
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lines[3].rfind("https://example.org/", 0), 0u);    // web address
    EXPECT_NE(lines[5].find('@'), std::string::npos);            // e-mail address
    // No spelling of "true" may stand here, whatever its case, whereas the two flags further down
    // are compared with the exact text "True".
    EXPECT_NE(upper(lines[8]), "TRUE");                          // colours follow
    for (int i = 10; i < 20; ++i) EXPECT_TRUE(isInteger(lines[i])) << "line " << i + 1 << ": " << lines[i];
    EXPECT_NE(lines[20], "True");  // cursor hidden
    EXPECT_EQ(lines[21], "True");  // the dialog previews the show
    EXPECT_EQ(lines[22], "3");
    EXPECT_EQ(lines[23], "2");
}

TEST(SampleShowFiles, NotesAreCrLfLines) {
    std::string notes = mkshow::settingsTxt();
    std::vector<std::string> lines = crlfLines(notes);
    EXPECT_GE(lines.size(), 3u);
    for (const std::string& l : lines) EXPECT_EQ(l.find('\n'), std::string::npos);
}

TEST(SampleShowFiles, PreviewIsA24BitBitmapOf152By112) {
    Bytes bmp = mkshow::previewBmp();
    // 54 bytes are the 14-byte file header plus the 40-byte info header, which the fixed offsets
    // below read.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    EXPECT_EQ(le32(bmp, 10), 54u);
    EXPECT_EQ(le32(bmp, 14), 40u);
    EXPECT_EQ(le32(bmp, 18), 152u);
    EXPECT_EQ(le32(bmp, 22), 112u);
    EXPECT_EQ(le16(bmp, 28), 24);
    EXPECT_EQ(le32(bmp, 30), 0u);
    // A row takes 152 * 3 = 456 bytes, already a multiple of 4, so no row padding is added and the
    // total is 54 + 51072 = 51126.
    EXPECT_EQ(bmp.size(), 54u + 152 * 3 * 112);
    // Not one flat colour: the picture shows something.
    std::set<uint32_t> colours;
    // Stepping by 3 stays in step with the pixels across rows only because the rows have no
    // padding.
    for (size_t i = 54; i + 2 < bmp.size(); i += 3) colours.insert(bmp[i] | bmp[i + 1] << 8 | bmp[i + 2] << 16);
    EXPECT_GT(colours.size(), 50u);
}

TEST(SampleShowFiles, IconIsOne32By32ImageWithAMatchingMask) {
    Bytes ico = mkshow::iconIco();
    // A 6-byte directory and one 16-byte entry make 22, then come the 40-byte header, 4096 bytes
    // of pixels and 128 bytes of mask, 4286 in all.
    ASSERT_EQ(ico.size(), 22u + 40 + 32 * 32 * 4 + 32 * 4);
    EXPECT_EQ(le16(ico, 0), 0);
    EXPECT_EQ(le16(ico, 2), 1);
    EXPECT_EQ(le16(ico, 4), 1);
    EXPECT_EQ(ico[6], 32);
    EXPECT_EQ(ico[7], 32);
    EXPECT_EQ(le16(ico, 12), 32);
    EXPECT_EQ(le32(ico, 14), ico.size() - 22);
    EXPECT_EQ(le32(ico, 18), 22u);
    EXPECT_EQ(le32(ico, 22), 40u);
    EXPECT_EQ(le32(ico, 26), 32u);
    EXPECT_EQ(le32(ico, 30), 64u);  // colour and mask rows
    EXPECT_EQ(le16(ico, 36), 32);
    // Rows are stored bottom up, hence 31 - y, and pixels start at 22 + 40 = 62. Alpha is the
    // fourth byte of each pixel.
    auto alpha = [&](int x, int y) { return ico[62 + ((31 - y) * 32 + x) * 4 + 3]; };
    // The mask follows the 4096 pixel bytes with 4 bytes per row, leftmost pixel in the top bit. A
    // set bit means transparent, so it has to be 1 where alpha is 0.
    auto masked = [&](int x, int y) { return (ico[62 + 4096 + (31 - y) * 4 + x / 8] >> (7 - x % 8)) & 1; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(masked(0, 0), 1);
    EXPECT_EQ(alpha(16, 16), 255);
    EXPECT_EQ(masked(16, 16), 0);
}

struct MovieFacts {
    uint8_t version;
    bool compressed;
    Rect stage;
    // The rate is 8.8 fixed point, so 30 frames a second is stored as 30 << 8 = 7680.
    uint16_t rate, frameCount;
    std::vector<swftest::RawTag> tags;
};

// Reads the header fields and tags, checking what every player relies on:
// lengths, frame count, End last, characters defined before use.
MovieFacts readMovie(const Bytes& file) {
    MovieFacts m{};
    m.version = file.at(3);
    m.compressed = file.at(0) == 'C';
    // Throws on a bad signature or length, so a broken container ends the test here.
    Bytes body = swftest::fileBody(file);
    size_t rect = swftest::rectSize(body);
    int n = body[0] >> 3;
    // Picks the index-th n-bit number after the 5-bit width at the start of the RECT. With n = 15,
    // field(1) starts at bit 20.
    auto field = [&](int index) {
        int32_t v = 0;
        for (int bit = 0; bit < n; ++bit) {
            size_t pos = 5 + size_t(index) * n + bit;
            v = v << 1 | ((body[pos / 8] >> (7 - pos % 8)) & 1);
        }
        return v;
    };
    m.stage = Rect{field(0), field(1), field(2), field(3)};
    m.rate = le16(body, rect);
    m.frameCount = le16(body, rect + 2);
    // The 2-byte rate and 2-byte frame count sit between the RECT and the first tag.
    m.tags = swftest::splitTags(body, rect + 4);
    // splitTags stops at the first tag with code 0 or when the bytes run out, so this fails if the
    // stream ends without an End tag.
    EXPECT_EQ(m.tags.back().code, tag::End);
    int frames = 0;
    std::set<uint16_t> defined;
    static const std::set<uint16_t> defining{tag::DefineShape, tag::DefineShape2, tag::DefineShape3,
                                             tag::DefineShape4, tag::DefineBitsLossless,
                                             tag::DefineBitsLossless2, tag::DefineFont2, tag::DefineFont3,
                                             tag::DefineText, tag::DefineText2, tag::DefineSprite,
                                             tag::DefineEditText, tag::DefineButton2};
    // Only top-level tags are walked. Tags inside a sprite stay within its body, so its frames are
    // not counted.
    for (const auto& t : m.tags) {
        frames += t.code == tag::ShowFrame;
        if (defining.count(t.code)) {
            EXPECT_TRUE(defined.insert(le16(t.body, 0)).second) << "id defined twice";
        }
        // Bit 0x02 says a character id is present, after the flags byte and the 2-byte depth. Tags
        // come in file order, so the set holds just the ids defined earlier.
        if (t.code == tag::PlaceObject2 && (t.body.at(0) & 0x02)) {
            EXPECT_TRUE(defined.count(le16(t.body, 3))) << "placed before defined: " << le16(t.body, 3);
        }
    }
    EXPECT_EQ(frames, m.frameCount);
    return m;
}

// PlaceObject2 bodies by depth, in frame order.
std::map<uint16_t, std::vector<Bytes>> placementsByDepth(const MovieFacts& m) {
    std::map<uint16_t, std::vector<Bytes>> out;
    for (const auto& t : m.tags)
        if (t.code == tag::PlaceObject2) out[le16(t.body, 1)].push_back(t.body);
    return out;
}

TEST(SampleMovie, AnimatedLoopAtThirtyFramesOn640By480) {
    Bytes file = mkshow::showMovie();
    MovieFacts m = readMovie(file);
    EXPECT_TRUE(m.compressed);
    EXPECT_EQ(m.version, 8);
    // Stage sizes are in twips, 20 to the pixel, so 640 pixels read as 12800.
    EXPECT_EQ(m.stage.xMax, 640 * 20);
    EXPECT_EQ(m.stage.yMax, 480 * 20);
    EXPECT_EQ(m.rate, 30 << 8);
    EXPECT_GE(m.frameCount, 60);  // a few seconds
    std::set<uint16_t> codes;
    for (const auto& t : m.tags) codes.insert(t.code);
    for (uint16_t wanted : {tag::SetBackgroundColor, tag::DefineShape3, tag::DefineBitsLossless2,
                            tag::DefineFont2, tag::DefineText, tag::PlaceObject2})
        EXPECT_TRUE(codes.count(wanted)) << "tag " << wanted;

    // Objects that move, turn or fade change their placement every frame.
    int animated = 0, fading = 0;
    for (const auto& [depth, bodies] : placementsByDepth(m)) {
        // A depth placed less than once per frame cannot count as animated.
        if (bodies.size() < m.frameCount) continue;
        // The first placement is left out since it also brings in the character and would differ
        // from the later moves anyway.
        std::set<Bytes> distinct(bodies.begin() + 1, bodies.end());
        // More than half must differ: of 60 placements, at least 31 distinct bodies.
        animated += distinct.size() > bodies.size() / 2;
        // Bit 0x08 marks a colour transform, which has to be present in every placement at this
        // depth.
        fading += std::all_of(bodies.begin(), bodies.end(), [](const Bytes& b) { return (b[0] & 0x08) != 0; });
    }
    EXPECT_GE(animated, 5);
    EXPECT_GE(fading, 3);
}

TEST(SampleMovie, GradientsOfBothKindsAreUsed) {
    MovieFacts m = readMovie(mkshow::showMovie());
    bool linear = false, radial = false;
    for (const auto& t : m.tags) {
        if (t.code != tag::DefineShape3) continue;
        // Skips the 2-byte shape id and the bounds RECT to reach the fill count.
        size_t at = 2 + swftest::rectSize(t.body, 2);
        uint8_t count = t.body.at(at);
        // The first fill type follows the count.
        if (count > 0) {
            linear |= t.body.at(at + 1) == fill::LinearGradient;
            radial |= t.body.at(at + 1) == fill::RadialGradient;
        }
    }
    EXPECT_TRUE(linear);
    EXPECT_TRUE(radial);
}

TEST(SampleMovie, SameBytesEveryRun) {
    // Separate calls have to agree, which would catch bytes taken from the clock or from
    // uninitialised memory.
    EXPECT_EQ(mkshow::showMovie(), mkshow::showMovie());
    EXPECT_EQ(mkshow::settingsBoxMovie(), mkshow::settingsBoxMovie());
    EXPECT_EQ(mkshow::previewBmp(), mkshow::previewBmp());
}

TEST(SettingsBoxMovie, ShortTitledAnimationThatStops) {
    MovieFacts m = readMovie(mkshow::settingsBoxMovie());
    EXPECT_EQ(m.stage.xMax, 320 * 20);
    EXPECT_EQ(m.stage.yMax, 240 * 20);
    EXPECT_GT(m.frameCount, 1);
    bool text = false;
    Bytes lastAction;
    for (const auto& t : m.tags) {
        text |= t.code == tag::DefineText;
        if (t.code == tag::DoAction) lastAction = t.body;
    }
    EXPECT_TRUE(text);
    // Action 0x07 is Stop and 0x00 ends the list. Only the last DoAction is kept, so that is the
    // one compared.
    EXPECT_EQ(swftest::hex(lastAction), "07 00");
    // The title's characters are the font's: S e g i n s t.
    std::string codes;
    for (const auto& t : m.tags) {
        if (t.code != tag::DefineFont2) continue;
        const Bytes& b = t.body;
        // The name length is at byte 4, then come the name and a 2-byte glyph count. A 4-letter
        // name puts the count at 9 and the offset table at 11.
        size_t table = 5 + b.at(4) + 2;
        uint16_t glyphs = le16(b, table - 2);
        ASSERT_EQ(b.at(2) & 0x08, 0);  // narrow offsets
        // The entry after the last glyph offset locates the code table, counted from the start of
        // the offset table. With 7 glyphs it is read at table + 14.
        size_t codeTable = table + le16(b, table + 2 * glyphs);
        for (uint16_t i = 0; i < glyphs; ++i) codes += static_cast<char>(le16(b, codeTable + 2 * i));
    }
    // Each letter occurs once, in ascending code order, which puts the capital S first.
    EXPECT_EQ(codes, "Seginst");
}

}  // namespace

namespace {

TEST(SampleShowFolder, WritesAllFiveFilesAndReportsFailure) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("mkshow-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // Neither dir nor its "show" subfolder exists yet, so the writer has to create both.
    mkshow::writeSampleShow((dir / "show").string());
    for (const char* name : {"Movie.swf", "Data.dat", "Settings.txt", "Preview.bmp", "Icon.ico"})
        EXPECT_GT(fs::file_size(dir / "show" / name), 0u) << name;
    // Comparing with the size in memory would show line endings altered on the way to disk.
    EXPECT_EQ(fs::file_size(dir / "show" / "Data.dat"), mkshow::dataDat().size());
    mkshow::writeSettingsBox((dir / "win32" / "settingsbox.swf").string());
    EXPECT_EQ(fs::file_size(dir / "win32" / "settingsbox.swf"), mkshow::settingsBoxMovie().size());
    // A plain file where the folder should be.
    std::ofstream(dir / "blocked") << "x";
    EXPECT_ANY_THROW(mkshow::writeSampleShow((dir / "blocked").string()));
    fs::remove_all(dir);
}

}  // namespace
