// UTF-8 as the player reads and writes it. Flash keeps bytes that are no
// UTF-8 rather than replacing them: a lead byte followed by the
// continuation bytes it announces is one code point (surrogate halves and
// overlong forms included, as they stand); any other byte stands for
// itself, its value taken as the code point (as Latin-1 reads it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace swf::io {

std::u32string decode_utf8(std::string_view s);
// The number of code points decode_utf8 gives.
size_t utf8_length(std::string_view s);
void append_utf8(std::string& out, char32_t cp);
std::string encode_utf8(std::u32string_view cps);

}  // namespace swf::io
