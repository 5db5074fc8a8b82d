// A still movie of text in the system's fonts, for comparing the show's
// picture under Windows (GDI) with the native one (FreeType).
#pragma once

#include "swfwriter.h"

namespace mkshow {

// width x height pixels, white: lines in _sans, _serif and _typewriter,
// regular, bold and italic, accented capitals and lower case.
swfwriter::Bytes deviceTextMovie(int width, int height);

}  // namespace mkshow
