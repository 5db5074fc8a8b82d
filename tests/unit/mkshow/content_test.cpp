/*
 * Checks the tags for bitmaps, fonts, static text and edit fields against bytes worked out by
 * hand. Bitmap tests compare the header as written but inflate the pixel data first, so they do
 * not depend on how the compressor packs it. Font tests follow the offset table to the outlines
 * and the code table, and the generated cell font also feeds the text layout test. The last test
 * pushes a font past what 16-bit offsets can reach.
 */
#include "blocky_font.h"
#include "swf_bytes.h"

#include <gtest/gtest.h>

namespace {

using namespace swfwriter;
using swftest::hex;

// The zlib data after `header` bytes of a bitmap tag body, inflated.
Bytes pixelData(const Tag& t, size_t header) {
    // The header is 7 bytes for direct pixels (id, format, width, height) and 8 with a palette,
    // which adds a size byte. For DefineBitsJPEG3 it is 2 + 4 + the JPEG length.
    return swftest::inflate(t.body.data() + header, t.body.size() - header, 1 << 16);
}

TEST(Lossless, ThirtyTwoBitPixelsPerVersion) {
    // Half-transparent red shows the premultiplying: 255 * 128 / 255 is 128, so red is stored as
    // 80. The opaque blue pixel stays unchanged.
    Image img{2, 1, {{255, 0, 0, 128}, {0, 0, 255, 255}}};
    Tag v2 = defineBitsLossless(3, img, 2);
    EXPECT_EQ(v2.code, tag::DefineBitsLossless2);
    EXPECT_EQ(hex(Bytes(v2.body.begin(), v2.body.begin() + 7)), "03 00 05 02 00 01 00");
    EXPECT_EQ(hex(pixelData(v2, 7)), "80 80 00 00 FF 00 00 FF");  // ARGB, premultiplied
    // Version 1 stores no alpha, so red must keep its full FF here instead of being scaled by 128.
    Tag v1 = defineBitsLossless(3, img, 1);
    EXPECT_EQ(v1.code, tag::DefineBitsLossless);
    EXPECT_EQ(hex(pixelData(v1, 7)), "00 FF 00 00 00 00 00 FF");  // reserved byte, RGB
}

TEST(Lossless, ColourMappedRowsPadToFourBytes) {
    std::vector<Color> palette{{10, 20, 30, 255}, {40, 50, 60, 255}};
    // Three indexes make a row, so each row gets one zero byte to reach four.
    Tag t = defineBitsLosslessMapped(4, 3, 2, palette, {0, 1, 0, 1, 1, 1}, 2);
    // The last header byte is the number of colours minus one, 1 for this palette of two.
    EXPECT_EQ(hex(Bytes(t.body.begin(), t.body.begin() + 8)), "04 00 03 03 00 02 00 01");
    EXPECT_EQ(hex(pixelData(t, 8)), "0A 14 1E FF 28 32 3C FF 00 01 00 00 01 01 01 00");
    Tag v1 = defineBitsLosslessMapped(4, 3, 2, palette, {0, 1, 0, 1, 1, 1}, 1);
    // The palette shrinks to three bytes an entry, and the rows follow it directly: six palette
    // bytes, then eight of indexes.
    EXPECT_EQ(hex(pixelData(v1, 8)), "0A 14 1E 28 32 3C 00 01 00 00 01 01 01 00");
    // Index 2 points past a palette of two colours.
    EXPECT_THROW(defineBitsLosslessMapped(4, 3, 2, palette, {0, 1, 2, 1, 1, 1}, 2), std::invalid_argument);
}

TEST(Lossless, FifteenBitPixels) {
    Tag t = defineBitsLossless15(5, Image{1, 1, {{255, 0, 255, 255}}});
    EXPECT_EQ(t.body.at(2), 4);
    // The 15-bit pixel goes high byte first, unlike the little-endian words of the header.
    EXPECT_EQ(hex(pixelData(t, 7)), "7C 1F 00 00");  // 0 11111 00000 11111, row padded
}

TEST(Lossless, SizeMismatchIsRefused) {
    EXPECT_THROW(defineBitsLossless(1, Image{2, 2, {{}, {}, {}}}), std::invalid_argument);
    // Zero pixels do match a 0 by 0 size, but an empty image is refused all the same.
    EXPECT_THROW(defineBitsLossless(1, Image{0, 0, {}}), std::invalid_argument);
}

TEST(Jpeg, BytesAsGivenAndAlphaAfterTheOffset) {
    Bytes jpeg{0xFF, 0xD8, 0x01, 0xFF, 0xD9};
    Tag j2 = defineBitsJPEG2(6, jpeg);
    EXPECT_EQ(j2.code, tag::DefineBitsJPEG2);
    EXPECT_EQ(hex(j2.body), "06 00 FF D8 01 FF D9");
    Tag j3 = defineBitsJPEG3(6, jpeg, {0x00, 0x80});
    EXPECT_EQ(j3.code, tag::DefineBitsJPEG3);
    // The offset counts just the JPEG bytes, so the alpha data starts at 2 + 4 + 5 = 11. Only that
    // part is compressed.
    EXPECT_EQ(swftest::le32(j3.body, 2), jpeg.size());
    EXPECT_EQ(hex(Bytes(j3.body.begin() + 6, j3.body.begin() + 11)), hex(jpeg));
    EXPECT_EQ(hex(pixelData(j3, 11)), "00 80");
}

FontDef twoGlyphFont(int version) {
    FontDef f;
    f.id = 7;
    f.version = version;
    f.name = "T";
    f.ascent = 900;
    f.descent = 100;
    for (uint16_t code : {uint16_t('A'), uint16_t('B')}) {
        Glyph g;
        g.code = code;
        g.advance = 500;
        // The character code goes into the rectangle's coordinates, so the two outlines differ and
        // a mixed-up offset cannot pass unnoticed.
        g.shape.fill1(1);
        g.shape.rect(0, -code, 400, 0);
        f.glyphs.push_back(g);
    }
    return f;
}

TEST(Font, OffsetTablePointsAtEachGlyphAndTheCodeTable) {
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        FontDef f = twoGlyphFont(version);
        Tag t = defineFont(f);
        EXPECT_EQ(t.code, version == 3 ? tag::DefineFont3 : tag::DefineFont2);
        const Bytes& b = t.body;
        EXPECT_EQ(hex(Bytes(b.begin(), b.begin() + 7)), "07 00 84 00 01 54 02");  // layout, wide codes
        // Id 2, flags 1, language 1, name length 1, name 1 and glyph count 2 put the table at byte
        // 8. Offsets in it count from its own start, not from the start of the body.
        const size_t table = 8;
        ASSERT_EQ(b.at(7), 0);
        uint16_t first = swftest::le16(b, table), second = swftest::le16(b, table + 2);
        uint16_t codes = swftest::le16(b, table + 4);
        EXPECT_EQ(first, 6);  // two glyph offsets and the code table offset
        // The outline written alone, with one fill bit and no line bits, gives both the expected
        // bytes and the distance to the second glyph.
        Bytes shape0 = swftest::written([&](BitWriter& w) { writeShape(w, f.glyphs[0].shape, 1, 1, 0); });
        EXPECT_EQ(second, first + shape0.size());
        EXPECT_EQ(hex(Bytes(b.begin() + table + first, b.begin() + table + second)), hex(shape0));
        EXPECT_EQ(hex(Bytes(b.begin() + table + codes, b.begin() + table + codes + 4)), "41 00 42 00");
        size_t layout = table + codes + 4;
        // In order: ascent 900, descent 100, leading 0 and two advances of 500, all as
        // little-endian words.
        EXPECT_EQ(hex(Bytes(b.begin() + layout, b.begin() + layout + 10)), "84 03 64 00 00 00 F4 01 F4 01");
    }
}

TEST(Font, CodesMustAscendAndFitTheirWidth) {
    FontDef f = twoGlyphFont(2);
    std::swap(f.glyphs[0], f.glyphs[1]);
    EXPECT_THROW(defineFont(f), std::invalid_argument);
    FontDef narrow = twoGlyphFont(2);
    narrow.wideCodes = false;
    // 0x100 is the first code that a single byte cannot hold.
    narrow.glyphs[1].code = 0x100;
    EXPECT_THROW(defineFont(narrow), std::invalid_argument);
    narrow.glyphs[1].code = 'B';
    Tag t = defineFont(narrow);
    EXPECT_EQ(t.body.at(2), 0x80);  // layout only
}

TEST(BlockyFont, GlyphsFromCellPatterns) {
    FontDef f = blockyFont(3, "-a~a");
    ASSERT_EQ(f.glyphs.size(), 2u);  // sorted, repeats and unknown characters dropped
    EXPECT_EQ(f.glyphs[0].code, '-');
    EXPECT_EQ(f.glyphs[1].code, 'a');
    // An advance is six cells of 112 units; the dash fills five of them, 560, and leaves one
    // clear.
    EXPECT_EQ(f.glyphs[0].advance, 672);
    Rect dash = edgeBounds(f.glyphs[0].shape);  // one run of five cells in row 3
    EXPECT_EQ(dash.xMin, 0);
    EXPECT_EQ(dash.xMax, 560);
    EXPECT_EQ(dash.yMin, -4 * 112);
    EXPECT_EQ(dash.yMax, -3 * 112);
    FontDef big = blockyFont(3, "-", 3);
    // Version 3 glyphs use units twenty times finer, so the same advance becomes 13440.
    EXPECT_EQ(big.glyphs[0].advance, 672 * 20);
    for (char ch : blockyCharacters()) EXPECT_NE(blockyPattern(ch), nullptr) << ch;
    // This also shows that the full character set comes out in ascending code order, which
    // defineFont demands.
    EXPECT_NO_THROW(defineFont(blockyFont(1, blockyCharacters())));
}

TEST(Text, LayoutScalesAdvancesToTheHeight) {
    FontDef f = blockyFont(1, "ab");
    std::vector<GlyphEntry> g = layoutText(f, "ab?b", 512);
    ASSERT_EQ(g.size(), 3u);  // '?' is not in this font
    EXPECT_EQ(g[0].index, 0u);
    EXPECT_EQ(g[1].index, 1u);
    // The advance of 672 is scaled by 512 / 1024, the em square being 1024 units. The skipped '?'
    // leaves no gap, hence three advances in the sum.
    EXPECT_EQ(g[0].advance, 336);
    EXPECT_EQ(textWidth(g), 3 * 336);
}

TEST(Text, RecordMatchesHandAssembledBytes) {
    TextRecord r;
    r.fontId = 1;
    r.height = 240;
    r.color = Color{1, 2, 3, 4};
    // An x that has been set is written even when it is 0. The y offset is left unset, and its
    // flag stays clear.
    r.x = 0;
    // Index 1 needs one bit, and advance 100 needs seven plus a sign; these set the two widths
    // ahead of the records.
    r.glyphs = {{1, 100}};
    TextDef t;
    t.id = 2;
    t.records = {r};
    // Bounds and matrix empty; glyph bits 1, advance bits 8; record flags
    // 1000 1101, font, colour, x, height, count, entry 1 01100100; end.
    EXPECT_EQ(hex(defineText(t).body), "02 00 00 00 01 08 8D 01 00 01 02 03 00 00 F0 00 01 B2 00 00");
    t.version = 2;
    Tag t2 = defineText(t);
    EXPECT_EQ(t2.code, tag::DefineText2);
    EXPECT_EQ(hex(t2.body), "02 00 00 00 01 08 8D 01 00 01 02 03 04 00 00 F0 00 01 B2 00 00");
}

TEST(EditText, FlagsFollowTheFieldsGiven) {
    EditTextDef e;
    e.id = 9;
    e.fontId = 1;
    e.fontHeight = 240;
    e.color = Color{1, 2, 3, 4};
    e.readOnly = true;
    e.noSelect = true;
    e.layout = EditTextLayout{2, 0, 0, 0, 0};
    e.variableName = "v";
    e.initialText = "hi";
    // In the flags, 8D stands for initial text, read-only, text colour and font, and 30 for layout
    // and no-select. The variable name comes before the initial text.
    EXPECT_EQ(hex(defineEditText(e).body),
              "09 00 00 8D 30 01 00 F0 00 01 02 03 04 02 00 00 00 00 00 00 00 00 76 00 68 69 00");
    EditTextDef bare;
    bare.variableName = "x";
    // Without a font, colour, layout or text, nothing but id, bounds, flags and the variable name
    // is written.
    EXPECT_EQ(hex(defineEditText(bare).body), "01 00 00 00 00 78 00");
}

}  // namespace

namespace {

using namespace swfwriter;

TEST(Font, WideOffsetsOnceTheShapesPass64KiB) {
    FontDef f;
    f.hasLayout = false;
    for (uint16_t code = 1; code <= 600; ++code) {
        Glyph g;
        g.code = code;
        g.shape.fill1(1);
        // Swinging between -30000 and 30000 forces 17-bit deltas, about 41 bits an edge. That
        // makes some 150 bytes a glyph and 90000 for all 600, well past 65535.
        for (int i = 0; i < 30; ++i) g.shape.lineTo(i % 2 ? 30000 : -30000, i * 1000);
        f.glyphs.push_back(g);
    }
    Tag t = defineFont(f);
    const Bytes& b = t.body;
    EXPECT_EQ(b.at(2), 0x0C);  // wide offsets, wide codes
    size_t table = 5 + b.at(4) + 2;
    // Each offset now takes four bytes: 600 glyphs and the code table make 601 entries, and the
    // first outline follows them.
    EXPECT_EQ(swftest::le32(b, table), 601u * 4);
    uint32_t codes = swftest::le32(b, table + 600 * 4);
    EXPECT_GT(codes, 0xFFFFu);
    // With no layout the codes, two bytes each, must end the body exactly.
    ASSERT_EQ(table + codes + 1200, b.size());
    EXPECT_EQ(swftest::le16(b, table + codes), 1);
    EXPECT_EQ(swftest::le16(b, table + codes + 1198), 600);

    f.glyphs.resize(10);
    EXPECT_EQ(defineFont(f).body.at(2), 0x04);  // narrow again
}

}  // namespace
