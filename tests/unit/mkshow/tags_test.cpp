#include "swf_bytes.h"

#include <gtest/gtest.h>

namespace {

using namespace swfwriter;
using swftest::hex;

TEST(TagHeader, ShortUpTo62BytesLongFrom63) {
    struct Case {
        uint16_t code;
        size_t length;
        bool forceLong;
        const char* header;
    } cases[] = {
        {1, 0, false, "40 00"},
        {9, 3, false, "43 02"},
        {2, 62, false, "BE 00"},
        {2, 63, false, "BF 00 3F 00 00 00"},
        {2, 0, true, "BF 00 00 00 00 00"},
        {39, 300, false, "FF 09 2C 01 00 00"},
        {1023, 1, false, "C1 FF"},
    };
    for (const Case& c : cases) {
        Bytes encoded = encodeTag(Tag{c.code, Bytes(c.length, 0xAA), c.forceLong});
        size_t headerSize = encoded.size() - c.length;
        EXPECT_EQ(hex(Bytes(encoded.begin(), encoded.begin() + headerSize)), c.header)
            << "code " << c.code << " length " << c.length;
        EXPECT_EQ(encoded.size() - headerSize, c.length);
    }
    EXPECT_THROW(encodeTag(Tag{1024, {}}), std::invalid_argument);
}

TEST(SimpleTags, BodiesAsTheFormatLaysThemOut) {
    struct Case {
        const char* what;
        Tag tag;
        const char* encoded;
    } cases[] = {
        {"End", end(), "00 00"},
        {"ShowFrame", showFrame(), "40 00"},
        {"SetBackgroundColor", setBackgroundColor({0x11, 0x22, 0x33}), "43 02 11 22 33"},
        {"FrameLabel", frameLabel("go"), "C3 0A 67 6F 00"},
        {"FrameLabel anchor", frameLabel("go", true), "C4 0A 67 6F 00 01"},
        {"RemoveObject", removeObject(2, 3), "44 01 02 00 03 00"},
        {"RemoveObject2", removeObject2(0x102), "02 07 02 01"},
        {"Protect", protect(), "00 06"},
        {"FileAttributes", fileAttributes(0x08), "44 11 08 00 00 00"},
        {"ExportAssets", exportAssets({{5, "a"}}), "06 0E 01 00 05 00 61 00"},
        {"ImportAssets", importAssets("l", {{5, "a"}}), "48 0E 6C 00 01 00 05 00 61 00"},
        {"ImportAssets2", importAssets("l", {{5, "a"}}, true), "CA 11 6C 00 01 00 01 00 05 00 61 00"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(encodeTag(c.tag)), c.encoded) << c.what;
}

Movie smallMovie(bool compressed) {
    Movie m;
    m.version = 6;
    m.frameSize = Rect{0, 11000, 0, 8000};
    m.frameRate = 24;
    m.compressed = compressed;
    m.tags = {setBackgroundColor({255, 0, 0}), showFrame(), showFrame()};
    return m;
}

TEST(MovieFile, UncompressedHeaderCountsFramesAndClosesWithEnd) {
    Bytes file = encodeMovie(smallMovie(false));
    EXPECT_EQ(hex(Bytes(file.begin(), file.begin() + 4)), "46 57 53 06");
    EXPECT_EQ(swftest::le32(file, 4), file.size());
    Bytes body = swftest::fileBody(file);
    EXPECT_EQ(hex(Bytes(body.begin(), body.begin() + 13)), "78 00 05 5F 00 00 0F A0 00 00 18 02 00");
    auto tags = swftest::splitTags(body, 13);
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0].code, tag::SetBackgroundColor);
    EXPECT_EQ(tags[3].code, tag::End);
    EXPECT_EQ(body.size(), 13u + 5 + 2 + 2 + 2);  // nothing after End
}

TEST(MovieFile, CompressedFileLengthIsTheUncompressedLength) {
    Bytes plain = encodeMovie(smallMovie(false));
    Bytes packed = encodeMovie(smallMovie(true));
    EXPECT_EQ(hex(Bytes(packed.begin(), packed.begin() + 4)), "43 57 53 06");
    EXPECT_EQ(swftest::le32(packed, 4), plain.size());
    EXPECT_EQ(swftest::fileBody(packed), Bytes(plain.begin() + 8, plain.end()));
}

TEST(MovieFile, ExplicitFrameCountAndExistingEndAreKept) {
    Movie m = smallMovie(false);
    m.frameCount = 7;
    m.tags.push_back(end());
    Bytes body = swftest::fileBody(encodeMovie(m));
    EXPECT_EQ(swftest::le16(body, 11), 7);
    auto tags = swftest::splitTags(body, 13);
    EXPECT_EQ(tags.size(), 4u);
}

TEST(Sprite, OwnTagsFramesAndEnd) {
    Sprite s;
    s.id = 9;
    Place p;
    p.character = 2;
    s.tags = {placeObject2(p), showFrame()};
    Tag t = defineSprite(s);
    EXPECT_EQ(t.code, tag::DefineSprite);
    EXPECT_EQ(swftest::le16(t.body, 0), 9);
    EXPECT_EQ(swftest::le16(t.body, 2), 1);
    auto inner = swftest::splitTags(t.body, 4);
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner[0].code, tag::PlaceObject2);
    EXPECT_EQ(inner[1].code, tag::ShowFrame);
    EXPECT_EQ(inner[2].code, tag::End);
}

}  // namespace
