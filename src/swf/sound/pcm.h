// Decoded sound: 16-bit samples at the sound's own rate, interleaved when stereo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace swf::sound {

struct Pcm {
    unsigned rate = 44100;
    int channels = 1;
    std::vector<int16_t> samples;
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

}  // namespace swf::sound
