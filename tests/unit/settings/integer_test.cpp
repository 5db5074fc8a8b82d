#include "settings/errors.h"
#include "settings/integer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using settings::ConvertError;
using settings::StrToInt;
using settings::TryStrToInt;

TEST(IntegerTest, Accepts) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"0", 0},
        {"1234", 1234},
        {"+7", 7},
        {"-1", -1},
        {"007", 7},
        {"   42", 42},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$1F", 31},
        {"$ff", 255},
        {"x1F", 31},
        {"X1f", 31},
        {"0x1F", 31},
        {"0XaB", 171},
        {"0x8000", 32768},
        {"  $10", 16},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"$00000000FF", 255},
        {"0x0", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TryStrToInt(c.text), c.value) << c.text;
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    }
}

TEST(IntegerTest, Refuses) {
    const char* const cases[] = {
        "", " ", "-", "+", "$", "x", "0x", "0X",
        "12ab", "1 ", "1\t", "\t1", "1.0", "1e3",
        "2147483648", "-2147483649", "99999999999999999999",
        "$100000000", "$FFFFFFFFF",
        "-$1", "+$1", "-0x1", "$-1", "0x 1", "$g", "0xx1", "- 1", "++1",
        "loud", "TRUE",
    };
    for (const char* text : cases) EXPECT_FALSE(TryStrToInt(text).has_value()) << text;
}

TEST(IntegerTest, FailureNamesTheText) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "'' is not a valid integer value"},
        {"12 ", "'12 ' is not a valid integer value"},
        {"abc", "'abc' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        try {
            StrToInt(c.text);
            ADD_FAILURE() << "no error for '" << c.text << "'";
        } catch (const ConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
