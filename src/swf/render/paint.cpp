#include "swf/render/paint.h"

#include <algorithm>
#include <cmath>

#include "swf/render/simd.h"

namespace swf::render {

namespace {

uint8_t clamp_byte(double v) { return uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : int(v + 0.5)); }

// Linear-RGB gradients as Flash draws them: each channel goes to an 8-bit
// linear value (rounded down), is interpolated there (rounded down) and comes
// back through the sRGB curve (rounded down), all in single precision; so a
// record colour of 51 shows as 49 and 255 as 254.
int linear8(int c) {
    float v = float(c) / 255.0f;
    float l = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    return std::clamp(int(std::floor(l * 255.0f)), 0, 255);
}
// A linear value back to sRGB (times 255, rounded down). Under partial
// alpha the linear value is first divided by the alpha (past 1 too: the
// curve goes on) and the result scaled by it: the reference takes the
// interpolated colour for a premultiplied one, so a half-transparent
// linear-RGB gradient shows other colours than an opaque one.
int srgb8(float l8, float alpha = 1.0f) {
    float l = l8 / 255.0f / alpha;
    float v = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
    return std::clamp(int(std::floor(v * alpha * 255.0f)), 0, 255);
}

format::RGBA interpolate(format::RGBA a, format::RGBA b, double t, bool linear_rgb) {
    format::RGBA r;
    r.a = clamp_byte(a.a + (b.a - a.a) * t);
    if (linear_rgb) {
        const float tf = float(t), alpha = r.a > 0 ? r.a / 255.0f : 1.0f;
        auto ch = [&](uint8_t x, uint8_t y) {
            float lx = float(linear8(x)), ly = float(linear8(y));
            return uint8_t(srgb8(std::floor(lx + (ly - lx) * tf), alpha));
        };
        r.r = ch(a.r, b.r);
        r.g = ch(a.g, b.g);
        r.b = ch(a.b, b.b);
    } else {
        r.r = clamp_byte(a.r + (b.r - a.r) * t);
        r.g = clamp_byte(a.g + (b.g - a.g) * t);
        r.b = clamp_byte(a.b + (b.b - a.b) * t);
    }
    return r;
}

}  // namespace

uint32_t premultiply(format::RGBA c) {
    uint32_t a = c.a;
    auto m = [&](uint32_t v) { return (v * a + 127) / 255; };
    return (a << 24) | (m(c.r) << 16) | (m(c.g) << 8) | m(c.b);
}

void build_gradient_lut(const format::Gradient& g, const format::ColorTransform& cx, uint32_t lut[256]) {
    if (g.records.empty()) {
        std::fill(lut, lut + 256, 0u);
        return;
    }
    // A leading copy of the first record at ratio 0; then, walking the
    // entries, the segment advances by at most one record per entry, so
    // records sharing a ratio show one after another.
    struct Stop { int ratio; format::RGBA color; };
    Stop stops[257];
    int n = 0;
    stops[n++] = {0, cx.apply(g.records[0].color)};
    for (size_t i = 0; i < g.records.size() && n < 257; ++i)
        stops[n++] = {g.records[i].ratio, cx.apply(g.records[i].color)};
    const bool linear = g.interpolation == format::Gradient::Interpolation::LinearRGB;
    int k = 0;
    for (int i = 0; i < 256; ++i) {
        if (k + 1 < n && i > stops[k + 1].ratio) ++k;
        format::RGBA c;
        if (k + 1 >= n) {
            c = interpolate(stops[n - 1].color, stops[n - 1].color, 0.0, linear);
        } else if (stops[k + 1].ratio <= stops[k].ratio) {
            c = interpolate(stops[k].color, stops[k].color, 0.0, linear);
        } else {
            double t = double(i - stops[k].ratio) / double(stops[k + 1].ratio - stops[k].ratio);
            c = interpolate(stops[k].color, stops[k + 1].color, std::clamp(t, 0.0, 1.0), linear);
        }
        lut[i] = premultiply(c);
    }
}

void build_gradient_lut(const format::Gradient& g, const format::ColorTransform& cx, GradientLut& lut) {
    build_gradient_lut(g, cx, lut.colors);
    lut.opaque = true;
    for (uint32_t c : lut.colors) lut.opaque = lut.opaque && (c >> 24) == 255;
}

void Painter::set_solid(format::RGBA color, const format::ColorTransform& cx) {
    kind_ = Kind::Solid;
    color_ = premultiply(cx.apply(color));
}

void Painter::set_gradient(const format::FillStyle& fill, const format::ColorTransform& cx,
                           const Transform& device_to_paint) {
    switch (fill.type) {
        case format::FillStyle::Type::RadialGradient: kind_ = Kind::Radial; break;
        case format::FillStyle::Type::FocalGradient: kind_ = Kind::Focal; break;
        default: kind_ = Kind::Linear; break;
    }
    build_gradient_lut(fill.gradient, cx, own_lut_);
    set_gradient(fill, own_lut_, device_to_paint);
}

void Painter::set_gradient(const format::FillStyle& fill, const GradientLut& lut, const Transform& device_to_paint) {
    switch (fill.type) {
        case format::FillStyle::Type::RadialGradient: kind_ = Kind::Radial; break;
        case format::FillStyle::Type::FocalGradient: kind_ = Kind::Focal; break;
        default: kind_ = Kind::Linear; break;
    }
    lut_ = lut.colors;
    opaque_ = lut.opaque;
    spread_ = fill.gradient.spread;
    // Focal points nearer the rim than 0.98 are drawn at 0.98, as the
    // reference draws them.
    focal_ = std::clamp(fill.gradient.focal_point, -0.98, 0.98);
    inv_ = device_to_paint;
}

// Bitmap coordinates are 16.16 fixed point, stepped per pixel; positions
// are clamped to a billion pixels so the sums stay far inside 64 bits.
// llround(d * 65536), computed as whole and fraction of |d| in 32-bit
// integers (exact for d >= 0; llround is symmetric): llround and 64-bit
// conversions are library calls in 32-bit code.
static int64_t bitmap_fixed(double d) {
    if (!(d - d == 0)) return 0;  // not finite
    const double a = std::min(std::fabs(d), 1e9);
    const int whole = int(a);
    const double frac = (a - double(whole)) * 65536.0;
    const int steps = int(frac);
    const int64_t r = int64_t(whole) * 65536 + steps + (frac - double(steps) >= 0.5);
    return d < 0 ? -r : r;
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
    cx_identity_ = cx.is_identity();
    if (!cx_identity_) pixel_cx_ = PixelTransform(cx);
    inv_ = device_to_paint;
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() < size_t(bitmap.width) * size_t(bitmap.height)) {
        kind_ = Kind::Solid;
        color_ = 0;
    }
}

namespace {

// Position along the gradient (1.0 = 256 entries) to a LUT entry, by spread.
template <format::Gradient::Spread S>
inline int spread_index(float p) {
    // p in entries: 0..256 covers the gradient once.
    if constexpr (S == format::Gradient::Spread::Pad) {
        if (!(p > 0.0f)) return 0;
        if (!(p < 255.0f)) return 255;
        return int(p + 0.5f);
    } else if constexpr (S == format::Gradient::Spread::Repeat) {
        if (!(p > -1e9f && p < 1e9f)) return 0;
        float m = p - 256.0f * std::floor(p * (1.0f / 256.0f));
        int i = int(m + 0.5f);
        return i > 255 ? 255 : i;
    } else {
        if (!(p > -1e9f && p < 1e9f)) return 0;
        float m = p - 512.0f * std::floor(p * (1.0f / 512.0f));
        if (m > 256.0f) m = 512.0f - m;
        int i = int(m + 0.5f);
        return i > 255 ? 255 : i;
    }
}

// The shading functions below take the paint position at an anchor pixel
// and the offset `skip` of the first pixel wanted from it: pixel k is always
// computed as start + step * (skip + k), so its value does not depend on
// where the span it lies in begins.
template <format::Gradient::Spread S>
void shade_linear(const uint32_t* lut, double u, double du, int skip, int len, uint32_t* out) {
    // u in gradient units (-16384..16384 spans the LUT).
    const double k = 256.0 / 32768.0;
    const double p = (u + 16384.0) * k, dp = du * k;
    auto index_at = [&](int i) { return spread_index<S>(float(p + dp * double(skip + i))); };
    if constexpr (S == format::Gradient::Spread::Pad) {
        // Runs of equal entries: where the entry is the same for many pixels
        // (wide gradients), fill them at once. The run's end is estimated,
        // then settled by the pixels' own entries.
        if (std::isfinite(p) && std::isfinite(dp) && std::fabs(dp) < 0.5) {
            int i = 0;
            while (i < len) {
                const double pi = p + dp * double(skip + i);
                const int idx = index_at(i);
                int n = len - i;
                if (dp > 0 && idx < 255) n = int(std::ceil((idx + 0.5 - pi) / dp));
                else if (dp < 0 && idx > 0) n = int(std::ceil((pi - (idx - 0.5)) / -dp));
                n = std::clamp(n, 1, len - i);
                while (n > 1 && index_at(i + n - 1) != idx) --n;
                while (i + n < len && index_at(i + n) == idx) ++n;
                std::fill(out + i, out + i + n, lut[idx]);
                i += n;
            }
            return;
        }
    }
    for (int i = 0; i < len; ++i) out[i] = lut[index_at(i)];
}

#if SWF_RENDER_SSE2
// The LUT entries of a padded radial gradient four pixels at a time: the
// scalar steps of shade_radial (the same single precision operations in the
// same order, so the same entries).
struct RadialPad4 {
    __m128 u0, v0, su, sv, fi;
    RadialPad4(float fu, float fv, float fdu, float fdv, int skip)
        : u0(_mm_set1_ps(fu)), v0(_mm_set1_ps(fv)), su(_mm_set1_ps(fdu)), sv(_mm_set1_ps(fdv)),
          fi(_mm_set_ps(float(skip + 3), float(skip + 2), float(skip + 1), float(skip))) {}
    __m128i next() {
        const __m128 uu = _mm_add_ps(u0, _mm_mul_ps(su, fi));
        const __m128 vv = _mm_add_ps(v0, _mm_mul_ps(sv, fi));
        fi = _mm_add_ps(fi, _mm_set1_ps(4.0f));
        __m128 p = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(uu, uu), _mm_mul_ps(vv, vv)));
        p = _mm_max_ps(p, _mm_setzero_ps());  // NaN becomes 0 too
        p = _mm_min_ps(_mm_add_ps(p, _mm_set1_ps(0.5f)), _mm_set1_ps(255.0f));
        return _mm_cvttps_epi32(p);
    }
};

#endif

template <format::Gradient::Spread S>
void shade_radial(const uint32_t* lut, double u, double v, double du, double dv, int skip, int len,
                  uint32_t* out) {
    const float k = 256.0f / 16384.0f;
    float fu = float(u) * k, fv = float(v) * k;
    const float fdu = float(du) * k, fdv = float(dv) * k;
    int i = 0;
#if SWF_RENDER_SSE2
    if constexpr (S == format::Gradient::Spread::Pad) {
        RadialPad4 r(fu, fv, fdu, fdv, skip);
        alignas(16) int32_t idx[4];
        for (; i + 4 <= len; i += 4) {
            _mm_store_si128(reinterpret_cast<__m128i*>(idx), r.next());
            out[i] = lut[idx[0]];
            out[i + 1] = lut[idx[1]];
            out[i + 2] = lut[idx[2]];
            out[i + 3] = lut[idx[3]];
        }
    }
#endif
    for (; i < len; ++i) {
        float uu = fu + fdu * float(skip + i), vv = fv + fdv * float(skip + i);
        out[i] = lut[spread_index<S>(std::sqrt(uu * uu + vv * vv))];
    }
}

template <format::Gradient::Spread S>
void shade_focal(const uint32_t* lut, double focal, double u0, double v0, double du, double dv, int skip, int len,
                 uint32_t* out) {
    // t = |P - F| / |Q - F| where Q is where the ray from the focal point F
    // through P meets the unit circle (all in units of 16384).
    const double fx = focal;
    const double c = fx * fx - 1.0;  // |F|^2 - 1 < 0
    for (int i = 0; i < len; ++i) {
        const double u = u0 + du * double(skip + i), v = v0 + dv * double(skip + i);
        double dx = u / 16384.0 - fx, dy = v / 16384.0;
        double dd = dx * dx + dy * dy;
        double fd = fx * dx;
        double root = std::sqrt(std::max(0.0, fd * fd - dd * c));
        double den = -fd + root;
        double t = den > 0 ? dd / den : 0.0;
        out[i] = lut[spread_index<S>(float(t * 256.0))];
    }
}

template <format::Gradient::Spread S>
void shade_gradient(int kind, const uint32_t* lut, double focal, double u, double v, double du, double dv, int skip,
                    int len, uint32_t* out) {
    if (kind == 0) shade_linear<S>(lut, u, du, skip, len, out);
    else if (kind == 1) shade_radial<S>(lut, u, v, du, dv, skip, len, out);
    else shade_focal<S>(lut, focal, u, v, du, dv, skip, len, out);
}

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
    // Paint coordinates of the anchor pixel's centre and the step to the next
    // one; linear gradients take the top of the row, as the reference does.
    const double px = anchor + 0.5, py = kind_ == Kind::Linear ? y : y + 0.5;
    const double u = inv_.a * px + inv_.c * py + inv_.tx;
    const double v = inv_.b * px + inv_.d * py + inv_.ty;
    const int kind = kind_ == Kind::Linear ? 0 : kind_ == Kind::Radial ? 1 : 2;
    if (kind == 0 && std::fabs(inv_.a) * kAnchorStep < 1e-3) {
        // The gradient runs along the other axis: one colour for the stretch.
        uint32_t c;
        shade_gradient<format::Gradient::Spread::Pad>(0, lut_, focal_, u, v, 0, 0, 0, 1, &c);
        if (spread_ == format::Gradient::Spread::Repeat)
            shade_gradient<format::Gradient::Spread::Repeat>(0, lut_, focal_, u, v, 0, 0, 0, 1, &c);
        else if (spread_ == format::Gradient::Spread::Reflect)
            shade_gradient<format::Gradient::Spread::Reflect>(0, lut_, focal_, u, v, 0, 0, 0, 1, &c);
        std::fill(out, out + len, c);
        return;
    }
    switch (spread_) {
        case format::Gradient::Spread::Pad:
            shade_gradient<format::Gradient::Spread::Pad>(kind, lut_, focal_, u, v, inv_.a, inv_.b, skip, len, out);
            break;
        case format::Gradient::Spread::Repeat:
            shade_gradient<format::Gradient::Spread::Repeat>(kind, lut_, focal_, u, v, inv_.a, inv_.b, skip, len,
                                                             out);
            break;
        case format::Gradient::Spread::Reflect:
            shade_gradient<format::Gradient::Spread::Reflect>(kind, lut_, focal_, u, v, inv_.a, inv_.b, skip, len,
                                                              out);
            break;
    }
}

namespace {

// 16.16 positions along a repeated bitmap's row of tiles, kept inside one
// tile n texels wide: the texel is a shift, with no division per pixel (a
// tile is a whole number of texels, so the fraction bits are unchanged).
struct TileSteps {
    int64_t pos, step, size;
    TileSteps(int64_t start, int64_t delta, int n) : size(int64_t(n) << 16) {
        pos = wrap(start);
        step = wrap(delta);
    }
    int64_t wrap(int64_t a) const {
        const int64_t m = a % size;
        return m < 0 ? m + size : m;
    }
    int64_t next() {
        const int64_t p = pos;
        pos += step;
        if (pos >= size) pos -= size;
        return p;
    }
};

inline uint32_t lerp_pixel(uint32_t a, uint32_t b, uint32_t w) {  // w in 0..256
    uint32_t rb = ((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8;
    uint32_t ag = ((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w;
    return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

}  // namespace

namespace {

// The straight value of a premultiplied channel c under alpha a,
// (c * 255 + a / 2) / a capped at 255, looked up instead of divided.
struct Unpremultiply {
    uint8_t straight[256][256];
    Unpremultiply() {
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t c = 0; c < 256; ++c)
                straight[a][c] = a ? uint8_t(std::min(255u, (c * 255 + a / 2) / a)) : 0;
    }
};

const Unpremultiply& unpremultiply() {
    static const Unpremultiply table;
    return table;
}

}  // namespace

PixelTransform::PixelTransform(const format::ColorTransform& cx) : clears_transparent(cx.add[3] <= 0) {
    for (int v = 0; v < 256; ++v) {
        const format::RGBA c = cx.apply(format::RGBA{uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(v)});
        channel[0][v] = c.r;
        channel[1][v] = c.g;
        channel[2][v] = c.b;
        channel[3][v] = c.a;
    }
}

uint32_t PixelTransform::operator()(uint32_t p) const {
    const uint32_t a = p >> 24;
    if (a == 0 && clears_transparent) return 0;
    const uint8_t* straight = unpremultiply().straight[a];
    format::RGBA c;
    c.a = channel[3][a];
    c.r = channel[0][straight[(p >> 16) & 255]];
    c.g = channel[1][straight[(p >> 8) & 255]];
    c.b = channel[2][straight[p & 255]];
    return premultiply(c);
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
    } else if (smooth_ && repeat_) {
        // Sample positions relative to texel centres, kept inside one tile.
        TileSteps tu(u - 32768, du, w), tv(v - 32768, dv, h);
        for (int i = 0; i < len; ++i) {
            const int64_t pu = tu.next(), pv = tv.next();
            const int x0 = int(pu >> 16), y0 = int(pv >> 16);
            const uint32_t wx = uint32_t(pu >> 8) & 255u, wy = uint32_t(pv >> 8) & 255u;
            const int x1 = x0 + 1 == w ? 0 : x0 + 1, y1 = y0 + 1 == h ? 0 : y0 + 1;
            const uint32_t* r0 = pix + size_t(y0) * size_t(w);
            const uint32_t* r1 = pix + size_t(y1) * size_t(w);
            out[i] = lerp_pixel(lerp_pixel(r0[x0], r0[x1], wx), lerp_pixel(r1[x0], r1[x1], wx), wy);
        }
    } else if (smooth_) {
        u -= 32768;  // sample positions relative to texel centres
        v -= 32768;
        for (int i = 0; i < len; ++i, u += du, v += dv) {
            const int64_t iu = u >> 16, iv = v >> 16;
            const uint32_t wx = uint32_t(u >> 8) & 255u, wy = uint32_t(v >> 8) & 255u;
            const int x0 = clamp64(iu, w), x1 = clamp64(iu + 1, w);
            const uint32_t* r0 = pix + size_t(clamp64(iv, h)) * size_t(w);
            const uint32_t* r1 = pix + size_t(clamp64(iv + 1, h)) * size_t(w);
            out[i] = lerp_pixel(lerp_pixel(r0[x0], r0[x1], wx), lerp_pixel(r1[x0], r1[x1], wx), wy);
        }
    } else if (repeat_) {
        TileSteps tu(u, du, w), tv(v, dv, h);
        for (int i = 0; i < len; ++i) {
            const int ix = int(tu.next() >> 16), iy = int(tv.next() >> 16);
            out[i] = pix[size_t(iy) * size_t(w) + size_t(ix)];
        }
    } else {
        for (int i = 0; i < len; ++i, u += du, v += dv)
            out[i] = pix[size_t(clamp64(v >> 16, h)) * size_t(w) + size_t(clamp64(u >> 16, w))];
    }
    if (!cx_identity_)
        for (int i = 0; i < len; ++i) out[i] = pixel_cx_(out[i]);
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
