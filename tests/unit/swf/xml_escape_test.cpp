// Text into XML and HTML: the five meaningful characters become entities,
// all else (multi-byte UTF-8 and bytes that are no UTF-8 too) stays.
#include <gtest/gtest.h>

#include <string>

#include "swf/io/xml_escape.h"

namespace {

TEST(XmlEscape, TheFiveCharactersBecomeEntities) {
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a<b>c", "a&lt;b&gt;c"},
        {"fish & chips", "fish &amp; chips"},
        {"&amp;", "&amp;amp;"},  // escaped again, not taken as an entity
        {"say \"hi\" 'there'", "say &quot;hi&quot; &apos;there&apos;"},
        {"\xC3\xA9<\xE2\x82\xAC", "\xC3\xA9&lt;\xE2\x82\xAC"},
        {std::string("\xFF\x00<", 3), std::string("\xFF\x00&lt;", 6)},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(swf::io::escape_xml(c.in), c.want) << c.in;
    std::string out = "<p>";
    swf::io::append_xml_escaped(out, "1<2");
    EXPECT_EQ(out, "<p>1&lt;2");
}

}  // namespace
