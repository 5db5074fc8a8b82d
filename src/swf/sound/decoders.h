// The SWF sound codecs into 16-bit PCM: uncompressed (8 and 16 bits), Flash
// ADPCM (2 to 5 bits per sample), MP3 (through the platform's decoder) and
// Nellymoser (mono whatever the format says). Speex and unknown codecs
// decode to nothing.
#pragma once

#include <memory>
#include <span>

#include "swf/format/sound.h"
#include "swf/sound/mp3.h"
#include "swf/sound/nellymoser.h"
#include "swf/sound/pcm.h"

namespace swf::sound {

// Whether this build can decode the codec (false: the sound stays silent).
bool can_decode(uint8_t codec);

// Appends uncompressed samples: 8-bit ones are unsigned, 16-bit little-endian.
void decode_pcm(std::span<const uint8_t> data, bool sixteen_bit, std::vector<int16_t>& out);
// Appends Flash ADPCM packets (one SoundStreamBlock or a whole DefineSound),
// at most max_samples of them.
void decode_adpcm(std::span<const uint8_t> data, int channels, std::vector<int16_t>& out,
                  size_t max_samples = SIZE_MAX);

// The most samples one sound decodes to (64 MiB of PCM, six minutes of
// 44.1 kHz stereo): a few bytes of ADPCM or MP3 stand for many samples, and
// a movie's claims are no limit.
constexpr size_t kMaxSoundSamples = size_t(1) << 25;

// A whole DefineSound; false (and out empty) when its codec is not decoded.
bool decode_sound(const format::SoundInfo& sound, Pcm& out);

// A timeline's stream: one SoundStreamBlock after the other.
class StreamDecoder {
public:
    explicit StreamDecoder(const format::StreamHead& head);
    // Appends the block's PCM; rate() and channels() say what it is.
    void block(std::span<const uint8_t> data, std::vector<int16_t>& out);
    unsigned rate() const;
    int channels() const;
    bool silent() const { return !can_decode(head_.stream.codec); }

private:
    format::StreamHead head_;
    std::unique_ptr<Mp3Decoder> mp3_;
    NellymoserDecoder nelly_;
    int skip_ = 0;  // MP3 latency samples (per channel) still to drop
    bool first_block_ = true;
};

}  // namespace swf::sound
