// An MPEG audio layer III frame header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace swf::sound {

struct Mp3FrameHeader {
    unsigned rate = 0;
    int channels = 0;
    unsigned bitrate = 0;  // bits per second
    unsigned samples = 0;  // per channel: 1152 (MPEG 1) or 576
    size_t length = 0;     // bytes, header included
};

// False unless p starts with a layer III frame header (MPEG 1, 2 or 2.5).
bool parse_mp3_header(std::span<const uint8_t> p, Mp3FrameHeader& h);

}  // namespace swf::sound
