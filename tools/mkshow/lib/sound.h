// Sound tags for the writer, a tone synthesiser and an ADPCM encoder of its
// own (so the player's decoder is checked against an independent encoder).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "swfwriter.h"

namespace swfwriter {

namespace sound_rate {
enum : uint8_t { k5 = 0, k11 = 1, k22 = 2, k44 = 3 };
}

// The format byte's fields.
struct SoundFormat {
    uint8_t codec = 3;  // 0 native PCM, 1 ADPCM, 2 MP3, 3 PCM little-endian, 6 Nellymoser, 11 Speex
    uint8_t rate = sound_rate::k44;
    bool sixteenBit = true;
    bool stereo = false;
};
// The rate in Hz of a rate index (5512 for the 5512.5 Hz one).
unsigned soundRateHz(uint8_t rate);

struct EnvelopePoint {
    uint32_t pos44 = 0;
    uint16_t left = 32768, right = 32768;
};

// SOUNDINFO.
struct SoundInfo {
    bool stop = false;
    bool noMultiple = false;
    std::optional<uint32_t> inPoint, outPoint;
    std::optional<uint16_t> loops;
    std::vector<EnvelopePoint> envelope;
};
void writeSoundInfo(BitWriter& w, const SoundInfo& s);

// data: the codec's bytes (for MP3 the latency seek is written before them).
Tag defineSound(uint16_t id, const SoundFormat& f, uint32_t samples, const Bytes& data, int16_t mp3Seek = 0);
// 16-bit PCM (codec 3) from interleaved samples.
Tag definePcmSound(uint16_t id, const std::vector<int16_t>& samples, bool stereo, uint8_t rate);
Tag startSound(uint16_t id, const SoundInfo& info = {});
Tag startSound2(const std::string& className, const SoundInfo& info = {});
// version 1 SoundStreamHead, 2 SoundStreamHead2.
Tag soundStreamHead(const SoundFormat& f, uint16_t samplesPerBlock, int16_t latencySeek = 0, int version = 1);
Tag soundStreamBlock(const Bytes& data);
// Per transition (OverUpToIdle, IdleToOverUp, OverUpToOverDown,
// OverDownToOverUp): a sound id (0 none) and its info.
Tag defineButtonSound(uint16_t buttonId, const std::vector<std::pair<uint16_t, SoundInfo>>& sounds);

// A sine tone: frames samples per channel at rate Hz, peak amplitude
// (0..32767), the same on every channel.
std::vector<int16_t> sineTone(double hz, unsigned rate, size_t frames, int amplitude, int channels = 1);

// Flash ADPCM at 2..5 bits a sample: packets of 4096 samples per channel.
Bytes encodeAdpcm(const std::vector<int16_t>& samples, int channels, int bits);

// The 16-bit little-endian bytes of samples.
Bytes pcmBytes(const std::vector<int16_t>& samples);

}  // namespace swfwriter
