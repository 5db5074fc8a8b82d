#include "settings/system_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using settings::SystemDirectoryText;
using settings::SystemLibraryPath;

TEST(SystemLibraryTest, JoinsDirectoryAndName) {
    EXPECT_EQ(SystemLibraryPath("C:\\WINDOWS\\SYSTEM", "MPR.DLL"), "C:\\WINDOWS\\SYSTEM\\MPR.DLL");
    // A drive's root already ends with the separator.
    EXPECT_EQ(SystemLibraryPath("D:\\", "MPR.DLL"), "D:\\MPR.DLL");
    // No directory: the bare name, for the system's own search.
    EXPECT_EQ(SystemLibraryPath("", "PASSWORD.CPL"), "PASSWORD.CPL");
    // A "/" is no separator for this rule.
    EXPECT_EQ(SystemLibraryPath("C:/sys/", "MPR.DLL"), "C:/sys/\\MPR.DLL");
}

TEST(SystemLibraryTest, TakesTheReturnedCountOfTheBuffer) {
    std::string buffer(260, 'x');
    buffer.replace(0, 10, "C:\\WINDOWS");
    EXPECT_EQ(SystemDirectoryText(buffer.data(), 10), "C:\\WINDOWS");
    // The call failed: no directory, the bare name follows.
    EXPECT_EQ(SystemDirectoryText(buffer.data(), 0), "");
    // 259 characters fit the buffer with the terminating zero.
    EXPECT_EQ(SystemDirectoryText(buffer.data(), 259)->size(), 259u);
    // Did not fit: the count is the size it would need.
    EXPECT_FALSE(SystemDirectoryText(buffer.data(), 260).has_value());
    EXPECT_FALSE(SystemDirectoryText(buffer.data(), 4000).has_value());
}

}  // namespace
