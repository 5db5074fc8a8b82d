// The parser on sound and damaged input: it must never read past the end,
// trust a length, a count or an id, and must say what is wrong in one line.
#include <gtest/gtest.h>

#include <cstring>

#include "movies.h"

namespace {

using namespace swftest;
using swf::format::ShapeRecord;

TEST(ParseHeader, RejectsWhatIsNotAMovie) {
    struct Case {
        const char* what;
        w::Bytes bytes;
        const char* error_part;
    };
    w::Bytes good = movie_bytes({w::showFrame()});
    w::Bytes zws = good;
    zws[0] = 'Z';
    w::Bytes other = good;
    other[0] = 'X';
    w::Bytes short_header(good.begin(), good.begin() + 9);  // rect cut off
    std::vector<Case> cases = {
        {"empty", {}, "not a Flash movie"},
        {"seven bytes", w::Bytes(good.begin(), good.begin() + 7), "not a Flash movie"},
        {"LZMA", zws, "LZMA"},
        {"unknown signature", other, "not a Flash movie"},
        {"header cut short", short_header, "header"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(parse(c.bytes, error), nullptr) << c.what;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    }
}

TEST(ParseHeader, ReadsSizeRateCountAndBackground) {
    for (bool compressed : {false, true}) {
        auto bytes = movie_bytes({w::setBackgroundColor({10, 20, 30}), w::showFrame(), w::showFrame()}, 6, compressed);
        std::string error;
        auto m = parse(bytes, error);
        ASSERT_NE(m, nullptr) << error;
        EXPECT_EQ(m->header.version, 6);
        EXPECT_EQ(m->header.frame_size.width(), 2000);
        EXPECT_EQ(m->header.frame_rate, 10);
        EXPECT_EQ(m->header.frame_count, 2);
        EXPECT_EQ(m->timeline.frames.size(), 2u);
        ASSERT_TRUE(m->background);
        EXPECT_EQ(m->background->g, 20);
    }
}

TEST(ParseCompressed, BombStopsAtTheLimit) {
    // A body that inflates to far more than the limit allows.
    w::Bytes body(64u << 20, 0);
    w::Bytes z = w::zlibCompress(body);
    w::Bytes file = {'C', 'W', 'S', 8};
    uint32_t len = static_cast<uint32_t>(body.size() + 8);
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(len >> (8 * i)));
    file.insert(file.end(), z.begin(), z.end());
    swf::format::ParseLimits limits;
    limits.max_uncompressed = 1u << 20;
    std::string error;
    EXPECT_EQ(parse(file, error, limits), nullptr);
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

TEST(ParseCompressed, LyingLengthOnlyInflatesWhatItStates) {
    // FileLength covers the 8-byte header, the 12 bytes of frame size, rate
    // and count, and the first ShowFrame; the stream holds two more.
    w::Bytes file = movie_bytes({w::showFrame(), w::showFrame(), w::showFrame()}, 8, true);
    file[4] = 22;
    file[5] = file[6] = file[7] = 0;
    std::string error;
    auto m = parse(file, error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->timeline.frames.size(), 1u);
}

TEST(ParseCompressed, TruncatedStreamKeepsWhatDecoded) {
    std::vector<w::Tag> tags;
    for (int i = 0; i < 200; ++i) tags.push_back(square(static_cast<uint16_t>(i + 1), {1, 2, 3}));
    tags.push_back(w::showFrame());
    w::Bytes file = movie_bytes(tags, 8, true);
    file.resize(file.size() / 2);
    std::string error;
    auto m = parse(file, error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_FALSE(m->warnings.empty());
    EXPECT_GT(m->dictionary.size(), 0u);
    EXPECT_LT(m->dictionary.size(), 200u);
}

TEST(ParseTags, DamageIsSkippedOrEndsTheMovie) {
    struct Case {
        const char* what;
        std::vector<w::Tag> tags;
        size_t frames;
        size_t characters;
    };
    // A DefineShape that claims 200 fill styles in a 10-byte body.
    w::Tag bad_counts = w::rawTag(w::tag::DefineShape, {1, 0, 0x00, 200, 0, 0, 0, 0, 0, 0});
    // A lossless bitmap larger than Flash allows.
    w::Tag huge_bitmap = w::rawTag(w::tag::DefineBitsLossless, {2, 0, 5, 0xff, 0x7f, 0xff, 0x7f, 0x78, 0x9c, 0x03, 0});
    // An unknown fill style type.
    w::Tag bad_fill = w::rawTag(w::tag::DefineShape, {3, 0, 0x00, 1, 0x77, 0, 0, 0, 0});
    std::vector<Case> cases = {
        {"bad counts", {bad_counts, square(5, {}), w::showFrame()}, 1, 1},
        {"huge bitmap", {huge_bitmap, w::showFrame()}, 1, 0},
        {"bad fill type", {bad_fill, w::showFrame()}, 1, 0},
        {"unknown tag", {w::rawTag(200, {1, 2, 3}), square(5, {}), w::showFrame()}, 1, 1},
        {"place of an unknown id", {place(99, 1), w::showFrame()}, 1, 0},
    };
    for (const auto& c : cases) {
        std::string error;
        auto m = parse(movie_bytes(c.tags), error);
        ASSERT_NE(m, nullptr) << c.what << ": " << error;
        EXPECT_EQ(m->timeline.frames.size(), c.frames) << c.what;
        EXPECT_EQ(m->dictionary.size(), c.characters) << c.what;
    }
    // A tag whose length runs past the end ends the movie there.
    w::Bytes file = movie_bytes({w::showFrame(), square(1, {}), w::showFrame()});
    w::Bytes cut(file.begin(), file.end() - 8);
    std::string error;
    auto m = parse(cut, error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->dictionary.size(), 0u);
    EXPECT_FALSE(m->warnings.empty());
}

TEST(ParseTags, FewBytesStandingForManyItemsHitTheBudget) {
    // DefineText with 0-bit glyph fields: each 2-byte record holds 255 glyph
    // entries. Likewise 2-byte ShowFrame tags each make a frame.
    w::Bytes text = {1, 0, 0x00, 0x00, 0, 0};
    for (int i = 0; i < 20000; ++i) {
        text.push_back(0x80);
        text.push_back(255);
    }
    text.push_back(0);
    std::vector<w::Tag> frames(200000, w::showFrame());
    swf::format::ParseLimits limits;
    limits.max_structure_bytes = 4u << 20;
    struct Case {
        const char* what;
        std::vector<w::Tag> tags;
    };
    std::vector<Case> cases = {{"glyph entries", {w::rawTag(w::tag::DefineText, text), w::showFrame()}},
                               {"frames", frames}};
    for (auto& c : cases) {
        w::Movie mv;
        mv.frameCount = 1;  // the header's count is not what the parse trusts
        mv.tags = c.tags;
        std::string error;
        auto m = parse(w::encodeMovie(mv), error, limits);
        ASSERT_NE(m, nullptr) << c.what << ": " << error;
        EXPECT_FALSE(m->warnings.empty()) << c.what;
        EXPECT_EQ(m->get<swf::format::StaticText>(1), nullptr) << c.what;
        EXPECT_LT(m->timeline.frames.size(), 200000u) << c.what;
    }
}

TEST(ParseTags, EveryPrefixOfAMovieParsesOrFailsCleanly) {
    w::Shape s = w::filledRect(0, 0, 400, 400, w::FillStyle::solid({255, 0, 0}), w::LineStyle::solid(20, {}));
    s.curveTo(100, 100, 200, 0);
    std::vector<w::Tag> tags = {square(1, {0, 0, 255}), w::defineShape(2, s, 4), place(1, 1), place(2, 2),
                                w::showFrame(), w::removeObject2(1), w::showFrame()};
    w::Bytes file = movie_bytes(tags);
    for (size_t n = 0; n <= file.size(); ++n) {
        w::Bytes prefix(file.begin(), file.begin() + n);
        std::string error;
        auto m = parse(prefix, error);
        if (!m) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(ParseShapes, RecordsBecomeAbsoluteWithStyles) {
    w::Shape s;
    s.styles.fills = {w::FillStyle::solid({255, 0, 0, 128})};
    s.styles.lines = {w::LineStyle::solid(40, {0, 0, 0})};
    s.moveTo(100, 100).fill0(1).line(1).lineTo(300, 100).curveTo(400, 200, 300, 300).lineTo(100, 100);
    std::string error;
    auto m = parse(movie_bytes({w::defineShape(7, s, 3), w::showFrame()}), error);
    ASSERT_NE(m, nullptr);
    auto shape = m->get<swf::format::Shape>(7);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->styles.size(), 1u);
    ASSERT_EQ(shape->styles[0].fills.size(), 1u);
    EXPECT_EQ(shape->styles[0].fills[0].color, (swf::format::RGBA{255, 0, 0, 128}));
    EXPECT_EQ(shape->styles[0].lines[0].width, 40);
    ASSERT_EQ(shape->records.size(), 4u);
    const auto& sc = shape->records[0];
    EXPECT_EQ(sc.type, ShapeRecord::Type::StyleChange);
    EXPECT_TRUE(sc.move);
    EXPECT_EQ(sc.move_x, 100);
    EXPECT_EQ(sc.fill0, 1u);
    EXPECT_EQ(sc.line, 1u);
    EXPECT_EQ(shape->records[1].x, 300);
    EXPECT_EQ(shape->records[1].y, 100);
    EXPECT_EQ(shape->records[2].type, ShapeRecord::Type::Curve);
    EXPECT_EQ(shape->records[2].cx, 400);
    EXPECT_EQ(shape->records[2].cy, 200);
    EXPECT_EQ(shape->records[2].x, 300);
    EXPECT_EQ(shape->records[2].y, 300);
    EXPECT_EQ(shape->records[3].x, 100);
    EXPECT_EQ(shape->records[3].y, 100);
}

TEST(ParseBitmaps, LosslessFormatsDecodeToPremultipliedBGRA) {
    w::Image img;
    img.width = 2;
    img.height = 1;
    img.pixels = {{255, 0, 0, 255}, {0, 0, 255, 128}};
    w::Image opaque = img;
    opaque.pixels[1].a = 255;
    struct Case {
        const char* what;
        w::Tag tag;
        uint32_t first, second;
    };
    std::vector<Case> cases = {
        {"32-bit with alpha", w::defineBitsLossless(1, img, 2), 0xffff0000u, 0x80000080u},
        {"24-bit", w::defineBitsLossless(1, opaque, 1), 0xffff0000u, 0xff0000ffu},
        {"colour-mapped", w::defineBitsLosslessMapped(1, 2, 1, {{255, 0, 0, 255}, {0, 0, 255, 255}}, {0, 1}, 1),
         0xffff0000u, 0xff0000ffu},
        {"15-bit", w::defineBitsLossless15(1, opaque), 0xffff0000u, 0xff0000ffu},
    };
    for (const auto& c : cases) {
        std::string error;
        auto m = parse(movie_bytes({c.tag, w::showFrame()}), error);
        ASSERT_NE(m, nullptr) << c.what;
        auto bm = m->get<swf::format::Bitmap>(1);
        ASSERT_NE(bm, nullptr) << c.what;
        ASSERT_EQ(bm->width, 2);
        ASSERT_EQ(bm->pixels.size(), 2u);
        EXPECT_EQ(bm->pixels[0], c.first) << c.what;
        EXPECT_NEAR(double(bm->pixels[1] & 0xff), double(c.second & 0xff), 1) << c.what;
        EXPECT_EQ(bm->pixels[1] >> 24, c.second >> 24) << c.what;
    }
}

TEST(ParseBitmaps, ColourMapIndexOutsideThePaletteIsTransparent) {
    // One palette entry, pixels 0 and 7 (rows padded to 4 bytes).
    w::Bytes z = w::zlibCompress({9, 9, 9, 255, 0, 7, 0, 0});
    w::Bytes body = {1, 0, 3, 2, 0, 1, 0, 0};
    body.insert(body.end(), z.begin(), z.end());
    std::string error;
    auto m = parse(movie_bytes({w::rawTag(w::tag::DefineBitsLossless2, body), w::showFrame()}), error);
    ASSERT_NE(m, nullptr);
    auto bm = m->get<swf::format::Bitmap>(1);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->pixels[1], 0u);
}

TEST(ParseText, FontsTextsAndEditTextsResolve) {
    w::FontDef f;
    f.id = 1;
    w::Glyph g;
    g.code = 'A';
    g.shape.fill1(1).rect(0, -700, 600, 0);
    g.advance = 700;
    f.glyphs = {g};
    f.ascent = 800;
    f.descent = 200;
    w::TextDef t;
    t.id = 2;
    t.bounds = {0, 2000, 0, 400};
    w::TextRecord rec;
    rec.fontId = 1;
    rec.height = 240;
    rec.color = w::Color{0, 128, 0};
    rec.x = 20;
    rec.y = 300;
    rec.glyphs = {{0, 160}, {0, 160}};
    t.records = {rec};
    w::EditTextDef e;
    e.id = 3;
    e.bounds = {0, 2000, 0, 400};
    e.fontId = 1;
    e.useOutlines = true;
    e.initialText = "AA";
    e.layout = w::EditTextLayout{2};
    std::string error;
    auto m = parse(movie_bytes({w::defineFont(f), w::defineText(t), w::defineEditText(e), w::showFrame()}), error);
    ASSERT_NE(m, nullptr);
    auto font = m->get<swf::format::Font>(1);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->glyphs.size(), 1u);
    EXPECT_EQ(font->glyphs[0].code, uint32_t('A'));
    EXPECT_EQ(font->glyphs[0].advance, 700);
    EXPECT_EQ(font->glyphs[0].shape.bounds, (swf::format::Rect{0, 600, -700, 0}));
    auto text = m->get<swf::format::StaticText>(2);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->runs.size(), 1u);
    EXPECT_EQ(text->runs[0].font, font);
    EXPECT_EQ(text->runs[0].height, 240);
    ASSERT_EQ(text->runs[0].glyphs.size(), 2u);
    EXPECT_EQ(text->runs[0].glyphs[0].x, 20);
    EXPECT_EQ(text->runs[0].glyphs[1].x, 180);
    auto edit = m->get<swf::format::EditText>(3);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->font, font);
    EXPECT_EQ(edit->align, swf::format::EditText::Align::Center);
    EXPECT_EQ(edit->initial_text, "AA");
}

// CSMTextSettings: its text (static or edit) takes advanced anti-aliasing,
// the grid fitting, and thickness and sharpness held to their ranges; a
// tag cut short keeps the flags.
TEST(ParseText, TextSettingsReachStaticAndEditTexts) {
    auto settings = [](uint16_t id, uint8_t flags, float thickness, float sharpness, bool whole) {
        w::Bytes b{uint8_t(id), uint8_t(id >> 8), flags};
        if (whole) {
            for (float v : {thickness, sharpness}) {
                uint32_t u;
                std::memcpy(&u, &v, 4);
                for (int i = 0; i < 4; ++i) b.push_back(uint8_t(u >> (8 * i)));
            }
            b.push_back(0);
        }
        return w::rawTag(74, b);
    };
    struct Case {
        uint8_t flags;
        float thickness, sharpness;
        bool whole;
        swf::format::TextRendering want;
    };
    const Case cases[] = {
        {0x48, 50, -100, true, {true, 1, 50, -100}},      // advanced, pixel
        {0x10, 0, 0, true, {false, 2, 0, 0}},             // normal, subpixel
        {0x78, 900, -900, true, {true, 2, 200, -400}},    // out of range: held in it
        {0x40, 5, 5, false, {true, 0, 0, 0}},             // cut short
    };
    for (const Case& c : cases) {
        w::TextDef t;
        t.id = 2;
        t.bounds = {0, 2000, 0, 400};
        w::EditTextDef e;
        e.id = 3;
        e.bounds = {0, 2000, 0, 400};
        std::string error;
        auto m = parse(movie_bytes({w::defineText(t), settings(2, c.flags, c.thickness, c.sharpness, c.whole),
                                    w::defineEditText(e), settings(3, c.flags, c.thickness, c.sharpness, c.whole),
                                    w::showFrame()}),
                       error);
        ASSERT_NE(m, nullptr) << error;
        EXPECT_EQ(m->get<swf::format::StaticText>(2)->rendering, c.want) << int(c.flags);
        EXPECT_EQ(m->get<swf::format::EditText>(3)->rendering, c.want) << int(c.flags);
    }
}

}  // namespace
