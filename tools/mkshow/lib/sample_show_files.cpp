// Data.dat, Settings.txt and the two small pictures, drawn in software.
#include "sample_show_files.h"

#include "sample_artwork.h"
#include "blocky_font.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace mkshow {

using swfwriter::BitWriter;
using swfwriter::Bytes;
using swfwriter::Color;

namespace {

std::string crlfLines(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

// Straight-alpha RGBA pixels; drawing blends over what is there.
struct Canvas {
    int width, height;
    std::vector<double> r, g, b, a;

    Canvas(int w, int h) : width(w), height(h), r(w * h), g(w * h), b(w * h), a(w * h) {}

    void blend(int x, int y, Color c, double alpha) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        size_t i = size_t(y) * width + x;
        double s = alpha * c.a / 255.0, d = a[i] * (1 - s), out = s + d;
        if (out <= 0) return;
        r[i] = (c.r * s + r[i] * d) / out;
        g[i] = (c.g * s + g[i] * d) / out;
        b[i] = (c.b * s + b[i] * d) / out;
        a[i] = out;
    }

    Color at(int x, int y) const {
        size_t i = size_t(y) * width + x;
        auto q = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
        return Color{q(r[i]), q(g[i]), q(b[i]), q(a[i] * 255)};
    }
};

Color mix(Color p, Color q, double t) {
    auto m = [t](uint8_t u, uint8_t v) { return static_cast<uint8_t>(std::lround(u + (v - u) * t)); };
    return Color{m(p.r, q.r), m(p.g, q.g), m(p.b, q.b), m(p.a, q.a)};
}

// A radial glow: colour `inner` at the centre fading to nothing at radius.
void glow(Canvas& c, double cx, double cy, double radius, Color inner, Color outer) {
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            double t = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
            if (t < 1) c.blend(x, y, mix(inner, outer, t), 1 - t);
        }
}

// Text in the blocky font, `cell` pixels a grid cell, top-left at (x, y).
void blockyText(Canvas& c, int x, int y, int cell, std::string_view text, Color colour) {
    for (char ch : text) {
        if (const char* const* rows = swfwriter::blockyPattern(ch))
            for (int r = 0; r < 9; ++r)
                for (int k = 0; k < 5; ++k)
                    if (rows[r][k] == '#')
                        for (int dy = 0; dy < cell; ++dy)
                            for (int dx = 0; dx < cell; ++dx)
                                c.blend(x + k * cell + dx, y + r * cell + dy, colour, 1);
        x += 6 * cell;
    }
}

}  // namespace

std::string dataDat() {
    return crlfLines({
        "swfsaver sample show",           // 1
        "Made by mkshow",                 // 2
        "Press any key to end the show",  // 3 banner text
        "https://example.org/swfsaver",   // 4 web address
        "On the web",                     // 5 web caption
        "show@example.org",               // 6 e-mail address
        "Write to us",                    // 7 e-mail caption
        "Colours follow",                 // 8
        "False",                          // 9 the show sets its background
        "Background",                     // 10
        "10", "16", "48",                 // 11-13 movie background
        "0",                              // 14
        "24", "20", "56",                 // 15-17 banner background
        "255", "220", "150",              // 18-20 banner text
        "False",                          // 21 cursor hidden
        "True",                           // 22 the dialog previews Movie.swf
        "3",                              // 23 quality High
        "2",                              // 24 volume from the ini file
    });
}

std::string settingsTxt() {
    return crlfLines({
        "swfsaver sample show",
        "",
        "Gradients, a moving bitmap, text and fading shapes at 30 frames a second.",
        "Press any key or move the mouse to end the show; F12 opens the web page.",
        "The slider sets the volume the show plays at.",
    });
}

Bytes previewBmp() {
    const int w = 152, h = 112;
    const double sx = double(w) / kStageWidth, sy = double(h) / kStageHeight;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y) {
        double t = (y + 0.5) / h;
        Color row = t < 0.5 ? mix(backgroundTop(), backgroundMiddle(), t * 2)
                            : mix(backgroundMiddle(), backgroundBottom(), t * 2 - 1);
        for (int x = 0; x < w; ++x) c.blend(x, y, row, 1);
    }
    glow(c, 320 * sx, 210 * sy, 220 * sx, Color{255, 236, 170, 220}, Color{255, 80, 130, 0});
    for (int i = 0; i < 6; ++i)
        glow(c, (60 + i * 100) * sx, (120 + (i * 137) % 300) * sy, 5, Color{200, 230, 255, 150}, Color{255, 255, 255, 0});
    // The moving bitmap, shrunk to 20x20, at its place in frame one.
    swfwriter::Image img = patternImage();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const Color& p = img.pixels[size_t(y * 64 / 20) * 64 + x * 64 / 20];
            c.blend(int(320 * sx) - 10 + x, int(380 * sy) - 10 + y, p, 1);
        }
    const int cell = 2, textWidth = 8 * 6 * cell - cell;
    blockyText(c, (w - textWidth) / 2 + 1, 44 + 1, cell, "swfsaver", Color{20, 0, 40, 150});
    blockyText(c, (w - textWidth) / 2, 44, cell, "swfsaver", Color{255, 246, 230});

    BitWriter out;
    const uint32_t stride = (w * 3 + 3) & ~3u, imageSize = stride * h;
    out.u8('B');
    out.u8('M');
    out.u32(14 + 40 + imageSize);
    out.u32(0);
    out.u32(14 + 40);
    out.u32(40);
    out.s32(w);
    out.s32(h);  // bottom-up rows
    out.u16(1);
    out.u16(24);
    out.u32(0);
    out.u32(imageSize);
    out.u32(2835);
    out.u32(2835);
    out.u32(0);
    out.u32(0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            Color p = c.at(x, y);
            out.u8(p.b);
            out.u8(p.g);
            out.u8(p.r);
        }
        for (uint32_t k = w * 3; k < stride; ++k) out.u8(0);
    }
    return out.take();
}

Bytes iconIco() {
    const int n = 32;
    Canvas c(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double d = std::hypot(x + 0.5 - 16, y + 0.5 - 16);
            double edge = std::clamp(15.5 - d, 0.0, 1.0);
            if (edge > 0) c.blend(x, y, mix(Color{255, 200, 90}, Color{200, 40, 120}, d / 16), edge);
        }
    blockyText(c, 9, 3, 3, "s", Color{255, 255, 255});  // x-height rows 2..6 at 9..23

    BitWriter out;
    const uint32_t xorSize = n * n * 4, andSize = n * 4, imageSize = 40 + xorSize + andSize;
    out.u16(0);
    out.u16(1);  // icon
    out.u16(1);  // one image
    out.u8(n);
    out.u8(n);
    out.u8(0);
    out.u8(0);
    out.u16(1);
    out.u16(32);
    out.u32(imageSize);
    out.u32(6 + 16);
    out.u32(40);
    out.s32(n);
    out.s32(2 * n);  // colour rows and mask rows
    out.u16(1);
    out.u16(32);
    out.u32(0);
    out.u32(xorSize + andSize);
    out.u32(0);
    out.u32(0);
    out.u32(0);
    out.u32(0);
    for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x) {
            Color p = c.at(x, y);
            out.u8(p.b);
            out.u8(p.g);
            out.u8(p.r);
            out.u8(p.a);
        }
    // Mask: a set bit keeps the screen (fully transparent pixels).
    for (int y = n - 1; y >= 0; --y) {
        uint32_t bits = 0;
        for (int x = 0; x < n; ++x)
            if (c.at(x, y).a == 0) bits |= 0x80000000u >> x;
        out.u8(static_cast<uint8_t>(bits >> 24));
        out.u8(static_cast<uint8_t>(bits >> 16));
        out.u8(static_cast<uint8_t>(bits >> 8));
        out.u8(static_cast<uint8_t>(bits));
    }
    return out.take();
}

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const void* data, size_t size) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const fs::path& path, const Bytes& b) { writeFile(path, b.data(), b.size()); }
void writeFile(const fs::path& path, const std::string& s) { writeFile(path, s.data(), s.size()); }

}  // namespace

void writeSampleShow(const std::string& dir, const swfwriter::Bytes& musicMp3) {
    fs::path d = dir;
    writeFile(d / "Movie.swf", showMovie(musicMp3));
    writeFile(d / "Data.dat", dataDat());
    writeFile(d / "Settings.txt", settingsTxt());
    writeFile(d / "Preview.bmp", previewBmp());
    writeFile(d / "Icon.ico", iconIco());
}

void writeSettingsBox(const std::string& file) { writeFile(file, settingsBoxMovie()); }

}  // namespace mkshow
