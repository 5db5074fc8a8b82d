// Bit and byte level encoding and the basic records.
#include "swfwriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace swfwriter {

int ubBits(uint32_t value) {
    int n = 0;
    while (value) {
        ++n;
        value >>= 1;
    }
    return n;
}

int sbBits(int32_t value) {
    if (value == 0) return 0;
    // One sign bit above the magnitude bits of v (or of ~v when negative).
    uint32_t magnitude = value < 0 ? ~static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return ubBits(magnitude) + 1;
}

int32_t toFixed16(double value) {
    double scaled = std::round(value * 65536.0);
    if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0))
        throw std::invalid_argument("value out of 16.16 range");
    return static_cast<int32_t>(scaled);
}

int16_t toFixed8(double value) {
    double scaled = std::round(value * 256.0);
    if (!(scaled >= -32768.0 && scaled <= 32767.0)) throw std::invalid_argument("value out of 8.8 range");
    return static_cast<int16_t>(scaled);
}

int fbBits(double value) { return sbBits(toFixed16(value)); }

void BitWriter::ub(uint32_t value, int nbits) {
    if (nbits < 0 || nbits > 32) throw std::invalid_argument("bit field width out of range");
    if (nbits < 32 && (value >> nbits) != 0) throw std::invalid_argument("value does not fit its UB field");
    for (int i = nbits - 1; i >= 0; --i) {
        if (bitPos_ == 0) out_.push_back(0);
        if ((value >> i) & 1u) out_.back() |= static_cast<uint8_t>(0x80u >> bitPos_);
        bitPos_ = (bitPos_ + 1) & 7;
    }
}

void BitWriter::sb(int32_t value, int nbits) {
    if (nbits < 0 || nbits > 32) throw std::invalid_argument("bit field width out of range");
    if (sbBits(value) > nbits) throw std::invalid_argument("value does not fit its SB field");
    uint32_t bits = static_cast<uint32_t>(value);
    if (nbits < 32) bits &= (1u << nbits) - 1u;
    ub(bits, nbits);
}

void BitWriter::fb(double value, int nbits) { sb(toFixed16(value), nbits); }

void BitWriter::align() { bitPos_ = 0; }

void BitWriter::u8(uint8_t v) {
    align();
    out_.push_back(v);
}

void BitWriter::u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
}

void BitWriter::s16(int16_t v) { u16(static_cast<uint16_t>(v)); }

void BitWriter::u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
}

void BitWriter::s32(int32_t v) { u32(static_cast<uint32_t>(v)); }

void BitWriter::fixed8(double v) { s16(toFixed8(v)); }

void BitWriter::fixed16(double v) { s32(toFixed16(v)); }

void BitWriter::f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(bits);
}

void BitWriter::f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    u32(static_cast<uint32_t>(bits));
    u32(static_cast<uint32_t>(bits >> 32));
}

void BitWriter::encodedU32(uint32_t v) {
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        u8(b);
    } while (v);
}

void BitWriter::string(std::string_view s) {
    if (s.find('\0') != std::string_view::npos) throw std::invalid_argument("string holds a 0 byte");
    bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    u8(0);
}

void BitWriter::bytes(const Bytes& b) { bytes(b.data(), b.size()); }

void BitWriter::bytes(const uint8_t* data, size_t size) {
    align();
    out_.insert(out_.end(), data, data + size);
}

const Bytes& BitWriter::data() {
    align();
    return out_;
}

Bytes BitWriter::take() {
    align();
    Bytes b = std::move(out_);
    out_.clear();
    return b;
}

// ---- records -----------------------------------------------------------------

void writeRect(BitWriter& w, const Rect& r) {
    int n = 0;
    for (int32_t v : {r.xMin, r.xMax, r.yMin, r.yMax}) n = std::max(n, sbBits(v));
    w.align();
    w.ub(static_cast<uint32_t>(n), 5);
    w.sb(r.xMin, n);
    w.sb(r.xMax, n);
    w.sb(r.yMin, n);
    w.sb(r.yMax, n);
    w.align();
}

Matrix Matrix::translate(int32_t tx, int32_t ty) {
    Matrix m;
    m.tx = tx;
    m.ty = ty;
    return m;
}

Matrix Matrix::scale(double sx, double sy, int32_t tx, int32_t ty) {
    Matrix m;
    m.a = sx;
    m.d = sy;
    m.tx = tx;
    m.ty = ty;
    return m;
}

Matrix Matrix::rotate(double radians, double sx, double sy, int32_t tx, int32_t ty) {
    double c = std::cos(radians), s = std::sin(radians);
    Matrix m;
    m.a = sx * c;
    m.b = sx * s;
    m.c = -sy * s;
    m.d = sy * c;
    m.tx = tx;
    m.ty = ty;
    return m;
}

// A flag, then when set a 5-bit width and two FB values.
static void writeFixedPair(BitWriter& w, bool present, double first, double second) {
    w.flag(present);
    if (!present) return;
    int n = std::max(fbBits(first), fbBits(second));
    w.ub(static_cast<uint32_t>(n), 5);
    w.fb(first, n);
    w.fb(second, n);
}

void writeMatrix(BitWriter& w, const Matrix& m) {
    w.align();
    writeFixedPair(w, toFixed16(m.a) != 0x10000 || toFixed16(m.d) != 0x10000, m.a, m.d);
    writeFixedPair(w, toFixed16(m.b) != 0 || toFixed16(m.c) != 0, m.b, m.c);
    int n = std::max(sbBits(m.tx), sbBits(m.ty));
    w.ub(static_cast<uint32_t>(n), 5);
    w.sb(m.tx, n);
    w.sb(m.ty, n);
    w.align();
}

CXForm CXForm::alpha(double opacity) {
    CXForm c;
    c.aMul = toFixed8(opacity);
    return c;
}

static void writeCXFormFields(BitWriter& w, const CXForm& c, bool withAlpha) {
    w.align();
    bool hasAdd = c.rAdd || c.gAdd || c.bAdd || (withAlpha && c.aAdd);
    bool hasMul = c.rMul != 256 || c.gMul != 256 || c.bMul != 256 || (withAlpha && c.aMul != 256);
    w.flag(hasAdd);
    w.flag(hasMul);
    std::vector<int16_t> mul{c.rMul, c.gMul, c.bMul}, add{c.rAdd, c.gAdd, c.bAdd};
    if (withAlpha) {
        mul.push_back(c.aMul);
        add.push_back(c.aAdd);
    }
    int n = 0;
    if (hasMul)
        for (int16_t v : mul) n = std::max(n, sbBits(v));
    if (hasAdd)
        for (int16_t v : add) n = std::max(n, sbBits(v));
    w.ub(static_cast<uint32_t>(n), 4);
    if (hasMul)
        for (int16_t v : mul) w.sb(v, n);
    if (hasAdd)
        for (int16_t v : add) w.sb(v, n);
    w.align();
}

void writeCXForm(BitWriter& w, const CXForm& c) { writeCXFormFields(w, c, false); }
void writeCXFormWithAlpha(BitWriter& w, const CXForm& c) { writeCXFormFields(w, c, true); }

void writeRGB(BitWriter& w, const Color& c) {
    w.u8(c.r);
    w.u8(c.g);
    w.u8(c.b);
}

void writeRGBA(BitWriter& w, const Color& c) {
    writeRGB(w, c);
    w.u8(c.a);
}

}  // namespace swfwriter
