#include "flash/stored_state.h"

#include <cmath>
#include <cstring>

namespace flash {
namespace {

constexpr char kMagic[4] = {'g', 'U', 'f', 'U'};
constexpr uint16_t kVtString = 8;   // VT_BSTR
constexpr uint16_t kVtBool = 11;    // VT_BOOL
// A stored string never needs more than this; a larger count is damage.
constexpr uint32_t kMaxStringBytes = 1u << 20;

class Writer {
public:
    void U16(uint16_t v) {
        out_.push_back(uint8_t(v));
        out_.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void Bytes(const void* p, size_t n) {
        auto b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void String(const std::string& text) {
        std::u16string wide = Utf8ToUtf16(text);
        U16(kVtString);
        U32(uint32_t(wide.size() * 2 + 2));
        for (char16_t c : wide) U16(uint16_t(c));
        U16(0);
    }
    void Bool(bool v) {
        U16(kVtBool);
        U16(v ? 0xFFFF : 0);
    }
    std::vector<uint8_t> Take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint16_t U16() {
        Need(2, "value");
        uint16_t v = uint16_t(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        uint32_t lo = U16();
        uint32_t hi = U16();
        return lo | (hi << 16);
    }
    void Magic() {
        Need(4, "magic");
        if (std::memcmp(bytes_.data() + pos_, kMagic, 4) != 0)
            throw StoredStateError("not a movie control state (bad magic)");
        pos_ += 4;
    }
    std::string String(const char* name) {
        Type(kVtString, name);
        uint32_t count = U32();
        if (count < 2 || count % 2 != 0 || count > kMaxStringBytes)
            throw StoredStateError(std::string("bad text length for ") + name);
        Need(count, name);
        std::u16string wide;
        wide.reserve(count / 2 - 1);
        for (uint32_t i = 0; i + 1 < count / 2; ++i) wide.push_back(char16_t(U16()));
        if (U16() != 0) throw StoredStateError(std::string("text not terminated for ") + name);
        if (wide.find(u'\0') != std::u16string::npos)
            throw StoredStateError(std::string("text holds a zero character for ") + name);
        return Utf16ToUtf8(wide);
    }
    bool Bool(const char* name) {
        Type(kVtBool, name);
        uint16_t v = U16();
        if (v != 0 && v != 0xFFFF) throw StoredStateError(std::string("bad boolean for ") + name);
        return v == 0xFFFF;
    }
    void End() const {
        if (pos_ != bytes_.size()) throw StoredStateError("data after the last value");
    }

private:
    void Need(size_t n, const char* what) const {
        if (bytes_.size() - pos_ < n)
            throw StoredStateError(std::string("stream ends inside ") + what);
    }
    void Type(uint16_t want, const char* name) {
        if (U16() != want) throw StoredStateError(std::string("wrong value type for ") + name);
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

}  // namespace

std::vector<uint8_t> WriteStoredState(const StoredState& s) {
    Writer w;
    w.Bytes(kMagic, 4);
    w.U32(kStoredStateVersion);
    w.U32(uint32_t(s.ExtentX));
    w.U32(uint32_t(s.ExtentY));
    w.String(s.Movie);
    w.String(s.Src);
    w.String(s.WMode);
    w.Bool(s.Playing);
    w.Bool(s.Loop);
    w.String(s.Quality);
    w.String(s.SAlign);
    w.Bool(s.Menu);
    w.String(s.Base);
    w.String(s.Scale);
    w.Bool(s.DeviceFont);
    w.Bool(s.EmbedMovie);
    w.String(s.BGColor);
    w.String(s.SWRemote);
    return w.Take();
}

StoredState ReadStoredState(std::span<const uint8_t> bytes) {
    Reader r(bytes);
    r.Magic();
    if (r.U32() != kStoredStateVersion) throw StoredStateError("unknown movie control state version");
    StoredState s;
    s.ExtentX = int32_t(r.U32());
    s.ExtentY = int32_t(r.U32());
    s.Movie = r.String("Movie");
    s.Src = r.String("Src");
    s.WMode = r.String("WMode");
    s.Playing = r.Bool("Playing");
    s.Loop = r.Bool("Loop");
    s.Quality = r.String("Quality");
    s.SAlign = r.String("SAlign");
    s.Menu = r.Bool("Menu");
    s.Base = r.String("Base");
    s.Scale = r.String("Scale");
    s.DeviceFont = r.Bool("DeviceFont");
    s.EmbedMovie = r.Bool("EmbedMovie");
    s.BGColor = r.String("BGColor");
    s.SWRemote = r.String("SWRemote");
    r.End();
    return s;
}

int32_t PixelsToHimetric(int pixels) {
    return int32_t(std::lround(double(pixels) * 2540.0 / 96.0));
}

int HimetricToPixels(int32_t himetric) {
    return int(std::lround(double(himetric) * 96.0 / 2540.0));
}

StoredState ShowFormMovieState() {
    StoredState s;
    s.ExtentX = PixelsToHimetric(124);
    s.ExtentY = PixelsToHimetric(91);
    return s;
}

StoredState DialogMovieState() {
    StoredState s;
    s.ExtentX = PixelsToHimetric(320);
    s.ExtentY = PixelsToHimetric(240);
    return s;
}

StoredState DialogSettingsBoxState() {
    StoredState s = DialogMovieState();
    s.Movie = "settingsbox.swf";
    s.Src = "settingsbox.swf";
    s.Playing = false;
    return s;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    size_t i = 0;
    auto byte = [&](size_t k) { return uint8_t(text[k]); };
    while (i < text.size()) {
        uint32_t c = byte(i);
        int extra;
        uint32_t min;
        if (c < 0x80) { extra = 0; min = 0; }
        else if ((c & 0xE0) == 0xC0) { c &= 0x1F; extra = 1; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { c &= 0x0F; extra = 2; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { c &= 0x07; extra = 3; min = 0x10000; }
        else throw StoredStateError("text is not UTF-8");
        if (text.size() - i - 1 < size_t(extra)) throw StoredStateError("text is not UTF-8");
        for (int k = 1; k <= extra; ++k) {
            uint8_t b = byte(i + k);
            if ((b & 0xC0) != 0x80) throw StoredStateError("text is not UTF-8");
            c = (c << 6) | (b & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            throw StoredStateError("text is not UTF-8");
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        i += size_t(extra) + 1;
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                throw StoredStateError("text holds a lone surrogate");
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            throw StoredStateError("text holds a lone surrogate");
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace flash
