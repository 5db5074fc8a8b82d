#include "swf/render/paint.h"

#include <algorithm>
#include <cmath>

namespace swf::render {

uint32_t premultiply(format::RGBA c) {
    uint32_t a = c.a;
    auto m = [&](uint32_t v) { return (v * a + 127) / 255; };
    return (a << 24) | (m(c.r) << 16) | (m(c.g) << 8) | m(c.b);
}

void Painter::set_solid(format::RGBA color, const format::ColorTransform& cx) {
    kind_ = Kind::Solid;
    color_ = premultiply(cx.apply(color));
}

void Painter::set_gradient(const format::FillStyle& fill, const format::ColorTransform& cx,
                           const Transform& device_to_paint, bool filtered) {
    build_gradient_lut(fill.gradient, cx, own_lut_);
    set_gradient(fill, own_lut_, device_to_paint, filtered);
}

void Painter::set_gradient(const format::FillStyle& fill, const GradientLut& lut, const Transform& device_to_paint,
                           bool filtered) {
    kind_ = Kind::Gradient;
    gradient_.filtered = filtered;
    switch (fill.type) {
        case format::FillStyle::Type::RadialGradient: gradient_.shape = GradientShape::Radial; break;
        case format::FillStyle::Type::FocalGradient: gradient_.shape = GradientShape::Focal; break;
        default: gradient_.shape = GradientShape::Linear; break;
    }
    gradient_.lut = &lut;
    gradient_.spread = fill.gradient.spread;
    // Focal points nearer the rim than 0.98 are drawn at 0.98, as the
    // reference draws them.
    gradient_.focal = float(std::clamp(fill.gradient.focal_point, -0.98, 0.98));
    gradient_.device_to_square = device_to_paint;
    opaque_ = filtered ? lut.opaque_ramp : lut.opaque_colors;
}

// Bitmap coordinates are 16.16 fixed point, stepped per pixel; positions
// are clamped to a billion pixels so the sums stay far inside 64 bits.
static int64_t bitmap_fixed(double d) {
    if (!std::isfinite(d)) return 0;
    return int64_t(std::llround(std::clamp(d, -1e9, 1e9) * 65536.0));
}

void Painter::set_bitmap(const format::Bitmap& bitmap, bool repeat, bool smooth, const format::ColorTransform& cx,
                         const Transform& device_to_paint) {
    bitmap_du_ = bitmap_fixed(device_to_paint.a);
    bitmap_dv_ = bitmap_fixed(device_to_paint.b);
    kind_ = Kind::Bitmap;
    bitmap_ = &bitmap;
    opaque_ = bitmap.opaque && cx.mul[3] >= 1.0 && cx.add[3] >= 0.0;
    repeat_ = repeat;
    smooth_ = smooth;
    cx_ = cx;
    cx_identity_ = cx.is_identity();
    inv_ = device_to_paint;
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() < size_t(bitmap.width) * size_t(bitmap.height)) {
        kind_ = Kind::Solid;
        color_ = 0;
    }
}

namespace {

// Stepping restarts at every multiple of this many columns.
constexpr int kAnchorStep = 64;

}  // namespace

void Painter::shade(int y, int x, int len, uint32_t* out) const {
    if (kind_ == Kind::Solid) {
        std::fill(out, out + len, color_);
        return;
    }
    while (len > 0) {
        const int anchor = x - (((x % kAnchorStep) + kAnchorStep) % kAnchorStep);
        const int n = std::min(len, anchor + kAnchorStep - x);
        shade_from(y, anchor, x - anchor, n, out);
        x += n;
        out += n;
        len -= n;
    }
}

void Painter::shade_from(int y, int anchor, int skip, int len, uint32_t* out) const {
    if (kind_ == Kind::Bitmap) {
        shade_bitmap(y, anchor, skip, len, out);
        return;
    }
    shade_gradient(gradient_, y, anchor, skip, len, out);
}

namespace {

inline uint32_t lerp_pixel(uint32_t a, uint32_t b, uint32_t w) {  // w in 0..256
    uint32_t rb = ((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8;
    uint32_t ag = ((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w;
    return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

}  // namespace

uint32_t transform_pixel(uint32_t p, const format::ColorTransform& cx) {
    uint32_t a = p >> 24;
    if (a == 0 && cx.add[3] <= 0) return 0;
    format::RGBA c;
    c.a = uint8_t(a);
    if (a) {
        c.r = uint8_t(std::min(255u, (((p >> 16) & 255) * 255 + a / 2) / a));
        c.g = uint8_t(std::min(255u, (((p >> 8) & 255) * 255 + a / 2) / a));
        c.b = uint8_t(std::min(255u, ((p & 255) * 255 + a / 2) / a));
    }
    return premultiply(cx.apply(c));
}

void Painter::shade_bitmap(int y, int anchor, int skip, int len, uint32_t* out) const {
    const format::Bitmap& bm = *bitmap_;
    const int w = bm.width, h = bm.height;
    const uint32_t* pix = bm.pixels.data();
    const double px = anchor + 0.5, py = y + 0.5;
    int64_t u = bitmap_fixed(inv_.a * px + inv_.c * py + inv_.tx);
    int64_t v = bitmap_fixed(inv_.b * px + inv_.d * py + inv_.ty);
    const int64_t du = bitmap_du_, dv = bitmap_dv_;
    u += du * skip;
    v += dv * skip;
    auto wrap64 = [](int64_t a, int n) {
        int64_t m = a % n;
        return int(m < 0 ? m + n : m);
    };
    auto clamp64 = [](int64_t a, int n) { return int(a < 0 ? 0 : a >= n ? n - 1 : a); };
    // Positions that stay within 2^14 texels of the origin along the run fit
    // 32 bits: the same steps in narrower (in 32-bit code far cheaper) integers.
    auto narrow = [&](int64_t a, int64_t da) {
        const int64_t end = a + da * (len - 1), lim = int64_t(1) << 30;
        return a > -lim && a < lim && end > -lim && end < lim;
    };
    if (smooth_ && !repeat_ && narrow(u - 32768, du) && narrow(v - 32768, dv)) {
        int32_t u32 = int32_t(u - 32768), v32 = int32_t(v - 32768);
        const int32_t du32 = int32_t(du), dv32 = int32_t(dv);
        auto clamp32 = [](int32_t a, int n) { return a < 0 ? 0 : a >= n ? n - 1 : a; };
        for (int i = 0; i < len; ++i, u32 += du32, v32 += dv32) {
            const int32_t iu = u32 >> 16, iv = v32 >> 16;
            const uint32_t wx = uint32_t(u32 >> 8) & 255u, wy = uint32_t(v32 >> 8) & 255u;
            const int x0 = clamp32(iu, w), x1 = clamp32(iu + 1, w);
            const uint32_t* r0 = pix + size_t(clamp32(iv, h)) * size_t(w);
            const uint32_t* r1 = pix + size_t(clamp32(iv + 1, h)) * size_t(w);
            out[i] = lerp_pixel(lerp_pixel(r0[x0], r0[x1], wx), lerp_pixel(r1[x0], r1[x1], wx), wy);
        }
    } else if (smooth_) {
        u -= 32768;  // sample positions relative to texel centres
        v -= 32768;
        for (int i = 0; i < len; ++i, u += du, v += dv) {
            const int64_t iu = u >> 16, iv = v >> 16;
            const uint32_t wx = uint32_t(u >> 8) & 255u, wy = uint32_t(v >> 8) & 255u;
            int x0, x1, y0, y1;
            if (repeat_) {
                x0 = wrap64(iu, w), y0 = wrap64(iv, h);
                x1 = x0 + 1 == w ? 0 : x0 + 1;
                y1 = y0 + 1 == h ? 0 : y0 + 1;
            } else {
                x0 = clamp64(iu, w), x1 = clamp64(iu + 1, w);
                y0 = clamp64(iv, h), y1 = clamp64(iv + 1, h);
            }
            const uint32_t* r0 = pix + size_t(y0) * size_t(w);
            const uint32_t* r1 = pix + size_t(y1) * size_t(w);
            const uint32_t top = lerp_pixel(r0[x0], r0[x1], wx);
            const uint32_t bot = lerp_pixel(r1[x0], r1[x1], wx);
            out[i] = lerp_pixel(top, bot, wy);
        }
    } else {
        for (int i = 0; i < len; ++i, u += du, v += dv) {
            const int64_t iu = u >> 16, iv = v >> 16;
            const int ix = repeat_ ? wrap64(iu, w) : clamp64(iu, w);
            const int iy = repeat_ ? wrap64(iv, h) : clamp64(iv, h);
            out[i] = pix[size_t(iy) * size_t(w) + size_t(ix)];
        }
    }
    if (!cx_identity_)
        for (int i = 0; i < len; ++i) out[i] = transform_pixel(out[i], cx_);
}

void Painter::row(int y, const Span* spans, int count) {
    const Surface& sf = surface_;
    if (y < sf.y0 || y >= sf.y0 + sf.height) return;
    uint32_t* dst_row = sf.row(y);
    const uint8_t* mask_row = mask_.data ? mask_.data + size_t(y) * size_t(mask_.stride) : nullptr;
    const int left = sf.x0, right = sf.x0 + sf.width;
    if (sf.pending && sf.pending[y - sf.y0]) {
        sf.pending[y - sf.y0] = 0;
        const bool covered = count == 1 && spans[0].x <= left && spans[0].x + spans[0].len >= right &&
                             spans[0].coverage == 255 && !mask_row && opaque_paint() && !additive_;
        if (!covered) std::fill(dst_row, dst_row + sf.width, sf.clear);
    }
    for (int s = 0; s < count; ++s) {
        int x = std::max(spans[s].x, left);
        const int end = std::min(spans[s].x + spans[s].len, right);
        const uint32_t cov = spans[s].coverage;
        while (x < end) {
            const int len = std::min(end - x, 1024);
            uint32_t* dst = dst_row + (x - left);
            if (mask_row) {
                const uint8_t* m = mask_row + x;
                if (cov == 255) std::copy(m, m + len, cov_);
                else
                    for (int i = 0; i < len; ++i) cov_[i] = uint8_t((cov * m[i] + 127) / 255);
            }
            if (additive_) {
                if (kind_ == Kind::Solid) {
                    if (mask_row) add_solid_masked(dst, color_, cov_, len);
                    else add_solid(dst, color_, len, cov);
                } else {
                    shade(y, x, len, scratch_);
                    if (mask_row) add_span_masked(dst, scratch_, cov_, len);
                    else add_span(dst, scratch_, len, cov);
                }
            } else if (kind_ == Kind::Solid) {
                if (mask_row) blend_solid_masked(dst, color_, cov_, len);
                else blend_solid(dst, color_, len, cov);
            } else if (!mask_row && cov == 255 && opaque_) {
                shade(y, x, len, dst);
            } else {
                shade(y, x, len, scratch_);
                if (mask_row) blend_span_masked(dst, scratch_, cov_, len);
                else blend_span(dst, scratch_, len, cov);
            }
            x += len;
        }
    }
}

}  // namespace swf::render
