// The sample show's movie and the settings dialog's movie.
#include "sample_artwork.h"

#include "blocky_font.h"
#include "sample_music.h"
#include "sound.h"

#include <algorithm>
#include <cmath>

namespace mkshow {

using namespace swfwriter;

namespace {

const double kPi = 3.14159265358979323846;
constexpr int32_t px(double v) { return static_cast<int32_t>(v * 20); }

enum : uint16_t {
    kBackgroundId = 1, kGlowId, kBubbleId, kPinwheelId, kBitmapId, kBitmapShapeId, kFontId, kTitleId,
    kShadowId, kSubtitleId, kMusicId, kChimeId,
};

Gradient stops(std::initializer_list<GradientStop> s) {
    Gradient g;
    g.stops = s;
    return g;
}

// A vertical linear gradient filling (0,0)-(w,h) pixels.
Shape verticalGradientRect(int w, int h, Gradient g) {
    Matrix m = Matrix::rotate(kPi / 2, px(h) / 32768.0, px(w) / 32768.0, px(w) / 2, px(h) / 2);
    return filledRect(0, 0, px(w), px(h), FillStyle::linear(m, std::move(g)));
}

// Four curved petals around the origin, radius r pixels, each its own colour.
Shape pinwheel(double r) {
    const Color colours[] = {{255, 90, 120, 190}, {255, 200, 80, 190}, {80, 220, 170, 190}, {90, 150, 255, 190}};
    Shape s;
    for (const Color& c : colours) s.styles.fills.push_back(FillStyle::solid(c));
    s.styles.lines.push_back(LineStyle::solid(40, Color{255, 255, 255, 140}));
    s.line(1);
    for (int i = 0; i < 4; ++i) {
        double a = i * kPi / 2;
        auto at = [&](double angle, double radius) {
            return Point{px(radius * std::cos(angle)), px(radius * std::sin(angle))};
        };
        // Out on the earlier side, back on the later: clockwise on screen,
        // so the petal lies on the right of its edges (fill 1).
        Point c1 = at(a - 0.45, r * 0.75), tip = at(a, r), c2 = at(a + 0.45, r * 0.75);
        s.fill0(0).fill1(static_cast<uint32_t>(i + 1)).moveTo(0, 0);
        s.curveTo(c1.x, c1.y, tip.x, tip.y).curveTo(c2.x, c2.y, 0, 0);
    }
    return s;
}

Shape disc(double r, FillStyle f, std::optional<LineStyle> l = {}) {
    Shape s;
    s.styles.fills.push_back(std::move(f));
    if (l) s.styles.lines.push_back(*l);
    s.fill1(1);
    if (l) s.line(1);
    return s.ellipse(0, 0, px(r), px(r));
}

// A text object in `font`, its origin at the left end of the baseline.
Tag textTag(uint16_t id, int version, const FontDef& font, std::string_view text, double heightPx, Color c) {
    auto height = static_cast<uint16_t>(px(heightPx));
    TextRecord rec;
    rec.fontId = font.id;
    rec.height = height;
    rec.color = c;
    rec.x = 0;
    rec.y = 0;
    rec.glyphs = layoutText(font, text, height);
    int32_t width = textWidth(rec.glyphs);
    TextDef t;
    t.id = id;
    t.version = version;
    t.bounds = Rect{0, width, -height * 7 / 9, height * 2 / 9};
    t.records.push_back(rec);
    return defineText(t);
}

// Left edge that centres text of this height on a stage `stage` pixels wide
// (the last glyph's empty column does not count).
double centredLeft(const FontDef& font, std::string_view text, double heightPx, double stage) {
    double width = textWidth(layoutText(font, text, static_cast<uint16_t>(px(heightPx)))) / 20.0;
    return (stage - (width - heightPx / 9.0)) / 2;
}

Place moveOrPlace(int frame, uint16_t depth, uint16_t character) {
    Place p;
    p.depth = depth;
    if (frame == 0)
        p.character = character;
    else
        p.move = true;
    return p;
}

}  // namespace

Color backgroundTop() { return {10, 16, 48}; }
Color backgroundMiddle() { return {46, 28, 96}; }
Color backgroundBottom() { return {104, 30, 74}; }

Image patternImage() {
    Image img;
    img.width = img.height = 64;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            double v = std::sin(x / 5.0) + std::sin(y / 7.0) + std::sin((x + y) / 9.0);
            auto channel = [&](double phase) {
                return static_cast<uint8_t>(std::lround(127.5 + 127.5 * std::sin(v * 1.6 + phase)));
            };
            double d = std::hypot(x - 31.5, y - 31.5);
            double a = std::clamp((31.5 - d) / 3.0, 0.0, 1.0);  // soft rim
            img.pixels.push_back(Color{channel(0), channel(2.1), channel(4.2), static_cast<uint8_t>(std::lround(a * 255))});
        }
    }
    return img;
}

Bytes showMovie(const Bytes& musicMp3) {
    const char* title = "swfsaver";
    const char* subtitle = "a flash screen saver";
    FontDef font = blockyFont(kFontId, std::string(title) + subtitle);

    Movie m;
    m.version = 8;
    m.frameSize = Rect{0, px(kStageWidth), 0, px(kStageHeight)};
    m.frameRate = kFrameRate;
    m.compressed = true;
    auto& t = m.tags;
    t.push_back(setBackgroundColor(backgroundTop()));
    t.push_back(defineShape(kBackgroundId, verticalGradientRect(kStageWidth, kStageHeight,
                                                           stops({{0, backgroundTop()},
                                                                  {128, backgroundMiddle()},
                                                                  {255, backgroundBottom()}}))));
    Gradient glow = stops({{0, {255, 236, 170, 220}}, {110, {255, 150, 90, 120}}, {255, {255, 80, 130, 0}}});
    t.push_back(defineShape(kGlowId, disc(220, FillStyle::radial(gradientBox(px(-220), px(-220), px(220), px(220)), glow))));
    Gradient bubble = stops({{0, {255, 255, 255, 30}}, {200, {170, 220, 255, 90}}, {255, {255, 255, 255, 170}}});
    t.push_back(defineShape(kBubbleId, disc(18, FillStyle::radial(gradientBox(px(-18), px(-18), px(18), px(18)), bubble),
                                           LineStyle::solid(20, {255, 255, 255, 120}))));
    t.push_back(defineShape(kPinwheelId, pinwheel(110)));
    t.push_back(defineBitsLossless(kBitmapId, patternImage()));
    t.push_back(defineShape(kBitmapShapeId, filledRect(px(-32), px(-32), px(32), px(32),
                                                 FillStyle::bitmap(kBitmapId, Matrix::scale(20, 20, px(-32), px(-32))))));
    t.push_back(defineFont(font));
    t.push_back(textTag(kTitleId, 1, font, title, 96, {255, 246, 230}));
    t.push_back(textTag(kShadowId, 2, font, title, 96, {20, 0, 40, 150}));
    t.push_back(textTag(kSubtitleId, 1, font, subtitle, 24, {255, 220, 150}));
    t.push_back(frameLabel("start"));
    // The music loops for the whole show (started once: the frame comes
    // round again every loop); the chime rings half way through each loop.
    if (!musicMp3.empty()) {
        const auto frames = uint32_t(sampleMusic().size());
        t.push_back(defineSound(kMusicId, {2, sound_rate::k44, true, false}, frames, musicMp3, int16_t(kLameDelay)));
        SoundInfo loop;
        loop.noMultiple = true;
        loop.loops = 65535;
        t.push_back(startSound(kMusicId, loop));
    }
    auto chime = sampleChime();
    t.push_back(defineSound(kChimeId, {1, sound_rate::k22, true, false}, uint32_t(chime.size()), encodeAdpcm(chime, 1, 4)));

    const double titleX = centredLeft(font, title, 96, kStageWidth);
    const double subtitleX = centredLeft(font, subtitle, 24, kStageWidth);
    const int bubbles = 6;
    for (int f = 0; f < kShowFrames; ++f) {
        double u = double(f) / kShowFrames;  // 0..1 over the loop
        if (f == 0) {
            Place bg = moveOrPlace(f, 1, kBackgroundId);
            t.push_back(placeObject2(bg));
        }
        Place g = moveOrPlace(f, 2, kGlowId);
        double pulse = 1 + 0.12 * std::sin(2 * kPi * u * 2);
        g.matrix = Matrix::scale(pulse, pulse, px(320), px(210));
        g.cxform = CXForm::alpha(0.75 + 0.25 * std::sin(2 * kPi * u));
        t.push_back(placeObject2(g));
        for (int b = 0; b < bubbles; ++b) {
            double life = std::fmod(u * 2 + double(b) / bubbles, 1.0);
            Place p = moveOrPlace(f, static_cast<uint16_t>(3 + b), kBubbleId);
            double x = 60 + b * 100 + 24 * std::sin(2 * kPi * (life * 2 + b * 0.3));
            double scale = 0.6 + 0.15 * (b % 3) + life * 0.5;
            p.matrix = Matrix::scale(scale, scale, px(x), px(kStageHeight + 30 - life * 540));
            p.cxform = CXForm::alpha(std::sin(kPi * life));  // fades in and out as it rises
            t.push_back(placeObject2(p));
        }
        Place big = moveOrPlace(f, 10, kPinwheelId);
        big.matrix = Matrix::rotate(2 * kPi * u * 2, 1, 1, px(530), px(120));
        t.push_back(placeObject2(big));
        Place small = moveOrPlace(f, 11, kPinwheelId);
        small.matrix = Matrix::rotate(-2 * kPi * u * 3, 0.55, 0.55, px(100), px(390));
        small.cxform = CXForm::alpha(0.8);
        t.push_back(placeObject2(small));
        Place bmp = moveOrPlace(f, 12, kBitmapShapeId);
        bmp.matrix = Matrix::rotate(std::sin(2 * kPi * u) * 0.5, 1.25, 1.25, px(320 + 250 * std::sin(2 * kPi * u)),
                                    px(380 + 50 * std::sin(4 * kPi * u)));
        t.push_back(placeObject2(bmp));
        double bob = 6 * std::sin(2 * kPi * u * 2);
        Place shadow = moveOrPlace(f, 13, kShadowId);
        shadow.matrix = Matrix::translate(px(titleX + 5), px(250 + bob + 5));
        t.push_back(placeObject2(shadow));
        Place text = moveOrPlace(f, 14, kTitleId);
        text.matrix = Matrix::translate(px(titleX), px(250 + bob));
        text.cxform = CXForm::alpha(0.7 + 0.3 * std::cos(2 * kPi * u));
        t.push_back(placeObject2(text));
        Place sub = moveOrPlace(f, 15, kSubtitleId);
        if (f == 0) sub.matrix = Matrix::translate(px(subtitleX), px(296));
        // Fades in over the first second and out over the last.
        double a = std::min(1.0, std::min(f / 30.0, (kShowFrames - 1 - f) / 30.0));
        sub.cxform = CXForm::alpha(a);
        t.push_back(placeObject2(sub));
        if (f == kShowFrames / 2) t.push_back(startSound(kChimeId));
        t.push_back(showFrame());
    }
    return encodeMovie(m);
}

Bytes settingsBoxMovie() {
    const int w = 320, h = 240, frames = 45;
    const char* title = "Settings";
    FontDef font = blockyFont(1, title);
    Movie m;
    m.version = 8;
    m.frameSize = Rect{0, px(w), 0, px(h)};
    m.frameRate = kFrameRate;
    auto& t = m.tags;
    t.push_back(setBackgroundColor({24, 32, 64}));
    t.push_back(defineShape(2, verticalGradientRect(w, h, stops({{0, {24, 32, 64}}, {255, {70, 40, 110}}}))));
    t.push_back(defineShape(3, pinwheel(60)));
    t.push_back(defineFont(font));
    t.push_back(textTag(4, 1, font, title, 40, {255, 240, 210}));
    const double titleX = centredLeft(font, title, 40, w);
    for (int f = 0; f < frames; ++f) {
        double u = double(f) / (frames - 1);
        if (f == 0) t.push_back(placeObject2(moveOrPlace(f, 1, 2)));
        Place wheel = moveOrPlace(f, 2, 3);
        wheel.matrix = Matrix::rotate(kPi * 1.5 * u, 0.4 + 0.6 * u, 0.4 + 0.6 * u, px(w / 2), px(150));
        wheel.cxform = CXForm::alpha(0.3 + 0.7 * u);
        t.push_back(placeObject2(wheel));
        Place text = moveOrPlace(f, 3, 4);
        double ease = 1 - (1 - u) * (1 - u);  // slides in, slowing down
        text.matrix = Matrix::translate(px(titleX - 120 * (1 - ease)), px(64));
        text.cxform = CXForm::alpha(ease);
        t.push_back(placeObject2(text));
        if (f == frames - 1) t.push_back(doAction(Actions().op("Stop")));
        t.push_back(showFrame());
    }
    return encodeMovie(m);
}

}  // namespace mkshow
