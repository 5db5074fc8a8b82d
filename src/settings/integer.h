// The one text-to-integer conversion of the program: command-line window
// handles, the ini file's "Volume" and the integer lines of "Data.dat".
//
// Accepted: leading spaces, then either an optional "+" or "-" and decimal
// digits (-2147483648..2147483647), or, unsigned, one of "$", "x", "X", "0x",
// "0X" and hexadecimal digits up to FFFFFFFF (80000000 and up read negative).
// Nothing may follow the digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace settings {

std::optional<int32_t> TryStrToInt(std::string_view text);

// As TryStrToInt; throws ConvertError with the text on failure.
int32_t StrToInt(std::string_view text);

}  // namespace settings
