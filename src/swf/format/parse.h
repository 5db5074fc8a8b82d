// Parsing a whole SWF file into a Movie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "swf/format/movie.h"

namespace swf::format {

struct ParseLimits {
    size_t max_uncompressed = 128u << 20;    // a CWS body is inflated no further
    int64_t max_bitmap_pixels_total = 64 << 20;  // over all bitmaps (4 bytes each)
    // Everything else the parse keeps (records, glyph entries, frames, tags):
    // a few bytes of file can stand for many of them, so they are counted.
    size_t max_structure_bytes = 64u << 20;
};

// Null on failure with a one-line error. A damaged tag is skipped when its
// length is sound, and ends the movie there when not (movie.warnings says so).
std::unique_ptr<Movie> parse_movie(std::span<const uint8_t> file, std::string& error,
                                   const ParseLimits& limits = {});

}  // namespace swf::format
