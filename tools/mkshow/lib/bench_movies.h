// Movies for the performance bench: one typical of the shows the saver plays
// and variants of it with nothing moving, nothing at all, or many objects.
#pragma once

#include <string>

#include "swfwriter.h"

namespace mkshow {

enum class BenchMovie {
    // 800x600 at 30 fps: a full-stage radial background, a gradient ribbon,
    // 40 translucent radial bubbles that move and scale, 8 stroked stars
    // that turn and a moving bitmap.
    Typical,
    Still,  // the same picture, never changing
    Empty,  // the background colour alone
    Crowd,  // the typical movie with 640 moving bubbles
};

swfwriter::Bytes benchMovie(BenchMovie kind);
// "typical", "still", "empty", "crowd"; false for other names.
bool benchMovieNamed(const std::string& name, BenchMovie& kind);

}  // namespace mkshow
