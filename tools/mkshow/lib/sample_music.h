// The sample show's sound: a music loop mkshow synthesises (lame encodes it
// to MP3 at build time) and a chime the movie rings once a loop.
#pragma once

#include <cstdint>
#include <vector>

namespace mkshow {

constexpr unsigned kMusicRate = 44100;
// lame's delay before the first sample of what it encoded (encoder and
// decoder together), taken off by the movie's latency seek.
constexpr int kLameDelay = 1105;

// Five seconds of 44.1 kHz mono music (the show's loop at 30 fps is 150 frames).
std::vector<int16_t> sampleMusic();
// A short bell at 22 kHz, mono.
std::vector<int16_t> sampleChime();

}  // namespace mkshow
