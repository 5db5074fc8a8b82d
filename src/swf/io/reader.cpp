#include "swf/io/reader.h"

#include <cstring>

namespace swf::io {

uint8_t Reader::u8() {
    align();
    if (pos_ >= data_.size()) {
        ok_ = false;
        return 0;
    }
    return data_[pos_++];
}

uint16_t Reader::u16() {
    uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
}

uint32_t Reader::u32() {
    uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
}

uint32_t Reader::encoded_u32() {
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i) {
        uint8_t b = u8();
        v |= static_cast<uint32_t>(b & 0x7f) << (7 * i);
        if (!(b & 0x80)) break;
    }
    return v;
}

float Reader::f32() {
    uint32_t u = u32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

double Reader::f64_swapped() {
    uint64_t hi = u32();
    uint64_t lo = u32();
    uint64_t u = (hi << 32) | lo;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

double Reader::fixed8() { return static_cast<int16_t>(u16()) / 256.0; }
double Reader::fixed16() { return static_cast<int32_t>(u32()) / 65536.0; }

std::span<const uint8_t> Reader::bytes(size_t n) {
    align();
    size_t avail = remaining();
    if (n > avail) {
        ok_ = false;
        n = avail;
    }
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
}

std::string Reader::cstring() {
    align();
    std::string s;
    while (pos_ < data_.size()) {
        uint8_t c = data_[pos_++];
        if (c == 0) return s;
        s.push_back(static_cast<char>(c));
    }
    ok_ = false;
    return s;
}

uint32_t Reader::ubits(unsigned n) {
    if (n > 32) {
        ok_ = false;
        return 0;
    }
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (bit_count_ == 0) {
            if (pos_ >= data_.size()) {
                ok_ = false;
                return 0;
            }
            bit_buf_ = data_[pos_++];
            bit_count_ = 8;
        }
        --bit_count_;
        v = (v << 1) | ((bit_buf_ >> bit_count_) & 1);
    }
    return static_cast<uint32_t>(v);
}

int32_t Reader::sbits(unsigned n) {
    if (n == 0) return 0;
    uint32_t v = ubits(n);
    if (n < 32 && (v & (1u << (n - 1)))) v |= ~0u << n;
    return static_cast<int32_t>(v);
}

}  // namespace swf::io
