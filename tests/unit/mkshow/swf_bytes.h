// Helpers for checking writer output byte by byte, independent of the
// player's parser.
#pragma once

#include "swfwriter.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

namespace swftest {

using swfwriter::Bytes;

inline std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (uint8_t v : b) {
        std::snprintf(buf, sizeof buf, "%02X ", v);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

// Encoded record helpers: what a BitWriter call sequence produced.
template <typename F>
Bytes written(F&& f) {
    swfwriter::BitWriter w;
    f(w);
    return w.take();
}

inline uint16_t le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
inline uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | uint32_t(le16(b, at + 2)) << 16; }

inline Bytes inflate(const uint8_t* data, size_t size, size_t expected) {
    Bytes out(expected);
    uLongf outSize = static_cast<uLongf>(expected);
    if (uncompress(out.data(), &outSize, data, static_cast<uLong>(size)) != Z_OK)
        throw std::runtime_error("zlib data does not inflate");
    out.resize(outSize);
    return out;
}

struct RawTag {
    uint16_t code;
    Bytes body;
    bool longHeader;
};

// Splits a tag stream; throws when a header or body runs past the end.
inline std::vector<RawTag> splitTags(const Bytes& b, size_t at = 0) {
    std::vector<RawTag> tags;
    while (at < b.size()) {
        if (at + 2 > b.size()) throw std::runtime_error("truncated tag header");
        uint16_t h = le16(b, at);
        at += 2;
        size_t len = h & 0x3F;
        bool isLong = len == 0x3F;
        if (isLong) {
            if (at + 4 > b.size()) throw std::runtime_error("truncated long tag header");
            len = le32(b, at);
            at += 4;
        }
        if (len > b.size() - at) throw std::runtime_error("tag body runs past the end");
        tags.push_back(RawTag{static_cast<uint16_t>(h >> 6), Bytes(b.begin() + at, b.begin() + at + len), isLong});
        at += len;
        if (tags.back().code == 0) break;
    }
    return tags;
}

// A whole file: checks signature and length, returns the uncompressed
// bytes after the 8-byte header.
inline Bytes fileBody(const Bytes& file) {
    if (file.size() < 8 || file[1] != 'W' || file[2] != 'S') throw std::runtime_error("no SWF signature");
    uint32_t length = le32(file, 4);
    if (file[0] == 'F') {
        if (length != file.size()) throw std::runtime_error("FileLength differs from the file size");
        return Bytes(file.begin() + 8, file.end());
    }
    if (file[0] != 'C') throw std::runtime_error("unknown signature");
    Bytes body = inflate(file.data() + 8, file.size() - 8, length - 8);
    if (body.size() + 8 != length) throw std::runtime_error("FileLength differs from the inflated size");
    return body;
}

// Reads bit fields back, most significant bit first, as the format packs them.
class BitReader {
public:
    explicit BitReader(const Bytes& b) : b_(b) {}
    uint32_t ub(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos_) v = v << 1 | ((b_.at(pos_ / 8) >> (7 - pos_ % 8)) & 1u);
        return v;
    }
    int32_t sb(int n) {
        if (n == 0) return 0;
        uint32_t v = ub(n);
        if (n < 32 && (v >> (n - 1)) & 1u) v |= ~0u << n;  // extend the sign
        return static_cast<int32_t>(v);
    }

private:
    const Bytes& b_;
    size_t pos_ = 0;
};

// Byte length of the RECT at the start of b.
inline size_t rectSize(const Bytes& b, size_t at = 0) {
    int n = b.at(at) >> 3;
    return (5 + 4 * n + 7) / 8;
}

}  // namespace swftest
