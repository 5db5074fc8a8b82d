// The sound tags: DefineSound, SOUNDINFO, the stream head, DefineButtonSound.
#include "swf/format/records.h"

namespace swf::format {

unsigned sound_rate(uint8_t rate_bits, uint8_t codec) {
    if (codec == uint8_t(SoundCodec::Nelly16k)) return 16000;
    if (codec == uint8_t(SoundCodec::Nelly8k)) return 8000;
    static const unsigned rates[] = {5512, 11025, 22050, 44100};
    return rates[rate_bits & 3];
}

std::string sound_codec_name(uint8_t codec) {
    switch (codec) {
        case 0: return "PCM (native order)";
        case 1: return "ADPCM";
        case 2: return "MP3";
        case 3: return "PCM";
        case 4: return "Nellymoser 16 kHz";
        case 5: return "Nellymoser 8 kHz";
        case 6: return "Nellymoser";
        case 11: return "Speex";
        default: return "codec " + std::to_string(codec);
    }
}

namespace detail {

namespace {

SoundFormat read_format_bits(uint8_t bits) {
    SoundFormat f;
    f.codec = bits >> 4;
    f.rate = sound_rate((bits >> 2) & 3, f.codec);
    f.sixteen_bit = bits & 2;
    f.stereo = bits & 1;
    return f;
}

}  // namespace

bool read_sound_tag(Context& cx, io::Reader& r) {
    SoundInfo info;
    uint16_t id = r.u16();
    info.fmt = read_format_bits(r.u8());
    info.format = info.fmt.codec;
    info.rate = info.fmt.rate;
    info.samples = r.u32();
    if (info.fmt.codec == uint8_t(SoundCodec::Mp3)) info.mp3_seek = r.s16();
    if (!r.ok()) return false;
    if (!cx.charge<uint8_t>(r.remaining())) return false;
    auto b = r.bytes(r.remaining());
    info.data.assign(b.begin(), b.end());
    cx.movie.sounds[id] = std::move(info);
    return true;
}

bool read_sound_style(io::Reader& r, SoundStyle& s) {
    uint8_t flags = r.u8();
    s.stop = flags & 0x20;
    s.no_multiple = flags & 0x10;
    if (flags & 0x01) s.in_point = r.u32();
    if (flags & 0x02) s.out_point = r.u32();
    if (flags & 0x04) s.loops = r.u16();
    if (flags & 0x08) {
        unsigned n = r.u8();
        for (unsigned i = 0; i < n && r.ok(); ++i) {
            SoundEnvelopePoint p;
            p.pos44 = r.u32();
            p.left = r.u16();
            p.right = r.u16();
            s.envelope.push_back(p);
        }
    }
    return r.ok();
}

bool read_stream_head(io::Reader& r, StreamHead& h) {
    h.playback = read_format_bits(r.u8() & 0x0f);
    h.stream = read_format_bits(r.u8());
    h.samples_per_block = r.u16();
    if (h.stream.codec == uint8_t(SoundCodec::Mp3) && r.remaining() >= 2) h.latency_seek = r.s16();
    return r.ok();
}

bool read_button_sound_tag(Context& cx, io::Reader& r) {
    uint16_t button = r.u16();
    ButtonSounds sounds;
    for (auto& slot : sounds.on) {
        uint16_t id = r.u16();
        if (!r.ok()) break;
        if (id == 0) continue;
        StartSound s;
        s.sound_id = id;
        if (!read_sound_style(r, s.style)) return false;
        slot = std::move(s);
    }
    cx.movie.button_sounds[button] = std::move(sounds);
    return true;
}

}  // namespace detail
}  // namespace swf::format
