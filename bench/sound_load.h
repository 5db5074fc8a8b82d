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

inline std::vector<uint8_t> LoadMovie(const std::vector<uint8_t>& mp3) {
    namespace w = swfwriter;
    w::Movie m;
    m.frameSize = {0, 2000, 0, 2000};
    m.frameRate = kFps;
    auto& t = m.tags;
    swf::sound::Mp3FrameHeader first;
    size_t at = 0;
    while (at + 4 <= mp3.size() && !swf::sound::parse_mp3_header(std::span(mp3).subspan(at), first)) ++at;
    const bool stereo = first.channels == 2;
    t.push_back(w::soundStreamHead({2, w::sound_rate::k44, true, stereo}, uint16_t(44100 / kFps)));
    for (int v = 0; v < 8; ++v) {
        auto tone = w::sineTone(220.0 * (v + 1), 22050, 22050 * 2, 2000);
        t.push_back(w::defineSound(uint16_t(10 + v), {1, w::sound_rate::k22, true, false}, uint32_t(tone.size()),
                                   w::encodeAdpcm(tone, 1, 4)));
        w::SoundInfo loop;
        loop.loops = 65535;
        t.push_back(w::startSound(uint16_t(10 + v), loop));
    }
    // Whole MP3 frames per block, as many as reach the frame's end.
    size_t samples = 0;
    int frame = 0;
    while (at < mp3.size()) {
        w::BitWriter block;
        size_t in_block = 0, start = at;
        while (at < mp3.size() && double(samples) < (frame + 1) * 44100 / kFps) {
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
        block.s16(0);
        block.bytes(mp3.data() + start, at - start);
        t.push_back(w::soundStreamBlock(block.take()));
        t.push_back(w::showFrame());
        ++frame;
    }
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
