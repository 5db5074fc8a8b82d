// DefineBitsLossless 1/2 from pixels and DefineBitsJPEG2/3 from JPEG bytes.
#include "swfwriter.h"

#include <stdexcept>

namespace swfwriter {

static void checkSize(uint16_t width, uint16_t height, size_t count) {
    if (width == 0 || height == 0) throw std::invalid_argument("empty bitmap");
    if (count != size_t(width) * height) throw std::invalid_argument("pixel count does not match the size");
}

static uint8_t premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }

static Tag losslessTag(int version, uint16_t id, uint8_t format, uint16_t width, uint16_t height,
                       const std::optional<uint8_t>& tableSize, const Bytes& data) {
    if (version != 1 && version != 2) throw std::invalid_argument("DefineBitsLossless version 1 or 2");
    BitWriter w;
    w.u16(id);
    w.u8(format);
    w.u16(width);
    w.u16(height);
    if (tableSize) w.u8(*tableSize);
    w.bytes(zlibCompress(data));
    return Tag{version == 2 ? tag::DefineBitsLossless2 : tag::DefineBitsLossless, w.take(), true};
}

Tag defineBitsLossless(uint16_t id, const Image& img, int version) {
    checkSize(img.width, img.height, img.pixels.size());
    Bytes data;
    data.reserve(img.pixels.size() * 4);
    for (const Color& c : img.pixels) {
        if (version == 2) {
            data.insert(data.end(), {c.a, premultiply(c.r, c.a), premultiply(c.g, c.a), premultiply(c.b, c.a)});
        } else {
            data.insert(data.end(), {0, c.r, c.g, c.b});
        }
    }
    return losslessTag(version, id, 5, img.width, img.height, std::nullopt, data);
}

Tag defineBitsLosslessMapped(uint16_t id, uint16_t width, uint16_t height, const std::vector<Color>& palette,
                             const std::vector<uint8_t>& indices, int version) {
    checkSize(width, height, indices.size());
    if (palette.empty() || palette.size() > 256) throw std::invalid_argument("palette needs 1 to 256 colours");
    Bytes data;
    for (const Color& c : palette) {
        if (version == 2)
            data.insert(data.end(), {premultiply(c.r, c.a), premultiply(c.g, c.a), premultiply(c.b, c.a), c.a});
        else
            data.insert(data.end(), {c.r, c.g, c.b});
    }
    size_t stride = (size_t(width) + 3) & ~size_t(3);  // rows padded to 32 bits
    for (uint16_t y = 0; y < height; ++y) {
        for (uint16_t x = 0; x < width; ++x) {
            uint8_t i = indices[size_t(y) * width + x];
            if (i >= palette.size()) throw std::invalid_argument("colour index outside the palette");
            data.push_back(i);
        }
        data.insert(data.end(), stride - width, 0);
    }
    return losslessTag(version, id, 3, width, height, static_cast<uint8_t>(palette.size() - 1), data);
}

Tag defineBitsLossless15(uint16_t id, const Image& img) {
    checkSize(img.width, img.height, img.pixels.size());
    Bytes data;
    size_t rowBytes = size_t(img.width) * 2, stride = (rowBytes + 3) & ~size_t(3);
    for (uint16_t y = 0; y < img.height; ++y) {
        for (uint16_t x = 0; x < img.width; ++x) {
            const Color& c = img.pixels[size_t(y) * img.width + x];
            uint16_t v = static_cast<uint16_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
            data.push_back(static_cast<uint8_t>(v >> 8));  // a bit field: high byte first
            data.push_back(static_cast<uint8_t>(v));
        }
        data.insert(data.end(), stride - rowBytes, 0);
    }
    return losslessTag(1, id, 4, img.width, img.height, std::nullopt, data);
}

Tag defineBitsJPEG2(uint16_t id, const Bytes& jpeg) {
    BitWriter w;
    w.u16(id);
    w.bytes(jpeg);
    return Tag{tag::DefineBitsJPEG2, w.take(), true};
}

Tag defineBitsJPEG3(uint16_t id, const Bytes& jpeg, const std::vector<uint8_t>& alpha) {
    if (jpeg.size() > 0xFFFFFFFFu) throw std::invalid_argument("JPEG data too long");
    BitWriter w;
    w.u16(id);
    w.u32(static_cast<uint32_t>(jpeg.size()));
    w.bytes(jpeg);
    w.bytes(zlibCompress(alpha));
    return Tag{tag::DefineBitsJPEG3, w.take(), true};
}

}  // namespace swfwriter
