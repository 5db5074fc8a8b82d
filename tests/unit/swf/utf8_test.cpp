// The player's one UTF-8 rule: well-formed sequences are code points, any
// other byte stands for itself; lengths count what decoding gives.
#include <gtest/gtest.h>

#include <string>

#include "swf/io/utf8.h"

namespace {

using swf::io::decode_utf8;
using swf::io::encode_utf8;
using swf::io::utf8_length;

TEST(Utf8, DecodesWellFormedAndKeepsStrayBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u32string want;
    };
    const Case cases[] = {
        {"ascii", "Ab", U"Ab"},
        {"two bytes", "\xC3\xA9", U"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"a surrogate half as written", "\xED\xA0\xBD", std::u32string(1, char32_t(0xD83D))},
        {"bad lead byte", "\xFF" "A", std::u32string{0xFF, 'A'}},
        {"stray continuation", "\x9E", std::u32string{0x9E}},
        {"lead without its continuation", "\xC3" "A", std::u32string{0xC3, 'A'}},
        {"cut short by the end", "x\xE2\x82", std::u32string{'x', 0xE2, 0x82}},
        {"four-byte lead, one continuation missing", "\xF0\x9F\x98" "!", std::u32string{0xF0, 0x9F, 0x98, '!'}},
        {"empty", "", U""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_utf8(c.bytes), c.want) << c.what;
        EXPECT_EQ(utf8_length(c.bytes), c.want.size()) << c.what;
    }
}

TEST(Utf8, EncodesWhatItDecodesFromWellFormedText) {
    for (const std::string s : {"plain", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80"})
        EXPECT_EQ(encode_utf8(decode_utf8(s)), s);
    // A byte that stood for itself is written as that code point's UTF-8.
    EXPECT_EQ(encode_utf8(decode_utf8("\xFF")), "\xC3\xBF");
}

}  // namespace
