/*
 * Encodes sound tags and the sample data that goes in them. A SoundFormat is packed into one byte
 * for the define and stream head tags, while a SoundInfo becomes the same variable-length record
 * in both start tags and in the button tag. Sample vectors are interleaved by channel and turn
 * into bytes either as plain PCM or as ADPCM. The ADPCM path keeps one running state per channel,
 * reset at each packet start and then updated by every code written.
 */
#include "sound.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace swfwriter {

unsigned soundRateHz(uint8_t rate) {
    static const unsigned hz[] = {5512, 11025, 22050, 44100};
    // The mask keeps the lookup inside the table, so rate 4 reads as 0 here, whereas formatByte
    // throws for it.
    return hz[rate & 3];
}

namespace {

uint8_t formatByte(const SoundFormat& f) {
    if (f.codec > 15 || f.rate > 3) throw std::invalid_argument("sound format out of range");
    // Codec 3 at rate 3, 16-bit mono, packs to 0x30 | 0x0C | 0x02 = 0x3E.
    return uint8_t(f.codec << 4 | f.rate << 2 | (f.sixteenBit ? 2 : 0) | (f.stereo ? 1 : 0));
}

}  // namespace

void writeSoundInfo(BitWriter& w, const SoundInfo& s) {
    if (s.envelope.size() > 255) throw std::invalid_argument("too many envelope points");
    // These flags tell the reader which optional fields follow, so they must agree with the writes
    // below. The optionals are tested for presence, not value: loops set to 0 is still flagged and
    // written.
    w.u8(uint8_t((s.stop ? 0x20 : 0) | (s.noMultiple ? 0x10 : 0) | (s.envelope.empty() ? 0 : 0x08) |
                 (s.loops ? 0x04 : 0) | (s.outPoint ? 0x02 : 0) | (s.inPoint ? 0x01 : 0)));
    if (s.inPoint) w.u32(*s.inPoint);
    if (s.outPoint) w.u32(*s.outPoint);
    if (s.loops) w.u16(*s.loops);
    if (!s.envelope.empty()) {
        w.u8(uint8_t(s.envelope.size()));
        for (const auto& p : s.envelope) {
            w.u32(p.pos44);
            w.u16(p.left);
            w.u16(p.right);
        }
    }
}

Tag defineSound(uint16_t id, const SoundFormat& f, uint32_t samples, const Bytes& data, int16_t mp3Seek) {
    BitWriter w;
    w.u16(id);
    w.u8(formatByte(f));
    w.u32(samples);
    if (f.codec == 2) w.s16(mp3Seek);
    w.bytes(data);
    return {tag::DefineSound, w.take(), true};
}

Bytes pcmBytes(const std::vector<int16_t>& samples) {
    Bytes b;
    b.reserve(samples.size() * 2);
    for (int16_t s : samples) {
        b.push_back(uint8_t(uint16_t(s)));
        b.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return b;
}

Tag definePcmSound(uint16_t id, const std::vector<int16_t>& samples, bool stereo, uint8_t rate) {
    SoundFormat f{3, rate, true, stereo};
    // The tag counts samples per channel, so six interleaved stereo values count as 3.
    return defineSound(id, f, uint32_t(samples.size() / (stereo ? 2 : 1)), pcmBytes(samples));
}

Tag startSound(uint16_t id, const SoundInfo& info) {
    BitWriter w;
    w.u16(id);
    writeSoundInfo(w, info);
    return {tag::StartSound, w.take()};
}

Tag startSound2(const std::string& className, const SoundInfo& info) {
    BitWriter w;
    w.string(className);
    writeSoundInfo(w, info);
    return {89, w.take()};
}

Tag soundStreamHead(const SoundFormat& f, uint16_t samplesPerBlock, int16_t latencySeek, int version) {
    BitWriter w;
    SoundFormat playback = f;
    playback.codec = 0;
    // The first byte describes playback and leaves the codec bits zero; the second repeats the
    // format with its codec. 16-bit stereo at rate 3 with codec 2 gives 0x0F, then 0x2F.
    w.u8(formatByte(playback) & 0x0f);
    w.u8(formatByte(f));
    w.u16(samplesPerBlock);
    if (f.codec == 2) w.s16(latencySeek);
    return {uint16_t(version == 2 ? 45 : 18), w.take()};
}

Tag soundStreamBlock(const Bytes& data) { return {19, data, true}; }

Tag defineButtonSound(uint16_t buttonId, const std::vector<std::pair<uint16_t, SoundInfo>>& sounds) {
    if (sounds.size() != 4) throw std::invalid_argument("a button has four sound transitions");
    BitWriter w;
    w.u16(buttonId);
    for (const auto& [id, info] : sounds) {
        w.u16(id);
        // An id of 0 stands alone: its info is not written.
        if (id) writeSoundInfo(w, info);
    }
    return {17, w.take()};
}

std::vector<int16_t> sineTone(double hz, unsigned rate, size_t frames, int amplitude, int channels) {
    std::vector<int16_t> out;
    out.reserve(frames * size_t(channels));
    // 5512 is the truncated name of 5512.5 Hz; using the exact rate keeps the pitch right.
    double r = rate == 5512 ? 5512.5 : rate;
    for (size_t i = 0; i < frames; ++i) {
        // The phase comes from the frame number rather than a running sum, so rounding errors do
        // not build up over a long tone.
        auto s = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / r)));
        for (int c = 0; c < channels; ++c) out.push_back(s);
    }
    return out;
}

namespace {

const int kSteps[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
                        25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
                        88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
                        307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
                        1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
                        3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
                        12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// How the step index moves for each magnitude, by code size.
int indexMove(int bits, unsigned magnitude) {
    // Magnitudes below this bit shrink the step by one index; the others pick a growth from the
    // table. With 4 bits, top is 4, so magnitude 3 gives -1 and 5 gives 4. The magnitude must be
    // below 2 * top to stay inside the table, which the mask in encode ensures.
    unsigned top = 1u << (bits - 2);  // the magnitude's highest bit
    if (magnitude < top) return -1;
    static const int two[] = {2}, three[] = {2, 4}, four[] = {2, 4, 6, 8}, five[] = {1, 2, 4, 6, 8, 10, 13, 16};
    const int* t = bits == 2 ? two : bits == 3 ? three : bits == 4 ? four : five;
    return t[magnitude - top];
}

struct Channel {
    int predicted = 0, index = 0;
    // Picks the code nearest the target, then follows it exactly as a decoder will.
    unsigned encode(int target, int bits) {
        int step = kSteps[index];
        int delta = target - predicted;
        unsigned code = 0;
        if (delta < 0) {
            code = 1u << (bits - 1);
            delta = -delta;
        }
        // diff starts at half the smallest step tested, and the loop adds step, step/2 and so on
        // for each bit set. With 4 bits, step 16, predicted 0 and target 25, diff starts at 2, 16
        // and 8 are taken and 4 is not: the code is 6 and predicted becomes 26.
        int diff = step >> (bits - 1), s = step;
        for (int k = bits - 2; k >= 0; --k) {
            if (delta >= s) {
                code |= 1u << k;
                delta -= s;
                diff += s;
            }
            s >>= 1;
        }
        // Tracking the decoded value instead of the target lets the next code correct this one's
        // error.
        predicted = std::clamp(code >> (bits - 1) ? predicted - diff : predicted + diff, -32768, 32767);
        index = std::clamp(index + indexMove(bits, code & ((1u << (bits - 1)) - 1)), 0, 88);
        return code;
    }
};

}  // namespace

Bytes encodeAdpcm(const std::vector<int16_t>& samples, int channels, int bits) {
    if (bits < 2 || bits > 5 || channels < 1 || channels > 2) throw std::invalid_argument("ADPCM format");
    BitWriter w;
    w.ub(uint32_t(bits - 2), 2);
    // A trailing incomplete frame is dropped: five stereo values make two frames.
    size_t frames = samples.size() / size_t(channels);
    Channel ch[2];
    for (size_t f = 0; f < frames; ++f) {
        // Each packet opens with a raw sample and a step index per channel, so a full packet holds
        // 4095 codes per channel after it. Packets are not byte-aligned.
        if (f % 4096 == 0) {
            for (int c = 0; c < channels; ++c) {
                int s = samples[f * size_t(channels) + size_t(c)];
                w.sb(s, 16);
                // The first index: the step nearest the next sample's distance.
                int next = f + 1 < frames ? samples[(f + 1) * size_t(channels) + size_t(c)] : s;
                // The search stops at the first step not below the distance, or at 63, the most
                // that six bits hold. A distance of 20 gives index 11, step 21; the last frame has
                // no successor and gets 0.
                int idx = 0;
                while (idx < 63 && idx < 88 && kSteps[idx] < std::abs(next - s)) ++idx;
                w.ub(uint32_t(idx), 6);
                ch[c].predicted = s;
                ch[c].index = idx;
            }
            continue;
        }
        for (int c = 0; c < channels; ++c) w.ub(ch[c].encode(samples[f * size_t(channels) + size_t(c)], bits), bits);
    }
    w.align();
    return w.take();
}

}  // namespace swfwriter
