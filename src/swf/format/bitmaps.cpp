// DefineBits (+JPEGTables), DefineBitsJPEG2/3/4, DefineBitsLossless 1/2:
// decoded to premultiplied BGRA.
#include <algorithm>
#include <cstring>

#include "swf/format/records.h"
#include "swf/io/inflate.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_NO_FAILURE_STRINGS
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace swf::format::detail {

namespace {

uint32_t pack(unsigned r, unsigned g, unsigned b, unsigned a) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

uint32_t premultiply(unsigned r, unsigned g, unsigned b, unsigned a) {
    if (a == 255) return pack(r, g, b, 255);
    auto m = [a](unsigned c) { return (c * a + 127) / 255; };
    return pack(m(r), m(g), m(b), a);
}

bool size_ok(Context& cx, int64_t w, int64_t h) {
    if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || w * h > kMaxBitmapPixels) return false;
    if (cx.bitmap_pixels + w * h > cx.limits.max_bitmap_pixels_total) return false;
    cx.bitmap_pixels += w * h;
    return true;
}

// Strips the erroneous FF D9 FF D8 pairs some encoders put at the start.
std::span<const uint8_t> strip_bad_header(std::span<const uint8_t> d) {
    while (d.size() >= 4 && d[0] == 0xff && d[1] == 0xd9 && d[2] == 0xff && d[3] == 0xd8) d = d.subspan(4);
    return d;
}

// Reads width/height from the image header without decoding.
bool image_info(std::span<const uint8_t> d, int& w, int& h) {
    int comp;
    return d.size() < (1u << 30) &&
           stbi_info_from_memory(d.data(), static_cast<int>(d.size()), &w, &h, &comp) != 0;
}

// The Huffman tables of a JPEG stream are sound: each defines at most 256
// codes, no more than its lengths allow, within its segment. The decoder
// trusts the counts and would write past its tables otherwise.
bool jpeg_tables_sound(std::span<const uint8_t> d) {
    size_t i = 2;  // past SOI
    while (i + 1 < d.size()) {
        if (d[i] != 0xff) return true;  // not a marker: the decoder stops here too
        uint8_t m = d[i + 1];
        if (m == 0xff) {  // fill byte
            ++i;
            continue;
        }
        i += 2;
        // Markers without a segment: SOI, EOI, restarts, TEM.
        if (m == 0xd8 || m == 0xd9 || (m >= 0xd0 && m <= 0xd7) || m == 0x01) continue;
        if (i + 2 > d.size()) return true;
        size_t end = i + (size_t(d[i]) << 8 | d[i + 1]);
        if (end < i + 2 || end > d.size()) return true;  // cut short: the decoder fails on it
        if (m == 0xc4) {
            for (size_t t = i + 2; t < end;) {
                if (t + 17 > end) return false;
                uint8_t cls = d[t] >> 4, id = d[t] & 15;
                if (cls > 1 || id > 3) return false;
                size_t codes = 0;
                // Codes of each length must fit in what shorter ones leave.
                int64_t room = 1;
                for (int len = 1; len <= 16; ++len) {
                    room = 2 * room - d[t + len];
                    if (room < 0) return false;
                    codes += d[t + len];
                }
                if (codes > 256 || t + 17 + codes > end) return false;
                t += 17 + codes;
            }
        }
        i = end;
        if (m == 0xda) {
            // The scan's coded bytes run to the next marker that is not a
            // stuffed zero or a restart.
            while (i + 1 < d.size() && !(d[i] == 0xff && d[i + 1] != 0 && (d[i + 1] < 0xd0 || d[i + 1] > 0xd7))) ++i;
        }
    }
    return true;
}

bool decode_image(Context& cx, std::span<const uint8_t> data, Bitmap& bm) {
    int w = 0, h = 0, comp = 0;
    if (data.size() >= 2 && data[0] == 0xff && data[1] == 0xd8 && !jpeg_tables_sound(data)) return false;
    if (!image_info(data, w, h) || !size_ok(cx, w, h)) return false;
    stbi_uc* px = stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &w, &h, &comp, 4);
    if (!px) return false;
    bm.width = w;
    bm.height = h;
    bm.pixels.resize(static_cast<size_t>(w) * h);
    bm.opaque = true;
    for (size_t i = 0; i < bm.pixels.size(); ++i) {
        const stbi_uc* p = px + 4 * i;
        bm.pixels[i] = premultiply(p[0], p[1], p[2], p[3]);
        if (p[3] != 255) bm.opaque = false;
    }
    stbi_image_free(px);
    return true;
}

bool is_jpeg(std::span<const uint8_t> d) {
    d = strip_bad_header(d);
    return d.size() >= 2 && d[0] == 0xff && d[1] == 0xd8;
}

// The alpha plane of DefineBitsJPEG3/4 (zlib, one byte per pixel).
void apply_alpha(std::span<const uint8_t> z, Bitmap& bm) {
    std::vector<uint8_t> alpha;
    size_t n = bm.pixels.size();
    io::inflate_zlib(z, n, alpha);
    if (alpha.size() < n) return;  // missing or short alpha: keep the picture opaque
    bm.opaque = true;
    for (size_t i = 0; i < n; ++i) {
        uint32_t p = bm.pixels[i];
        unsigned a = alpha[i];
        bm.pixels[i] = premultiply((p >> 16) & 255, (p >> 8) & 255, p & 255, a);
        if (a != 255) bm.opaque = false;
    }
}

bool lossless(Context& cx, io::Reader& r, bool with_alpha, Bitmap& bm) {
    uint8_t format = r.u8();
    int w = r.u16();
    int h = r.u16();
    unsigned table = format == 3 ? r.u8() + 1u : 0;
    if (!r.ok() || !size_ok(cx, w, h)) return false;
    auto z = r.bytes(r.remaining());
    size_t row;
    size_t table_bytes = table * (with_alpha ? 4 : 3);
    switch (format) {
        case 3: row = (w + 3) & ~3u; break;
        case 4: row = (2 * w + 3) & ~3u; break;
        case 5: row = 4 * w; break;
        default: return false;
    }
    if (format == 4 && with_alpha) return false;
    size_t need = table_bytes + row * h;
    std::vector<uint8_t> d;
    io::inflate_zlib(z, need, d);
    if (d.size() < need) d.resize(need, 0);  // a short stream leaves the rest transparent/black
    bm.width = w;
    bm.height = h;
    bm.pixels.assign(static_cast<size_t>(w) * h, 0);
    bm.opaque = !with_alpha;
    std::vector<uint32_t> colors(table, 0);
    for (unsigned i = 0; i < table; ++i) {
        const uint8_t* c = &d[i * (with_alpha ? 4 : 3)];
        // DefineBitsLossless2 colours are premultiplied already; keep them sound.
        unsigned a = with_alpha ? c[3] : 255;
        colors[i] = pack(std::min<unsigned>(c[0], a), std::min<unsigned>(c[1], a), std::min<unsigned>(c[2], a), a);
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = d.data() + table_bytes + row * y;
        uint32_t* dst = &bm.pixels[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x) {
            if (format == 3) {
                unsigned i = src[x];
                dst[x] = i < table ? colors[i] : 0;
            } else if (format == 4) {
                unsigned v = (src[2 * x] << 8) | src[2 * x + 1];
                unsigned r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
                dst[x] = pack(r5 * 255 / 31, g5 * 255 / 31, b5 * 255 / 31, 255);
            } else {
                const uint8_t* p = src + 4 * x;
                unsigned a = with_alpha ? p[0] : 255;
                dst[x] = pack(std::min<unsigned>(p[1], a), std::min<unsigned>(p[2], a), std::min<unsigned>(p[3], a), a);
            }
        }
    }
    if (with_alpha) {
        bm.opaque = true;
        for (uint32_t p : bm.pixels)
            if ((p >> 24) != 255) {
                bm.opaque = false;
                break;
            }
    }
    return true;
}

}  // namespace

bool read_bitmap_tag(Context& cx, io::Reader& r, uint16_t code) {
    auto bm = std::make_shared<Bitmap>();
    bm->id = r.u16();
    if (!r.ok()) return false;
    bool ok = false;
    switch (code) {
        case tag::DefineBits: {  // the image without its tables
            auto img = strip_bad_header(r.bytes(r.remaining()));
            auto tables = strip_bad_header(cx.jpeg_tables);
            std::vector<uint8_t> joined;
            if (tables.size() >= 4) {
                joined.assign(tables.begin(), tables.end());
                if (joined.size() >= 2 && joined[joined.size() - 2] == 0xff && joined.back() == 0xd9)
                    joined.resize(joined.size() - 2);
                if (img.size() >= 2 && img[0] == 0xff && img[1] == 0xd8) img = img.subspan(2);
                joined.insert(joined.end(), img.begin(), img.end());
            } else {
                joined.assign(img.begin(), img.end());
            }
            ok = decode_image(cx, joined, *bm);
            break;
        }
        case tag::DefineBitsJPEG2: {
            auto img = r.bytes(r.remaining());
            ok = decode_image(cx, is_jpeg(img) ? strip_bad_header(img) : img, *bm);
            break;
        }
        case tag::DefineBitsJPEG3:
        case tag::DefineBitsJPEG4: {
            uint32_t alpha_offset = r.u32();
            if (code == tag::DefineBitsJPEG4) r.u16();  // deblocking
            if (!r.ok() || alpha_offset > r.remaining()) return false;
            auto img = r.bytes(alpha_offset);
            auto alpha = r.bytes(r.remaining());
            bool jpeg = is_jpeg(img);
            ok = decode_image(cx, jpeg ? strip_bad_header(img) : img, *bm);
            if (ok && jpeg) apply_alpha(alpha, *bm);
            break;
        }
        case tag::DefineBitsLossless: ok = lossless(cx, r, false, *bm); break;
        case tag::DefineBitsLossless2: ok = lossless(cx, r, true, *bm); break;
    }
    if (!ok) return false;
    define(cx, std::move(bm));
    return true;
}

}  // namespace swf::format::detail

namespace swf::format {

std::shared_ptr<const Bitmap> decode_image_file(std::span<const uint8_t> file) {
    Movie scratch;
    detail::Context cx(scratch, ParseLimits{});
    auto bm = std::make_shared<Bitmap>();
    if (!detail::decode_image(cx, detail::is_jpeg(file) ? detail::strip_bad_header(file) : file, *bm)) return nullptr;
    return bm;
}

}  // namespace swf::format
