// The MP3 decoder of the native build: libmpg123 in feed mode.
#include "swf/sound/mp3.h"

#include <mpg123.h>

namespace swf::sound {
namespace {

class Mpg123Decoder final : public Mp3Decoder {
public:
    Mpg123Decoder() {
        static const bool initialised = mpg123_init() == MPG123_OK;
        if (!initialised) return;
        handle_ = mpg123_new(nullptr, nullptr);
        if (!handle_) return;
        // The movie says how many latency samples to skip; mpg123 must not
        // skip them again from a LAME header, nor resample.
        mpg123_param(handle_, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
        mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        mpg123_format_none(handle_);
        for (long r : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
            mpg123_format(handle_, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_open_feed(handle_) != MPG123_OK) {
            mpg123_delete(handle_);
            handle_ = nullptr;
        }
    }
    ~Mpg123Decoder() override {
        if (handle_) mpg123_delete(handle_);
    }
    bool ok() const { return handle_ != nullptr; }

    void decode(std::span<const uint8_t> data, std::vector<int16_t>& out) override {
        if (!handle_) return;
        const unsigned char* in = data.data();
        size_t in_size = data.size();
        unsigned char buf[16384];
        for (;;) {
            size_t got = 0;
            int rc = mpg123_decode(handle_, in, in_size, buf, sizeof buf, &got);
            in = nullptr;
            in_size = 0;
            if (rc == MPG123_NEW_FORMAT) {
                long r = 0;
                int ch = 0, enc = 0;
                mpg123_getformat(handle_, &r, &ch, &enc);
                rate_ = unsigned(r);
                channels_ = ch;
            }
            const int16_t* s = reinterpret_cast<const int16_t*>(buf);
            out.insert(out.end(), s, s + got / 2);
            if (rc == MPG123_NEED_MORE || rc == MPG123_ERR || rc == MPG123_DONE) break;
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
        }
    }
    unsigned rate() const override { return rate_; }
    int channels() const override { return channels_; }

private:
    mpg123_handle* handle_ = nullptr;
    unsigned rate_ = 0;
    int channels_ = 0;
};

}  // namespace

std::unique_ptr<Mp3Decoder> make_mp3_decoder() {
    auto d = std::make_unique<Mpg123Decoder>();
    if (!d->ok()) return nullptr;
    return d;
}

}  // namespace swf::sound
