/*
 * Builds short test movies as a list of tags: shapes are defined first, then 90 frames place and
 * move them, and the list is encoded to bytes. A name is first turned into a kind, and the kind
 * decides whether anything is drawn, whether it moves and how many bubbles there are. Frame 0 puts
 * each object on a depth of its own, and later frames address it by that depth alone, so depths
 * must stay the same throughout. Positions are computed from the frame number, without randomness,
 * so a kind yields the same animation each time.
 */
#include "bench_movies.h"

#include <cmath>

#include "sample_artwork.h"

namespace mkshow {

using namespace swfwriter;

namespace {

const double kPi = 3.14159265358979323846;
// Pixels to twips, 20 to the pixel, rounded to the nearest: 1.23 pixels is 24.6 and becomes 25.
constexpr int32_t px(double v) { return static_cast<int32_t>(std::lround(v * 20)); }
constexpr int kWidth = 800, kHeight = 600, kFrames = 90;

enum : uint16_t { kBackId = 1, kRibbonId, kBubbleId, kStarId, kBitmapId, kBitmapShapeId };

Gradient stops(std::initializer_list<GradientStop> s) {
    Gradient g;
    g.stops = s;
    return g;
}

Shape disc(double r, FillStyle f) {
    Shape s;
    s.styles.fills.push_back(std::move(f));
    // Style numbers count from 1, as 0 means no fill, so this selects the fill just added.
    s.fill1(1);
    return s.ellipse(0, 0, px(r), px(r));
}

// A five-pointed star around the origin, filled and stroked.
Shape star(double r) {
    Shape s;
    s.styles.fills.push_back(FillStyle::solid({255, 210, 90, 200}));
    LineStyle edge = LineStyle::solid(60, {120, 40, 10, 255});
    edge.joinStyle = join::Miter;
    s.styles.lines.push_back(edge);
    std::vector<Point> points;
    for (int i = 0; i < 10; ++i) {
        // Starts at the top, because y grows downwards, and steps 36 degrees; odd points lie at
        // 0.45 of the radius. For r = 34 the first point is (0, -680) twips and the inner ones are
        // 15.3 pixels out.
        const double a = -kPi / 2 + i * kPi / 5, radius = i % 2 ? r * 0.45 : r;
        points.push_back({px(radius * std::cos(a)), px(radius * std::sin(a))});
    }
    s.fill1(1).line(1);
    return s.polygon(points);
}

// A wavy band across the stage under a linear gradient.
Shape ribbon() {
    Shape s;
    s.styles.fills.push_back(FillStyle::linear(
        gradientBox(0, 0, px(kWidth), px(80)),
        stops({{0, {60, 200, 255, 160}}, {128, {255, 120, 200, 110}}, {255, {255, 240, 120, 160}}})));
    s.fill1(1).moveTo(0, px(380));
    // The upper edge runs left to right and the lower one returns right to left, clockwise on
    // screen, so the inside lies on the right where fill 1 applies. Lower points and controls sit
    // 70 pixels below the upper ones, which keeps the band evenly thick.
    for (int i = 0; i < 4; ++i)
        s.curveTo(px(i * 200 + 100), px(i % 2 ? 440 : 320), px(i * 200 + 200), px(380));
    s.lineTo(px(kWidth), px(450));
    for (int i = 3; i >= 0; --i) s.curveTo(px(i * 200 + 100), px(i % 2 ? 510 : 390), px(i * 200), px(450));
    s.lineTo(0, px(380));
    return s;
}

Place place(int frame, uint16_t depth, uint16_t character) {
    Place p;
    p.depth = depth;
    // Only frame 0 names the character. Later tags carry the move flag instead and change whatever
    // already stands on that depth.
    if (frame == 0) p.character = character;
    else p.move = true;
    return p;
}

}  // namespace

bool benchMovieNamed(const std::string& name, BenchMovie& kind) {
    if (name == "typical") kind = BenchMovie::Typical;
    else if (name == "still") kind = BenchMovie::Still;
    else if (name == "empty") kind = BenchMovie::Empty;
    else if (name == "crowd") kind = BenchMovie::Crowd;
    else return false;
    return true;
}

Bytes benchMovie(BenchMovie kind) {
    Movie m;
    m.version = 8;
    m.frameSize = Rect{0, px(kWidth), 0, px(kHeight)};
    m.frameRate = 30;
    m.compressed = true;
    auto& t = m.tags;
    t.push_back(setBackgroundColor({12, 20, 50}));
    if (kind == BenchMovie::Empty) {
        // The frames are still shown one by one, so this movie lasts as long as the others: 90
        // frames at 30 per second, 3 seconds.
        for (int f = 0; f < kFrames; ++f) t.push_back(showFrame());
        t.push_back(end());
        return encodeMovie(m);
    }
    t.push_back(defineShape(kBackId, filledRect(0, 0, px(kWidth), px(kHeight),
                                                FillStyle::radial(gradientBox(px(-200), px(-300), px(1000), px(900)),
                                                                  stops({{0, {70, 110, 190}},
                                                                         {140, {30, 40, 110}},
                                                                         {255, {10, 10, 40}}})))));
    t.push_back(defineShape(kRibbonId, ribbon()));
    t.push_back(defineShape(kBubbleId, disc(24, FillStyle::radial(gradientBox(px(-24), px(-24), px(24), px(24)),
                                                                 stops({{0, {255, 255, 255, 40}},
                                                                        {190, {150, 210, 255, 90}},
                                                                        {255, {255, 255, 255, 170}}})))));
    t.push_back(defineShape(kStarId, star(34)));
    t.push_back(defineBitsLossless(kBitmapId, patternImage()));
    // Shapes are measured in twips, so a scale of 20 shows each bitmap pixel as one stage pixel,
    // and the shift lays the bitmap's corner on the square's corner.
    t.push_back(defineShape(kBitmapShapeId, filledRect(px(-32), px(-32), px(32), px(32),
                                                       FillStyle::bitmap(kBitmapId, Matrix::scale(20, 20, px(-32), px(-32))))));
    const int bubbles = kind == BenchMovie::Crowd ? 640 : 40;
    const bool moving = kind != BenchMovie::Still;
    for (int f = 0; f < kFrames; ++f) {
        // Stops at 89/90 rather than 1. As u is multiplied by whole numbers in the motion below,
        // frame 0 follows the last frame without a jump.
        const double u = moving ? double(f) / kFrames : 0;  // 0..1 over the loop
        if (f == 0) {
            t.push_back(placeObject2(place(f, 1, kBackId)));
            Place r = place(f, 2, kRibbonId);
            r.matrix = Matrix::translate(0, 0);
            t.push_back(placeObject2(r));
        }
        if (f == 0 || moving) {
            for (int b = 0; b < bubbles; ++b) {
                const double phase = double(b) / bubbles, k = 1 + b % 3;
                // Even 640 bubbles end at depth 649, below the stars from 1000 and the bitmap at
                // 1100, so they neither collide with these nor cover them.
                Place p = place(f, uint16_t(10 + b), kBubbleId);
                const double x = 400 + 360 * std::sin(2 * kPi * (u + phase * 1.7)) * std::cos(2 * kPi * phase * 3);
                const double y = 300 + 260 * std::sin(2 * kPi * (u * k + phase * 2.3));
                // The crowd's bubbles are half size: scales run from 0.2 to 0.6 instead of 0.4 to
                // 1.2.
                const double scale = (bubbles > 40 ? 0.5 : 1.0) * (0.8 + 0.4 * std::sin(2 * kPi * (u * 2 + phase)));
                p.matrix = Matrix::scale(scale, scale, px(x), px(y));
                p.cxform = CXForm::alpha(0.55 + 0.45 * std::sin(2 * kPi * (phase + u)));
                t.push_back(placeObject2(p));
            }
            for (int s = 0; s < 8; ++s) {
                Place p = place(f, uint16_t(1000 + s), kStarId);
                // Odd stars turn one way along the top, even ones the other way along the bottom,
                // each a full turn per loop from a start an eighth of a turn further on.
                p.matrix = Matrix::rotate(2 * kPi * (u * (s % 2 ? 1 : -1) + s / 8.0), 1, 1, px(70 + s * 94),
                                          px(s % 2 ? 90 : 520));
                t.push_back(placeObject2(p));
            }
            Place bmp = place(f, 1100, kBitmapShapeId);
            bmp.matrix = Matrix::rotate(0.3 * std::sin(2 * kPi * u), 1.5, 1.5, px(400 + 200 * std::sin(2 * kPi * u)),
                                        px(200));
            t.push_back(placeObject2(bmp));
        }
        t.push_back(showFrame());
    }
    t.push_back(end());
    return encodeMovie(m);
}

}  // namespace mkshow
