// Uncompressed and ADPCM decoding, and the MP3 path around the platform decoder.
#include "swf/sound/decoders.h"

#include <algorithm>

#include "swf/io/reader.h"

namespace swf::sound {

using format::SoundCodec;

namespace {

bool is_nellymoser(uint8_t codec) {
    return codec == uint8_t(SoundCodec::Nelly16k) || codec == uint8_t(SoundCodec::Nelly8k) ||
           codec == uint8_t(SoundCodec::Nelly);
}

}  // namespace

bool can_decode(uint8_t codec) {
    return codec == uint8_t(SoundCodec::PcmNative) || codec == uint8_t(SoundCodec::PcmLittle) ||
           codec == uint8_t(SoundCodec::Adpcm) || codec == uint8_t(SoundCodec::Mp3) || is_nellymoser(codec);
}

void decode_pcm(std::span<const uint8_t> data, bool sixteen_bit, std::vector<int16_t>& out) {
    if (sixteen_bit) {
        for (size_t i = 0; i + 1 < data.size(); i += 2) out.push_back(int16_t(data[i] | (data[i + 1] << 8)));
    } else {
        for (uint8_t b : data) out.push_back(int16_t((int(b) - 128) << 8));
    }
}

namespace {

const int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index steps by the code's magnitude, per code size (2..5 bits).
const int kIndexSteps2[] = {-1, 2};
const int kIndexSteps3[] = {-1, -1, 2, 4};
const int kIndexSteps4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
const int kIndexSteps5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
const int* const kIndexSteps[] = {kIndexSteps2, kIndexSteps3, kIndexSteps4, kIndexSteps5};

struct AdpcmChannel {
    int sample = 0;
    int index = 0;
    int16_t next(unsigned code, unsigned bits) {
        const unsigned sign = 1u << (bits - 1);
        int step = kStepTable[index];
        // step/2^(bits-1), plus step/2^k for each magnitude bit k from the top.
        int diff = step >> (bits - 1);
        for (unsigned k = 0; k + 1 < bits; ++k)
            if (code & (sign >> (k + 1))) diff += step >> k;
        sample = std::clamp(code & sign ? sample - diff : sample + diff, -32768, 32767);
        index = std::clamp(index + kIndexSteps[bits - 2][code & (sign - 1)], 0, 88);
        return int16_t(sample);
    }
};

}  // namespace

void decode_adpcm(std::span<const uint8_t> data, int channels, std::vector<int16_t>& out, size_t max_samples) {
    if (channels < 1 || channels > 2) return;
    const size_t limit = out.size() + std::min(max_samples, (data.size() * 8 / 2 + 2) * size_t(channels));
    io::Reader r(data);
    const unsigned bits = r.ubits(2) + 2;
    const size_t total_bits = data.size() * 8;
    size_t used = 2;
    AdpcmChannel ch[2];
    // Packets of 4096 samples per channel: a 16-bit sample and a 6-bit index
    // each, then 4095 codes per channel, interleaved.
    while (used + 22 * size_t(channels) <= total_bits && out.size() < limit) {
        for (int c = 0; c < channels; ++c) {
            ch[c].sample = r.sbits(16);
            ch[c].index = int(r.ubits(6));
            out.push_back(int16_t(ch[c].sample));
        }
        used += 22 * size_t(channels);
        for (int n = 0; n < 4095 && used + bits * size_t(channels) <= total_bits; ++n) {
            for (int c = 0; c < channels; ++c) out.push_back(ch[c].next(r.ubits(bits), bits));
            used += bits * size_t(channels);
        }
    }
    if (out.size() > limit) out.resize(limit);
}

namespace {

// Decodes MP3 frames, drops `skip` leading samples per channel and keeps at
// most `limit` frames (0: all).
bool decode_mp3(std::span<const uint8_t> data, int skip, uint32_t limit, Pcm& out) {
    auto dec = make_mp3_decoder();
    if (!dec) return false;
    std::vector<int16_t> s;
    for (size_t at = 0; at < data.size() && s.size() < kMaxSoundSamples; at += 65536)
        dec->decode(data.subspan(at, std::min<size_t>(65536, data.size() - at)), s);
    if (s.size() > kMaxSoundSamples) s.resize(kMaxSoundSamples);
    if (dec->channels() <= 0 || dec->rate() == 0) return false;
    out.rate = dec->rate();
    out.channels = dec->channels();
    size_t drop = std::min(s.size(), size_t(std::max(skip, 0)) * size_t(out.channels));
    s.erase(s.begin(), s.begin() + drop);
    if (limit > 0 && s.size() > size_t(limit) * out.channels) s.resize(size_t(limit) * out.channels);
    out.samples = std::move(s);
    return true;
}

}  // namespace

bool decode_sound(const format::SoundInfo& sound, Pcm& out) {
    const format::SoundFormat& f = sound.fmt;
    out = Pcm{};
    out.rate = f.rate;
    out.channels = is_nellymoser(f.codec) ? 1 : f.channels();
    switch (SoundCodec(f.codec)) {
        case SoundCodec::PcmNative:
        case SoundCodec::PcmLittle: decode_pcm(sound.data, f.sixteen_bit, out.samples); break;
        case SoundCodec::Adpcm: decode_adpcm(sound.data, f.channels(), out.samples, kMaxSoundSamples); break;
        case SoundCodec::Nelly16k:
        case SoundCodec::Nelly8k:
        case SoundCodec::Nelly: NellymoserDecoder().decode(sound.data, out.samples, kMaxSoundSamples); break;
        case SoundCodec::Mp3:
            if (!decode_mp3(sound.data, sound.mp3_seek, sound.samples, out)) {
                out.samples.clear();
                return false;
            }
            return true;
        default: return false;
    }
    // A sound's sample count is authoritative where the data runs longer.
    size_t want = size_t(sound.samples) * size_t(out.channels);
    if (sound.samples > 0 && out.samples.size() > want) out.samples.resize(want);
    return true;
}

StreamDecoder::StreamDecoder(const format::StreamHead& head) : head_(head) {
    if (head.stream.codec == uint8_t(SoundCodec::Mp3)) mp3_ = make_mp3_decoder();
}

unsigned StreamDecoder::rate() const { return mp3_ && mp3_->rate() ? mp3_->rate() : head_.stream.rate; }
int StreamDecoder::channels() const {
    if (is_nellymoser(head_.stream.codec)) return 1;
    return mp3_ && mp3_->channels() ? mp3_->channels() : head_.stream.channels();
}

void StreamDecoder::block(std::span<const uint8_t> data, std::vector<int16_t>& out) {
    switch (SoundCodec(head_.stream.codec)) {
        case SoundCodec::PcmNative:
        case SoundCodec::PcmLittle: decode_pcm(data, head_.stream.sixteen_bit, out); break;
        case SoundCodec::Adpcm: decode_adpcm(data, head_.stream.channels(), out); break;
        case SoundCodec::Nelly16k:
        case SoundCodec::Nelly8k:
        case SoundCodec::Nelly: nelly_.decode(data, out); break;
        case SoundCodec::Mp3: {
            // SampleCount and SeekSamples, then frames. The first block's
            // seek (the latency, or where a restart lands) is skipped.
            if (!mp3_ || data.size() < 4) return;
            if (first_block_) skip_ = std::max(0, int(int16_t(data[2] | data[3] << 8)));
            first_block_ = false;
            size_t before = out.size();
            mp3_->decode(data.subspan(4), out);
            if (skip_ > 0 && mp3_->channels() > 0) {
                size_t drop = std::min(out.size() - before, size_t(skip_) * size_t(mp3_->channels()));
                out.erase(out.begin() + before, out.begin() + before + drop);
                skip_ -= int(drop / size_t(mp3_->channels()));
            }
            break;
        }
        default: break;
    }
}

}  // namespace swf::sound
