// One interface over the platform's MP3 decoder: the system's ACM codec on
// Windows, libmpg123 natively. Both take MPEG 1, 2 and 2.5 layer III frames
// as they come and give 16-bit PCM at the stream's own rate and channels.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace swf::sound {

class Mp3Decoder {
public:
    virtual ~Mp3Decoder() = default;
    // Appends the PCM of every whole frame in data (a frame cut by the end of
    // one call is finished by the next) to out, interleaved when stereo.
    // rate and channels are those of the frames decoded so far (0 before).
    virtual void decode(std::span<const uint8_t> data, std::vector<int16_t>& out) = 0;
    virtual unsigned rate() const = 0;
    virtual int channels() const = 0;
};

// Null when the platform has no MP3 decoder: the sound stays silent.
std::unique_ptr<Mp3Decoder> make_mp3_decoder();

// The rate and channels of the first MP3 frame header in data (false when
// there is none): what the frames will decode to, whatever a tag claims.
bool mp3_stream_format(std::span<const uint8_t> data, unsigned& rate, int& channels, size_t& frame_offset);

}  // namespace swf::sound
