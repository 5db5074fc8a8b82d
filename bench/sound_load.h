// The sound benchmark's load, shared by the native benchmark and the Wine
// bench: a movie with one MP3 stream (blocks cut from an MP3 file at frame
// boundaries) and 8 looping ADPCM voices, played frame by frame and mixed as
// an audio device would pull it. Pictures are not drawn.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound.h"
#include "swf/player.h"
#include "swf/sound/mp3_frames.h"

namespace soundbench {

constexpr double kFps = 12;

// A stream of an MP3 file's frames: its head, then per frame a block of the
// whole MP3 frames that reach the frame's end, and a ShowFrame. The first
// block's seek is first_seek (the encoder's delay).
inline std::vector<swfwriter::Tag> Mp3StreamTags(const std::vector<uint8_t>& mp3, double fps, int16_t first_seek = 0) {
    namespace w = swfwriter;
    std::vector<w::Tag> t;
    swf::sound::Mp3FrameHeader first;
    size_t at = 0;
    while (at + 4 <= mp3.size() && !swf::sound::parse_mp3_header(std::span(mp3).subspan(at), first)) ++at;
    const uint8_t rate = first.rate == 44100 ? w::sound_rate::k44 : first.rate == 22050 ? w::sound_rate::k22 : w::sound_rate::k11;
    t.push_back(w::soundStreamHead({2, rate, true, first.channels == 2}, uint16_t(first.rate / fps), first_seek));
    size_t samples = 0;
    int frame = 0;
    while (at < mp3.size()) {
        w::BitWriter block;
        size_t in_block = 0, start = at;
        while (at < mp3.size() && double(samples) < (frame + 1) * first.rate / fps) {
            swf::sound::Mp3FrameHeader h;
            if (!swf::sound::parse_mp3_header(std::span(mp3).subspan(at), h) || at + h.length > mp3.size()) {
                at = mp3.size();
                break;
            }
            at += h.length;
            samples += h.samples;
            in_block += h.samples;
        }
        block.u16(uint16_t(in_block));
        block.s16(frame == 0 ? first_seek : 0);
        block.bytes(mp3.data() + start, at - start);
        t.push_back(w::soundStreamBlock(block.take()));
        t.push_back(w::showFrame());
        ++frame;
    }
    return t;
}

inline std::vector<uint8_t> LoadMovie(const std::vector<uint8_t>& mp3) {
    namespace w = swfwriter;
    w::Movie m;
    m.frameSize = {0, 2000, 0, 2000};
    m.frameRate = kFps;
    auto stream = Mp3StreamTags(mp3, kFps);
    m.tags.push_back(stream.front());
    for (int v = 0; v < 8; ++v) {
        auto tone = w::sineTone(220.0 * (v + 1), 22050, 22050 * 2, 2000);
        m.tags.push_back(w::defineSound(uint16_t(10 + v), {1, w::sound_rate::k22, true, false}, uint32_t(tone.size()),
                                        w::encodeAdpcm(tone, 1, 4)));
        w::SoundInfo loop;
        loop.loops = 65535;
        m.tags.push_back(w::startSound(uint16_t(10 + v), loop));
    }
    m.tags.insert(m.tags.end(), stream.begin() + 1, stream.end());
    return w::encodeMovie(m);
}

// Plays the whole movie once; returns the seconds of sound made and,
// when asked, the loudest sample (a decoder that gave nothing shows).
inline double Play(swf::Player& p, int* peak = nullptr) {
    std::vector<int16_t> out(size_t(44100 / kFps) * 2 + 2);
    double seconds = 0;
    for (int k = 1; k <= p.frame_count(); ++k) {
        if (k > 1) p.advance();
        p.mix_audio(out.data(), size_t(44100 / kFps));
        seconds += 1 / kFps;
        if (peak)
            for (int16_t v : out) *peak = std::max(*peak, int(v < 0 ? -v : v));
    }
    return seconds;
}

}  // namespace soundbench
