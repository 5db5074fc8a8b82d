// A small blocky vector font: each glyph is a 5x9 grid of square cells
// (7 rows above the baseline, 2 below), one rectangle per run of cells.
#pragma once

#include "swfwriter.h"

#include <string_view>

namespace swfwriter {

// The cell pattern of a character, 9 rows of 5 ('#' set, '.' clear), or
// nullptr when the font lacks it. Covers A-Z, a-z, 0-9, space and . , : ! ? - /
const char* const* blockyPattern(char ch);

// DefineFont2/3 data for the characters of `chars` (those the font lacks
// are left out), with layout. Cells are 112 EM units (2240 in DefineFont3).
FontDef blockyFont(uint16_t id, std::string_view chars, int version = 2);

// The font's characters, for fonts that should hold them all.
std::string_view blockyCharacters();

}  // namespace swfwriter
