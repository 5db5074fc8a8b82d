#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace savInit;

constexpr WindowHandle kForeground = 0x5A5A;

struct ParseCase {
    const char* commandLine;  // after the program path
    int32_t runMode;
    bool ownerIsForeground;
    int32_t targetWindow;
};

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, SetsTheStartUpGlobals) {
    const ParseCase& c = GetParam();
    // Leftovers of an earlier parse must not survive.
    RunMode = 0;
    OwnerWindow = 0x1111;
    TargetWindow = 0;
    int foregroundAsked = 0;
    ParseCommandLine(SplitCommandLine(std::string("C:\\Savers\\SwfSaver.scr ") + c.commandLine),
                     [&] { ++foregroundAsked; return kForeground; });
    EXPECT_EQ(RunMode, c.runMode);
    EXPECT_EQ(OwnerWindow, c.ownerIsForeground ? kForeground : 0u);
    EXPECT_EQ(foregroundAsked, c.ownerIsForeground ? 1 : 0);
    EXPECT_EQ(TargetWindow, c.targetWindow);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"", rmNoArguments, false, 0},
        ParseCase{"/s", rmShow, true, 0},
        ParseCase{"/S", rmShow, true, 0},
        ParseCase{"-s", rmShow, true, 0},
        ParseCase{"/c", rmConfigure, true, 0},
        ParseCase{"/C", rmConfigure, true, 0},
        ParseCase{"-c", rmConfigure, true, 0},
        ParseCase{"xc", rmConfigure, true, 0},
        ParseCase{"/c:1234", rmConfigure, true, 0},
        ParseCase{"/config", rmConfigure, true, 0},
        ParseCase{"c", rmShow, true, 0},
        ParseCase{"/p 1234", rmPreview, false, 1234},
        ParseCase{"/P 1234", rmPreview, false, 1234},
        ParseCase{"/p", rmShow, true, 0},
        ParseCase{"/p:1234", rmShow, true, 0},
        ParseCase{"/preview 1234", rmShow, true, 0},
        ParseCase{"/p abc", rmPreview, false, 0},
        ParseCase{"/p 12ab", rmPreview, false, 0},
        ParseCase{"/p 2147483648", rmPreview, false, 0},
        ParseCase{"/p $1F", rmPreview, false, 31},
        ParseCase{"/p 0x1F", rmPreview, false, 31},
        ParseCase{"/a 1234", rmChangePassword, false, 1234},
        ParseCase{"/A 1234", rmChangePassword, false, 1234},
        ParseCase{"/a", rmShow, true, 0},
        ParseCase{"/a 1234 extra", rmChangePassword, false, 1234},
        // Only ASCII letters are raised: a lower-case letter with an accent is not "C".
        ParseCase{"/\xe7", rmShow, true, 0},
        ParseCase{"/p \"  77\"", rmPreview, false, 77},
        ParseCase{"/p -5", rmPreview, false, -5},
        ParseCase{"/p $FFFFFFFF", rmPreview, false, -1}));

TEST(SplitCommandLineTest, SplitsAsTheRunTimeDoes) {
    struct Case {
        const char* commandLine;
        std::vector<std::string> params;
    };
    const Case cases[] = {
        {"prog", {}},
        {"\"C:\\Program Files\\Saver.scr\" /p 12", {"/p", "12"}},
        {"prog   /s\t\t/x", {"/s", "/x"}},
        // Any control character separates.
        {"prog /p\x01" "5\r\n6", {"/p", "5", "6"}},
        // Quotes group blanks and are dropped, also inside a parameter.
        {"prog a\"b c\"d", {"ab cd"}},
        {"prog \"/p\" \"1 2\"", {"/p", "1 2"}},
        // An unclosed quote runs to the end.
        {"prog \"/s x", {"/s x"}},
        // Empty quote pairs before a parameter vanish.
        {"prog \"\" /s", {"/s"}},
        {"prog \"\"\"\"/s", {"/s"}},
        // A pair is passed over, the third quote opens a group.
        {"prog /s \"\"\" /c", {"/s", " /c"}},
        // A lone quote at the end gives no parameter.
        {"prog /s \"", {"/s"}},
        {"", {}},
        // Bytes above 127 are ordinary characters.
        {"prog \xa0/s", {"\xa0/s"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.commandLine), c.params) << c.commandLine;
    }
}

}  // namespace
