// zlib inflate with an output limit (CWS bodies, DefineBitsLossless data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace swf::io {

enum class InflateResult { Ok, Truncated, TooLarge, Corrupt };

// Inflates a zlib stream into out, stopping with TooLarge once more than
// max_out bytes would be produced. Truncated: the stream ended early (out
// holds what was decoded).
InflateResult inflate_zlib(std::span<const uint8_t> in, size_t max_out, std::vector<uint8_t>& out);

}  // namespace swf::io
