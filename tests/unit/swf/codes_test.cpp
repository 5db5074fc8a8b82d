// The format's numbers by name: each table names every code once, the names
// lead back to their codes, and a few codes the reader and writer depend on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "swf/format/codes.h"

namespace {

using namespace swf::format;

template <size_t N>
void expect_one_to_one(const CodeName (&names)[N]) {
    std::set<uint16_t> codes;
    std::set<std::string> seen;
    for (const CodeName& n : names) {
        EXPECT_TRUE(codes.insert(n.code).second) << n.name;
        EXPECT_TRUE(seen.insert(n.name).second) << n.name;
        EXPECT_EQ(code_of(names, n.name), n.code) << n.name;
        EXPECT_STREQ(code_name(names, n.code), n.name);
    }
}

TEST(FormatCodes, EachTableNamesEachCodeOnce) {
    expect_one_to_one(kTagNames);
    expect_one_to_one(kActionNames);
}

TEST(FormatCodes, NamesAndCodesAsTheFileHasThem) {
    struct Case {
        int code;
        const char* name;
        bool action;
    };
    const Case cases[] = {
        {0, "End", false},           {12, "DoAction", false},        {39, "DefineSprite", false},
        {59, "DoInitAction", false}, {83, "DefineShape4", false},    {0x96, "Push", true},
        {0x8E, "DefineFunction2", true}, {0x9F, "GotoFrame2", true}, {0x26, "Trace", true},
    };
    for (const auto& c : cases) {
        if (c.action) EXPECT_EQ(code_of(kActionNames, c.name), c.code) << c.name;
        else EXPECT_EQ(code_of(kTagNames, c.name), c.code) << c.name;
    }
    EXPECT_STREQ(code_name(kTagNames, 999), "Unknown");
    EXPECT_EQ(code_of(kActionNames, "End"), -1);  // 0 ends a block: no action
    EXPECT_EQ(code_of(kActionNames, "NoSuchAction"), -1);
}

}  // namespace
