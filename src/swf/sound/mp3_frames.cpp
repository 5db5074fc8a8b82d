// MP3 frame headers: enough to know a stream's rate, channels and frame sizes
// before any decoder sees it.
#include "swf/sound/mp3.h"

#include "swf/sound/mp3_frames.h"

namespace swf::sound {

bool parse_mp3_header(std::span<const uint8_t> p, Mp3FrameHeader& h) {
    if (p.size() < 4 || p[0] != 0xff || (p[1] & 0xe0) != 0xe0) return false;
    unsigned version = (p[1] >> 3) & 3;  // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
    unsigned layer = (p[1] >> 1) & 3;    // 1 layer III
    unsigned bitrate_index = p[2] >> 4, rate_index = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
    if (version == 1 || layer != 1 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return false;
    static const unsigned mpeg1_kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const unsigned mpeg2_kbps[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const unsigned rates[] = {44100, 48000, 32000};
    bool mpeg1 = version == 3;
    h.rate = rates[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    h.bitrate = (mpeg1 ? mpeg1_kbps : mpeg2_kbps)[bitrate_index] * 1000;
    h.samples = mpeg1 ? 1152 : 576;
    h.length = (mpeg1 ? 144 : 72) * h.bitrate / h.rate + padding;
    return true;
}

bool mp3_stream_format(std::span<const uint8_t> data, unsigned& rate, int& channels, size_t& frame_offset) {
    for (size_t i = 0; i + 4 <= data.size(); ++i) {
        Mp3FrameHeader h;
        if (!parse_mp3_header(data.subspan(i), h)) continue;
        rate = h.rate;
        channels = h.channels;
        frame_offset = i;
        return true;
    }
    return false;
}

}  // namespace swf::sound
