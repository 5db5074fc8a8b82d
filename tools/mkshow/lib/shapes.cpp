// Shapes: styles, shape records, DefineShape 1-4 and DefineMorphShape 1/2.
#include "swfwriter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>

namespace swfwriter {

// ---- styles ------------------------------------------------------------------

FillStyle FillStyle::solid(Color c) {
    FillStyle f;
    f.type = fill::Solid;
    f.color = c;
    return f;
}

static FillStyle gradientFill(uint8_t type, const Matrix& m, Gradient g) {
    FillStyle f;
    f.type = type;
    f.matrix = m;
    f.gradient = std::move(g);
    return f;
}

FillStyle FillStyle::linear(const Matrix& m, Gradient g) { return gradientFill(fill::LinearGradient, m, std::move(g)); }
FillStyle FillStyle::radial(const Matrix& m, Gradient g) { return gradientFill(fill::RadialGradient, m, std::move(g)); }
FillStyle FillStyle::focal(const Matrix& m, Gradient g) { return gradientFill(fill::FocalGradient, m, std::move(g)); }

FillStyle FillStyle::bitmap(uint16_t id, const Matrix& m, uint8_t type) {
    if (type < fill::RepeatingBitmap || type > fill::NonSmoothedClippedBitmap)
        throw std::invalid_argument("not a bitmap fill type");
    FillStyle f;
    f.type = type;
    f.bitmapId = id;
    f.matrix = m;
    return f;
}

LineStyle LineStyle::solid(uint16_t width, Color c) {
    LineStyle l;
    l.width = width;
    l.color = c;
    return l;
}

Matrix gradientBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, double radians) {
    // The gradient square spans -16384..16384 twips.
    double sx = (x1 - x0) / 32768.0, sy = (y1 - y0) / 32768.0;
    return Matrix::rotate(radians, sx, sy, (x0 + x1) / 2, (y0 + y1) / 2);
}

static bool isGradient(uint8_t type) {
    return type == fill::LinearGradient || type == fill::RadialGradient || type == fill::FocalGradient;
}
static bool isBitmap(uint8_t type) {
    return type >= fill::RepeatingBitmap && type <= fill::NonSmoothedClippedBitmap;
}

static void writeColor(BitWriter& w, const Color& c, bool alpha) {
    if (alpha)
        writeRGBA(w, c);
    else
        writeRGB(w, c);
}

void writeGradient(BitWriter& w, const Gradient& g, int version, bool focal) {
    if (g.stops.empty() || g.stops.size() > 15) throw std::invalid_argument("gradient needs 1 to 15 stops");
    w.align();
    w.ub(static_cast<uint32_t>(g.spread), 2);
    w.ub(static_cast<uint32_t>(g.interpolation), 2);
    w.ub(static_cast<uint32_t>(g.stops.size()), 4);
    for (const GradientStop& s : g.stops) {
        w.u8(s.ratio);
        writeColor(w, s.color, version >= 3);
    }
    if (focal) w.fixed8(g.focalPoint);
}

void writeFillStyle(BitWriter& w, const FillStyle& f, int version) {
    w.u8(f.type);
    if (f.type == fill::Solid) {
        writeColor(w, f.color, version >= 3);
    } else if (isGradient(f.type)) {
        writeMatrix(w, f.matrix);
        writeGradient(w, f.gradient, version, f.type == fill::FocalGradient);
    } else if (isBitmap(f.type)) {
        w.u16(f.bitmapId);
        writeMatrix(w, f.matrix);
    } else {
        throw std::invalid_argument("unknown fill style type");
    }
}

static void writeLineFlags(BitWriter& w, uint8_t startCap, uint8_t joinStyle, bool hasFill, bool noHScale,
                           bool noVScale, bool pixelHinting, bool noClose, uint8_t endCap, double miterLimit) {
    w.ub(startCap, 2);
    w.ub(joinStyle, 2);
    w.flag(hasFill);
    w.flag(noHScale);
    w.flag(noVScale);
    w.flag(pixelHinting);
    w.ub(0, 5);
    w.flag(noClose);
    w.ub(endCap, 2);
    if (joinStyle == join::Miter) w.fixed8(miterLimit);
}

void writeLineStyle(BitWriter& w, const LineStyle& l, int version) {
    w.u16(l.width);
    if (version < 4) {
        writeColor(w, l.color, version >= 3);
        return;
    }
    writeLineFlags(w, l.startCap, l.joinStyle, l.fill.has_value(), l.noHScale, l.noVScale, l.pixelHinting,
                   l.noClose, l.endCap, l.miterLimit);
    if (l.fill)
        writeFillStyle(w, *l.fill, version);
    else
        writeRGBA(w, l.color);
}

// Style array counts: UI8, or 0xFF then UI16 from DefineShape2 on.
static void writeStyleCount(BitWriter& w, size_t n, int version) {
    if (n < 0xFF) {
        w.u8(static_cast<uint8_t>(n));
    } else if (version >= 2 && n <= 0xFFFF) {
        w.u8(0xFF);
        w.u16(static_cast<uint16_t>(n));
    } else {
        throw std::invalid_argument("too many styles");
    }
}

// Writes both arrays and their index widths; returns the widths.
static std::pair<int, int> writeStyleTables(BitWriter& w, const StyleTables& t, int version) {
    writeStyleCount(w, t.fills.size(), version);
    for (const FillStyle& f : t.fills) writeFillStyle(w, f, version);
    writeStyleCount(w, t.lines.size(), version);
    for (const LineStyle& l : t.lines) writeLineStyle(w, l, version);
    int fillBits = ubBits(static_cast<uint32_t>(t.fills.size()));
    int lineBits = ubBits(static_cast<uint32_t>(t.lines.size()));
    if (fillBits > 15 || lineBits > 15) throw std::invalid_argument("too many styles");
    w.ub(static_cast<uint32_t>(fillBits), 4);
    w.ub(static_cast<uint32_t>(lineBits), 4);
    return {fillBits, lineBits};
}

// ---- records -------------------------------------------------------------------

static void writeEdgeBits(BitWriter& w, int n) {
    n = std::max(n, 2);
    if (n > 17) throw std::invalid_argument("edge delta too large");
    w.ub(static_cast<uint32_t>(n - 2), 4);
}

static void writeRecords(BitWriter& w, const std::vector<ShapeRecord>& records, int version, int fillBits,
                         int lineBits) {
    for (const ShapeRecord& r : records) {
        if (const auto* sc = std::get_if<StyleChange>(&r)) {
            bool any = sc->moveTo || sc->fill0 || sc->fill1 || sc->line || sc->newStyles;
            if (!any) continue;  // all flags clear would read as the end record
            if (sc->newStyles && version < 2) throw std::invalid_argument("new styles need DefineShape2");
            w.ub(0, 1);
            w.flag(sc->newStyles.has_value());
            w.flag(sc->line.has_value());
            w.flag(sc->fill1.has_value());
            w.flag(sc->fill0.has_value());
            w.flag(sc->moveTo.has_value());
            if (sc->moveTo) {
                int n = std::max(sbBits(sc->moveTo->x), sbBits(sc->moveTo->y));
                w.ub(static_cast<uint32_t>(n), 5);
                w.sb(sc->moveTo->x, n);
                w.sb(sc->moveTo->y, n);
            }
            if (sc->fill0) w.ub(*sc->fill0, fillBits);
            if (sc->fill1) w.ub(*sc->fill1, fillBits);
            if (sc->line) w.ub(*sc->line, lineBits);
            if (sc->newStyles) std::tie(fillBits, lineBits) = writeStyleTables(w, *sc->newStyles, version);
        } else if (const auto* se = std::get_if<StraightEdge>(&r)) {
            w.ub(1, 1);
            w.ub(1, 1);
            int n = std::max({sbBits(se->dx), sbBits(se->dy), 2});
            writeEdgeBits(w, n);
            if (se->dx != 0 && se->dy != 0) {
                w.flag(true);
                w.sb(se->dx, n);
                w.sb(se->dy, n);
            } else {
                w.flag(false);
                bool vertical = se->dx == 0;
                w.flag(vertical);
                w.sb(vertical ? se->dy : se->dx, n);
            }
        } else {
            const auto& ce = std::get<CurvedEdge>(r);
            w.ub(1, 1);
            w.ub(0, 1);
            int n = std::max({sbBits(ce.controlDx), sbBits(ce.controlDy), sbBits(ce.anchorDx),
                              sbBits(ce.anchorDy), 2});
            writeEdgeBits(w, n);
            w.sb(ce.controlDx, n);
            w.sb(ce.controlDy, n);
            w.sb(ce.anchorDx, n);
            w.sb(ce.anchorDy, n);
        }
    }
    w.ub(0, 6);  // end record
    w.align();
}

void writeShapeWithStyle(BitWriter& w, const Shape& s, int version) {
    auto [fillBits, lineBits] = writeStyleTables(w, s.styles, version);
    writeRecords(w, s.records, version, fillBits, lineBits);
}

void writeShape(BitWriter& w, const Shape& s, int version, int fillBits, int lineBits) {
    w.align();
    w.ub(static_cast<uint32_t>(fillBits), 4);
    w.ub(static_cast<uint32_t>(lineBits), 4);
    writeRecords(w, s.records, version, fillBits, lineBits);
}

// ---- drawing helpers ----------------------------------------------------------------

// A record that takes new style settings. A record with new style tables
// takes none: its index fields would be written at the old widths.
static StyleChange& pendingChange(Shape& s) {
    auto* last = s.records.empty() ? nullptr : std::get_if<StyleChange>(&s.records.back());
    if (!last || last->newStyles) {
        s.records.emplace_back(StyleChange{});
        last = &std::get<StyleChange>(s.records.back());
    }
    return *last;
}

Shape& Shape::moveTo(int32_t x, int32_t y) {
    pendingChange(*this).moveTo = Point{x, y};
    pen = {x, y};
    return *this;
}

Shape& Shape::lineTo(int32_t x, int32_t y) {
    records.emplace_back(StraightEdge{x - pen.x, y - pen.y});
    pen = {x, y};
    return *this;
}

Shape& Shape::curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    records.emplace_back(CurvedEdge{cx - pen.x, cy - pen.y, x - cx, y - cy});
    pen = {x, y};
    return *this;
}

Shape& Shape::fill0(uint32_t index) {
    pendingChange(*this).fill0 = index;
    return *this;
}

Shape& Shape::fill1(uint32_t index) {
    pendingChange(*this).fill1 = index;
    return *this;
}

Shape& Shape::line(uint32_t index) {
    pendingChange(*this).line = index;
    return *this;
}

Shape& Shape::newStyles(StyleTables tables) {
    StyleChange sc;
    sc.newStyles = std::move(tables);
    records.emplace_back(std::move(sc));
    return *this;
}

Shape& Shape::rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    moveTo(x0, y0);
    lineTo(x1, y0);
    lineTo(x1, y1);
    lineTo(x0, y1);
    return lineTo(x0, y0);
}

Shape& Shape::ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
    // Eight quadratic arcs; the control point sits at r / cos(22.5 deg).
    const double pi = 3.14159265358979323846;
    const double k = 1.0 / std::cos(pi / 8);
    auto at = [&](double angle, double scale) {
        return Point{cx + static_cast<int32_t>(std::lround(rx * scale * std::cos(angle))),
                     cy + static_cast<int32_t>(std::lround(ry * scale * std::sin(angle)))};
    };
    Point p = at(0, 1);
    moveTo(p.x, p.y);
    for (int i = 0; i < 8; ++i) {
        Point c = at((i + 0.5) * pi / 4, k);
        Point a = i == 7 ? at(0, 1) : at((i + 1) * pi / 4, 1);
        curveTo(c.x, c.y, a.x, a.y);
    }
    return *this;
}

Shape& Shape::polygon(const std::vector<Point>& points) {
    if (points.empty()) return *this;
    moveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) lineTo(points[i].x, points[i].y);
    return lineTo(points[0].x, points[0].y);
}

Shape filledRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, FillStyle f, std::optional<LineStyle> l) {
    Shape s;
    s.styles.fills.push_back(std::move(f));
    if (l) s.styles.lines.push_back(*l);
    s.fill1(1);
    if (l) s.line(1);
    return s.rect(x0, y0, x1, y1);
}

// ---- bounds ---------------------------------------------------------------------------

Rect edgeBounds(const Shape& s) {
    int64_t x0 = std::numeric_limits<int64_t>::max(), y0 = x0, x1 = std::numeric_limits<int64_t>::min(), y1 = x1;
    int64_t px = 0, py = 0;
    auto take = [&](int64_t x, int64_t y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    };
    for (const ShapeRecord& r : s.records) {
        if (const auto* sc = std::get_if<StyleChange>(&r)) {
            if (sc->moveTo) {
                px = sc->moveTo->x;
                py = sc->moveTo->y;
                take(px, py);
            }
        } else if (const auto* se = std::get_if<StraightEdge>(&r)) {
            take(px, py);
            px += se->dx;
            py += se->dy;
            take(px, py);
        } else {
            const auto& ce = std::get<CurvedEdge>(r);
            take(px, py);
            px += ce.controlDx;
            py += ce.controlDy;
            take(px, py);
            px += ce.anchorDx;
            py += ce.anchorDy;
            take(px, py);
        }
    }
    if (x0 > x1) return Rect{};
    return Rect{static_cast<int32_t>(x0), static_cast<int32_t>(x1), static_cast<int32_t>(y0),
                static_cast<int32_t>(y1)};
}

static Rect grow(Rect r, int32_t by) {
    return Rect{r.xMin - by, r.xMax + by, r.yMin - by, r.yMax + by};
}

Rect shapeBounds(const Shape& s) {
    uint16_t widest = 0;
    for (const LineStyle& l : s.styles.lines) widest = std::max(widest, l.width);
    for (const ShapeRecord& r : s.records)
        if (const auto* sc = std::get_if<StyleChange>(&r); sc && sc->newStyles)
            for (const LineStyle& l : sc->newStyles->lines) widest = std::max(widest, l.width);
    return grow(edgeBounds(s), (widest + 1) / 2);
}

// ---- DefineShape ----------------------------------------------------------------------

Tag defineShape(const ShapeDef& d) {
    static const uint16_t codes[] = {tag::DefineShape, tag::DefineShape2, tag::DefineShape3, tag::DefineShape4};
    if (d.version < 1 || d.version > 4) throw std::invalid_argument("DefineShape version 1 to 4");
    BitWriter w;
    w.u16(d.id);
    writeRect(w, d.bounds ? *d.bounds : shapeBounds(d.shape));
    if (d.version == 4) {
        writeRect(w, d.edgeBounds ? *d.edgeBounds : edgeBounds(d.shape));
        w.ub(0, 5);
        w.flag(d.usesFillWindingRule);
        w.flag(d.usesNonScalingStrokes);
        w.flag(d.usesScalingStrokes);
    }
    writeShapeWithStyle(w, d.shape, d.version);
    return Tag{codes[d.version - 1], w.take()};
}

Tag defineShape(uint16_t id, Shape shape, int version) {
    ShapeDef d;
    d.id = id;
    d.version = version;
    d.shape = std::move(shape);
    return defineShape(d);
}

// ---- DefineMorphShape ----------------------------------------------------------------

static void writeMorphFill(BitWriter& w, const MorphFillStyle& f, int version) {
    w.u8(f.type);
    if (f.type == fill::Solid) {
        writeRGBA(w, f.startColor);
        writeRGBA(w, f.endColor);
    } else if (f.type == fill::LinearGradient || f.type == fill::RadialGradient) {
        writeMatrix(w, f.startMatrix);
        writeMatrix(w, f.endMatrix);
        if (f.stops.empty() || f.stops.size() > 15) throw std::invalid_argument("gradient needs 1 to 15 stops");
        // Spread and interpolation share the count byte as in GRADIENT; left
        // at their defaults the byte is the plain count.
        uint8_t count = static_cast<uint8_t>(f.stops.size());
        if (version >= 2)
            count |= static_cast<uint8_t>(static_cast<uint8_t>(f.spread) << 6 |
                                          static_cast<uint8_t>(f.interpolation) << 4);
        w.u8(count);
        for (const MorphGradientStop& s : f.stops) {
            w.u8(s.startRatio);
            writeRGBA(w, s.startColor);
            w.u8(s.endRatio);
            writeRGBA(w, s.endColor);
        }
    } else if (isBitmap(f.type)) {
        w.u16(f.bitmapId);
        writeMatrix(w, f.startMatrix);
        writeMatrix(w, f.endMatrix);
    } else {
        throw std::invalid_argument("fill type not supported in morph shapes");
    }
}

static void writeMorphLine(BitWriter& w, const MorphLineStyle& l, int version) {
    w.u16(l.startWidth);
    w.u16(l.endWidth);
    if (version >= 2) {
        writeLineFlags(w, l.startCap, l.joinStyle, l.fill.has_value(), l.noHScale, l.noVScale, l.pixelHinting,
                       l.noClose, l.endCap, l.miterLimit);
        if (l.fill) {
            writeMorphFill(w, *l.fill, version);
            return;
        }
    }
    writeRGBA(w, l.startColor);
    writeRGBA(w, l.endColor);
}

// The end outline carries moves only: its style fields have no bits.
static Shape movesOnly(const Shape& s) {
    Shape out;
    for (const ShapeRecord& r : s.records) {
        if (const auto* sc = std::get_if<StyleChange>(&r)) {
            if (sc->moveTo) out.records.emplace_back(StyleChange{sc->moveTo, {}, {}, {}, {}});
        } else {
            out.records.push_back(r);
        }
    }
    return out;
}

Tag defineMorphShape(const MorphShapeDef& d) {
    if (d.version < 1 || d.version > 2) throw std::invalid_argument("DefineMorphShape version 1 or 2");
    uint16_t startWidest = 0, endWidest = 0;
    for (const MorphLineStyle& l : d.lines) {
        startWidest = std::max(startWidest, l.startWidth);
        endWidest = std::max(endWidest, l.endWidth);
    }
    BitWriter w;
    w.u16(d.id);
    writeRect(w, d.startBounds ? *d.startBounds : grow(edgeBounds(d.start), (startWidest + 1) / 2));
    writeRect(w, d.endBounds ? *d.endBounds : grow(edgeBounds(d.end), (endWidest + 1) / 2));
    if (d.version == 2) {
        writeRect(w, d.startEdgeBounds ? *d.startEdgeBounds : edgeBounds(d.start));
        writeRect(w, d.endEdgeBounds ? *d.endEdgeBounds : edgeBounds(d.end));
        w.ub(0, 6);
        w.flag(d.usesNonScalingStrokes);
        w.flag(d.usesScalingStrokes);
    }
    BitWriter rest;
    writeStyleCount(rest, d.fills.size(), 2);
    for (const MorphFillStyle& f : d.fills) writeMorphFill(rest, f, d.version);
    writeStyleCount(rest, d.lines.size(), 2);
    for (const MorphLineStyle& l : d.lines) writeMorphLine(rest, l, d.version);
    int fillBits = ubBits(static_cast<uint32_t>(d.fills.size()));
    int lineBits = ubBits(static_cast<uint32_t>(d.lines.size()));
    if (fillBits > 15 || lineBits > 15) throw std::invalid_argument("too many styles");
    writeShape(rest, d.start, 2, fillBits, lineBits);
    // Offset counts from the end of the Offset field to EndEdges.
    w.u32(static_cast<uint32_t>(rest.size()));
    w.bytes(rest.take());
    writeShape(w, movesOnly(d.end), 2, 0, 0);
    return Tag{d.version == 2 ? tag::DefineMorphShape2 : tag::DefineMorphShape, w.take()};
}

}  // namespace swfwriter
