// The MP3 decoder of the Windows build: the system's ACM MP3 codec
// (l3codeca.acm on Windows, winemp3 under Wine), opened from
// WAVE_FORMAT_MPEGLAYER3 to 16-bit PCM at the stream's rate and channels.
#include <windows.h>
#include <mmreg.h>
#include <msacm.h>

#include <cstring>

#include "swf/sound/mp3.h"
#include "swf/sound/mp3_frames.h"

namespace swf::sound {
namespace {

constexpr DWORD kSourceBytes = 16384;

class AcmDecoder final : public Mp3Decoder {
public:
    ~AcmDecoder() override { close(); }

    void decode(std::span<const uint8_t> data, std::vector<int16_t>& out) override {
        pending_.insert(pending_.end(), data.begin(), data.end());
        if (!stream_ && !open()) return;
        while (!pending_.empty()) {
            DWORD n = DWORD(std::min<size_t>(pending_.size(), kSourceBytes));
            std::memcpy(src_.data(), pending_.data(), n);
            header_.cbSrcLength = n;
            header_.cbSrcLengthUsed = 0;
            header_.cbDstLengthUsed = 0;
            if (acmStreamConvert(stream_, &header_, ACM_STREAMCONVERTF_BLOCKALIGN) != 0) {
                pending_.clear();
                return;
            }
            const int16_t* s = reinterpret_cast<const int16_t*>(dst_.data());
            out.insert(out.end(), s, s + header_.cbDstLengthUsed / 2);
            size_t used = std::min<size_t>(header_.cbSrcLengthUsed, pending_.size());
            pending_.erase(pending_.begin(), pending_.begin() + used);
            if (used == 0 && header_.cbDstLengthUsed == 0) break;  // a frame cut short: wait for the rest
        }
    }
    unsigned rate() const override { return rate_; }
    int channels() const override { return channels_; }

private:
    bool open() {
        if (failed_) return false;
        Mp3FrameHeader h;
        size_t at = 0;
        while (at + 4 <= pending_.size() && !parse_mp3_header(std::span(pending_).subspan(at), h)) ++at;
        if (at + 4 > pending_.size()) return false;
        pending_.erase(pending_.begin(), pending_.begin() + at);
        MPEGLAYER3WAVEFORMAT mp3{};
        mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
        mp3.wfx.nChannels = WORD(h.channels);
        mp3.wfx.nSamplesPerSec = h.rate;
        mp3.wfx.nAvgBytesPerSec = h.bitrate / 8;
        mp3.wfx.nBlockAlign = 1;
        mp3.wfx.wBitsPerSample = 0;
        mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
        mp3.wID = MPEGLAYER3_ID_MPEG;
        mp3.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
        mp3.nBlockSize = WORD(h.length);
        mp3.nFramesPerBlock = 1;
        mp3.nCodecDelay = 0;
        WAVEFORMATEX pcm{};
        pcm.wFormatTag = WAVE_FORMAT_PCM;
        pcm.nChannels = WORD(h.channels);
        pcm.nSamplesPerSec = h.rate;
        pcm.wBitsPerSample = 16;
        pcm.nBlockAlign = WORD(2 * h.channels);
        pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
        if (acmStreamOpen(&stream_, nullptr, &mp3.wfx, &pcm, nullptr, 0, 0, 0) != 0) {
            stream_ = nullptr;
            failed_ = true;
            return false;
        }
        DWORD dst_bytes = 0;
        if (acmStreamSize(stream_, kSourceBytes, &dst_bytes, ACM_STREAMSIZEF_SOURCE) != 0 || dst_bytes == 0)
            dst_bytes = kSourceBytes * 32;
        src_.resize(kSourceBytes);
        dst_.resize(dst_bytes);
        header_ = {};
        header_.cbStruct = sizeof header_;
        header_.pbSrc = src_.data();
        header_.cbSrcLength = kSourceBytes;
        header_.pbDst = dst_.data();
        header_.cbDstLength = dst_bytes;
        if (acmStreamPrepareHeader(stream_, &header_, 0) != 0) {
            close();
            failed_ = true;
            return false;
        }
        prepared_ = true;
        rate_ = h.rate;
        channels_ = h.channels;
        return true;
    }
    void close() {
        if (!stream_) return;
        if (prepared_) {
            header_.cbSrcLength = kSourceBytes;
            acmStreamUnprepareHeader(stream_, &header_, 0);
        }
        acmStreamClose(stream_, 0);
        stream_ = nullptr;
        prepared_ = false;
    }

    HACMSTREAM stream_ = nullptr;
    ACMSTREAMHEADER header_{};
    bool prepared_ = false, failed_ = false;
    std::vector<uint8_t> pending_, src_, dst_;
    unsigned rate_ = 0;
    int channels_ = 0;
};

}  // namespace

std::unique_ptr<Mp3Decoder> make_mp3_decoder() { return std::make_unique<AcmDecoder>(); }

}  // namespace swf::sound
