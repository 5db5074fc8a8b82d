// Sound tags as plain data: DefineSound, StartSound(2) and their SOUNDINFO,
// the stream head of a timeline and DefineButtonSound.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace swf::format {

// Codec numbers as in the file.
enum class SoundCodec : uint8_t {
    PcmNative = 0,  // uncompressed, platform byte order (little-endian in practice)
    Adpcm = 1,
    Mp3 = 2,
    PcmLittle = 3,
    Nelly16k = 4,
    Nelly8k = 5,
    Nelly = 6,
    Speex = 11,
};

struct SoundFormat {
    uint8_t codec = 0;  // SoundCodec, or any other number as found
    unsigned rate = 5512;  // Hz: 5512 (5512.5), 11025, 22050 or 44100; Nellymoser 8 and 16 kHz take theirs
    bool sixteen_bit = true;
    bool stereo = false;
    int channels() const { return stereo ? 2 : 1; }
};

// The rate field's meaning, with the Nellymoser codecs' own fixed rates.
unsigned sound_rate(uint8_t rate_bits, uint8_t codec);
// "MP3", "ADPCM", ...; "codec N" for numbers we do not know.
std::string sound_codec_name(uint8_t codec);

// A DefineSound: its format, samples per channel and the coded bytes (for
// MP3 the latency seek has been taken off the front).
struct SoundInfo {
    uint8_t format = 0;  // codec, kept under its old name for the duration lookups
    unsigned rate = 0;
    uint32_t samples = 0;
    SoundFormat fmt;
    int16_t mp3_seek = 0;  // MP3: samples of decoder latency to skip at the start
    std::vector<uint8_t> data;
};

struct SoundEnvelopePoint {
    uint32_t pos44 = 0;  // in samples at 44.1 kHz from the sound's start
    uint16_t left = 32768, right = 32768;  // 0..32768
};

// SOUNDINFO: how a StartSound plays its sound.
struct SoundStyle {
    bool stop = false;         // stop the sound's voices instead of starting one
    bool no_multiple = false;  // do not start while the sound is playing
    std::optional<uint32_t> in_point, out_point;  // in 44.1 kHz samples
    uint16_t loops = 1;
    std::vector<SoundEnvelopePoint> envelope;
};

// StartSound names its sound by id, StartSound2 by class name.
struct StartSound {
    uint16_t sound_id = 0;
    std::string class_name;
    SoundStyle style;
};

// SoundStreamHead(2) of a timeline: the blocks of its frames follow it.
struct StreamHead {
    SoundFormat playback;
    SoundFormat stream;
    uint16_t samples_per_block = 0;  // per frame, per channel
    int16_t latency_seek = 0;       // MP3
};

// DefineButtonSound: per transition (OverUpToIdle, IdleToOverUp,
// OverUpToOverDown, OverDownToOverUp), a sound or none.
struct ButtonSounds {
    std::array<std::optional<StartSound>, 4> on;
};

}  // namespace swf::format
