/*
 * Pins down the bits the shape writer produces, mostly by comparing its output with byte strings
 * worked out by hand. Shapes are built through the chained Shape calls or the style structs,
 * encoded by a write function or a define function, and compared as hex text. Tests of whole tags
 * instead walk the body with rectSize, since the length of a RECT depends on its values. Further
 * tests check the computed bounds, the records a chain of calls leaves behind, and the input that
 * has to be refused with invalid_argument.
 */
#include "swf_bytes.h"

#include <gtest/gtest.h>

namespace {

using namespace swfwriter;
using swftest::hex;
using swftest::written;

// No alpha is given, and in RGBA output it shows up as FF, as in the morph fill bytes below.
const Color kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// The version decides between RGB and RGBA and whether long style counts and new style tables are
// allowed, so one shape can encode differently or throw.
std::string shapeWithStyle(const Shape& s, int version) {
    return hex(written([&](BitWriter& w) { writeShapeWithStyle(w, s, version); }));
}

TEST(ShapeRecords, TriangleMatchesHandAssembledBits) {
    Shape s;
    s.styles.fills.push_back(FillStyle::solid(kRed));
    // Positions are absolute but edges are stored as differences: (20, 0), (-20, 20) and (0, -20).
    // The value 20 needs 6 signed bits, written as 6 - 2 = 0100.
    s.fill1(1).moveTo(20, 20).lineTo(40, 20).lineTo(20, 40).lineTo(20, 20);
    // Fills: 1, solid, RGB. Lines: 0. Index widths 1 and 0.
    // Style change 000101, move 00110 010100 010100, fill1 1;
    // horizontal 11 0100 0 0 010100; general 11 0100 1 101100 010100;
    // vertical 11 0100 0 1 101100; end 000000, padding.
    EXPECT_EQ(shapeWithStyle(s, 1), "01 00 FF 00 00 00 10 14 CA 29 D0 53 4D 8A 68 D8 00");
}

TEST(ShapeRecords, CurvedEdgeUsesOneWidthForAllFourDeltas) {
    Shape s;
    // From pen (0, 0) the control delta is (10, 0) and the anchor delta (0, 10). Because 10 needs
    // 5 signed bits, all four deltas take 5 and the width field holds 5 - 2 = 3.
    s.curveTo(10, 0, 10, 10);
    // 10 0011 then 10 0 0 10 in 5 bits, end record.
    EXPECT_EQ(hex(written([&](BitWriter& w) { writeShape(w, s, 1, 0, 0); })), "00 8D 40 02 80");
}

TEST(ShapeRecords, NewStylesChangeTheIndexWidthsThatFollow) {
    Shape s;
    s.styles.fills.push_back(FillStyle::solid(kRed));
    StyleTables more;
    more.fills = {FillStyle::solid(kGreen), FillStyle::solid(kBlue), FillStyle::solid(kWhite)};
    // Three fills need 2-bit indexes, while the first table had 1-bit ones. Fill 3 can be written
    // as 11 only because the new widths take effect before it.
    s.newStyles(more).fill1(3);
    // 010000 then the tables byte-aligned, widths 2 and 0; then 000100 11.
    EXPECT_EQ(shapeWithStyle(s, 2),
              "01 00 FF 00 00 00 10 40 03 00 00 FF 00 00 00 00 FF 00 FF FF FF 00 20 13 00");
    // The version 1 shape tag cannot carry a new style table in the middle of a shape.
    EXPECT_THROW(shapeWithStyle(s, 1), std::invalid_argument);
}

// The width field has 4 bits and stores the width minus 2, so an edge delta has at most 17 signed
// bits. That ends at 65535, and 65536 would need 18.
TEST(ShapeRecords, EdgesBeyondSeventeenBitsAreRefused) {
    Shape ok, tooFar;
    ok.lineTo(65535, 0);
    tooFar.lineTo(65536, 0);
    EXPECT_NO_THROW(shapeWithStyle(ok, 1));
    EXPECT_THROW(shapeWithStyle(tooFar, 1), std::invalid_argument);
}

TEST(ShapeRecords, IndexOutsideTheTableWidthIsRefused) {
    Shape s;
    s.styles.fills.push_back(FillStyle::solid(kRed));
    // A single fill gives 1-bit indexes, which can hold 0 or 1, so index 2 does not fit.
    s.fill1(2).lineTo(20, 0);
    EXPECT_THROW(shapeWithStyle(s, 1), std::invalid_argument);
}

TEST(FillStyles, EachKindAsTheFormatLaysItOut) {
    Gradient g;
    g.spread = Spread::Reflect;
    g.interpolation = Interpolation::Linear;
    g.stops = {{0, {1, 2, 3, 4}}, {255, {5, 6, 7, 8}}};
    Gradient focalGradient = g;
    // In 8.8 fixed point -0.5 is -128, or FF80, and the low byte goes first.
    focalGradient.focalPoint = -0.5;
    struct Case {
        const char* what;
        FillStyle fill;
        int version;
        const char* expected;
    } cases[] = {
        {"solid RGB", FillStyle::solid({1, 2, 3, 4}), 2, "00 01 02 03"},
        {"solid RGBA", FillStyle::solid({1, 2, 3, 4}), 3, "00 01 02 03 04"},
        // Matrix: identity (00); 01 01 0010: reflect, linear RGB, two stops.
        {"linear", FillStyle::linear(Matrix{}, g), 3, "10 00 52 00 01 02 03 04 FF 05 06 07 08"},
        {"linear RGB", FillStyle::linear(Matrix{}, g), 1, "10 00 52 00 01 02 03 FF 05 06 07"},
        {"radial", FillStyle::radial(Matrix{}, g), 3, "12 00 52 00 01 02 03 04 FF 05 06 07 08"},
        // Focal point FIXED8 -0.5 = 0xFF80.
        {"focal", FillStyle::focal(Matrix{}, focalGradient), 4,
         "13 00 52 00 01 02 03 04 FF 05 06 07 08 80 FF"},
        {"clipped bitmap", FillStyle::bitmap(0x0102, Matrix{}), 3, "41 02 01 00"},
        {"repeating bitmap", FillStyle::bitmap(7, Matrix{}, fill::RepeatingBitmap), 3, "40 07 00 00"},
    };
    // Several rows share a fill and differ in version, which shows that alpha is dropped below
    // version 3, both in solid colours and in gradient stops.
    for (const Case& c : cases)
        EXPECT_EQ(hex(written([&](BitWriter& w) { writeFillStyle(w, c.fill, c.version); })), c.expected) << c.what;

    // A gradient needs at least one stop, and the 4-bit count in its flags byte cannot hold 16.
    Gradient none;
    EXPECT_THROW(written([&](BitWriter& w) { writeGradient(w, none, 3, false); }), std::invalid_argument);
    Gradient sixteen;
    sixteen.stops.resize(16);
    EXPECT_THROW(written([&](BitWriter& w) { writeGradient(w, sixteen, 4, false); }), std::invalid_argument);
}

TEST(LineStyles, PlainBeforeDefineShape4AndLineStyle2In4) {
    // Every field beyond width and colour is set so that the version 1 and 3 results prove they
    // are left out there. Width 40 is 0x28, stored as 28 00.
    LineStyle l;
    l.width = 40;
    l.color = {1, 2, 3, 4};
    l.startCap = cap::Square;
    l.endCap = cap::None;
    l.joinStyle = join::Miter;
    l.noHScale = true;
    l.pixelHinting = true;
    l.noClose = true;
    l.miterLimit = 3;
    auto line = [](const LineStyle& s, int v) {
        return hex(written([&](BitWriter& w) { writeLineStyle(w, s, v); }));
    };
    EXPECT_EQ(line(l, 1), "28 00 01 02 03");
    EXPECT_EQ(line(l, 3), "28 00 01 02 03 04");
    // 10 10 0 1 0 1 | 00000 1 01, miter limit 8.8, RGBA.
    EXPECT_EQ(line(l, 4), "28 00 A5 05 00 03 01 02 03 04");
    // The miter limit and the colour keep their earlier values, yet neither may reach the output:
    // a round join has no limit, and the fill takes the place of the colour.
    l.joinStyle = join::Round;
    l.fill = FillStyle::solid({9, 9, 9, 9});
    // 10 00 1 1 0 1: HasFill set, no miter limit, a FILLSTYLE instead of the colour.
    EXPECT_EQ(line(l, 4), "28 00 8D 05 00 09 09 09 09");
}

TEST(StyleArrays, ExtendedCountFromDefineShape2) {
    Shape s;
    // 300 does not fit the one-byte count, so from version 2 on an FF marker is followed by
    // 0x012C, low byte first.
    s.styles.fills.assign(300, FillStyle::solid(kRed));
    std::string v2 = shapeWithStyle(s, 2);
    EXPECT_EQ(v2.substr(0, 8), "FF 2C 01");
    EXPECT_THROW(shapeWithStyle(s, 1), std::invalid_argument);
    // 254 is the largest count below the FF marker, so it is still written as a single byte.
    s.styles.fills.resize(254);
    EXPECT_EQ(shapeWithStyle(s, 1).substr(0, 2), "FE");
}

TEST(ShapeHelpers, OutlinesCloseAndBoundsCoverThem) {
    Shape e;
    // The centre is (100, 50) with radii 400 and 200, so the curve spans -300 to 500 across and
    // -150 to 250 down.
    e.ellipse(100, 50, 400, 200);
    int32_t x = 0, y = 0;
    int curves = 0;
    // Edges hold only differences, so their sum is zero exactly when the outline returns to its
    // starting point. Style changes are skipped because they draw nothing.
    for (const ShapeRecord& r : e.records)
        if (const auto* c = std::get_if<CurvedEdge>(&r)) {
            x += c->controlDx + c->anchorDx;
            y += c->controlDy + c->anchorDy;
            ++curves;
        }
    EXPECT_EQ(curves, 8);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    Rect eb = edgeBounds(e);
    // The limits are one-sided: the bounds have to cover the ellipse but may be larger.
    EXPECT_LE(eb.xMin, -300);
    EXPECT_GE(eb.xMax, 500);
    EXPECT_LE(eb.yMin, -150);
    EXPECT_GE(eb.yMax, 250);

    Shape r = filledRect(0, 0, 200, 100, FillStyle::solid(kRed), LineStyle::solid(40, kBlue));
    Rect rb = shapeBounds(r);
    EXPECT_EQ(rb.xMin, -20);
    EXPECT_EQ(rb.xMax, 220);
    EXPECT_EQ(rb.yMin, -20);
    EXPECT_EQ(rb.yMax, 120);
    // With no edges there are no points to measure, and the result has to be zero, not a leftover
    // starting value.
    EXPECT_EQ(edgeBounds(Shape{}).xMax, 0);
}

TEST(DefineShape, VersionsPickTagAndColourForm) {
    struct Case {
        int version;
        uint16_t code;
    } cases[] = {{1, tag::DefineShape}, {2, tag::DefineShape2}, {3, tag::DefineShape3}, {4, tag::DefineShape4}};
    for (const Case& c : cases) {
        Tag t = defineShape(5, filledRect(0, 0, 20, 20, FillStyle::solid({1, 2, 3, 4})), c.version);
        EXPECT_EQ(t.code, c.code);
        EXPECT_EQ(swftest::le16(t.body, 0), 5);
        size_t at = 2 + swftest::rectSize(t.body, 2);
        // Version 4 puts a second RECT, the edge bounds, and a flags byte ahead of the fill
        // styles.
        if (c.version == 4) {
            at += swftest::rectSize(t.body, at);
            EXPECT_EQ(t.body.at(at), 0x00);  // flags
            ++at;
        }
        // One fill, solid, then RGB or RGBA.
        EXPECT_EQ(t.body.at(at), 1);
        EXPECT_EQ(t.body.at(at + 1), fill::Solid);
        // Count, type and three colour bytes fill at to at + 4. The next byte is the alpha, 4,
        // from version 3 on. Before that it is the line style count, which is 0 for a rectangle
        // without an outline.
        EXPECT_EQ(t.body.at(at + 5), c.version >= 3 ? 4 : 0) << "version " << c.version;
    }
    EXPECT_THROW(defineShape(1, Shape{}, 5), std::invalid_argument);
}

TEST(DefineShape, Shape4FlagsAndEdgeBounds) {
    ShapeDef d;
    d.version = 4;
    d.shape = filledRect(0, 0, 40, 40, FillStyle::solid(kRed), LineStyle::solid(20, kBlue));
    d.usesFillWindingRule = true;
    d.usesScalingStrokes = true;
    Tag t = defineShape(d);
    // Shape bounds grow by half the line; edge bounds do not.
    EXPECT_EQ(hex(Bytes(t.body.begin() + 2, t.body.begin() + 7)),
              hex(written([](BitWriter& w) { writeRect(w, {-10, 50, -10, 50}); })));
    size_t at = 2 + swftest::rectSize(t.body, 2);
    // The largest value, 40, needs 7 signed bits, so the RECT takes 5 + 4 * 7 = 33 bits, padded to
    // 5 bytes.
    EXPECT_EQ(hex(Bytes(t.body.begin() + at, t.body.begin() + at + 5)),
              hex(written([](BitWriter& w) { writeRect(w, {0, 40, 0, 40}); })));
    at += swftest::rectSize(t.body, at);
    EXPECT_EQ(t.body.at(at), 0x05);  // 00000 winding 1, non-scaling 0, scaling 1
}

TEST(MorphShape, OffsetPointsAtTheEndEdges) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        MorphShapeDef d;
        d.version = version;
        MorphFillStyle f;
        f.startColor = kRed;
        f.endColor = kBlue;
        d.fills.push_back(f);
        MorphLineStyle l;
        l.startWidth = 20;
        l.endWidth = 60;
        d.lines.push_back(l);
        d.start.fill1(1).line(1);
        d.start.rect(0, 0, 100, 100);
        d.end.fill1(1);  // dropped: the end outline has no style bits
        d.end.rect(0, 0, 200, 50);
        Tag t = defineMorphShape(d);
        EXPECT_EQ(t.code, version == 2 ? tag::DefineMorphShape2 : tag::DefineMorphShape);
        size_t at = 2;
        // Version 2 stores edge bounds for both outlines after the two shape bounds, giving four
        // RECTs where version 1 has two.
        for (int rects = version == 2 ? 4 : 2; rects > 0; --rects) at += swftest::rectSize(t.body, at);
        if (version == 2) ++at;  // stroke flags
        uint32_t offset = swftest::le32(t.body, at);
        // The offset counts from the byte after its own 4-byte field, hence the + 4.
        size_t endEdges = at + 4 + offset;
        // Must be fatal, because a wrong offset would make the next line read outside the body.
        ASSERT_LT(endEdges, t.body.size());
        EXPECT_EQ(t.body[endEdges], 0x00);  // NumFillBits 0, NumLineBits 0
        // Fill array: one solid fill with start and end RGBA.
        EXPECT_EQ(hex(Bytes(t.body.begin() + at + 4, t.body.begin() + at + 14)), "01 00 FF 00 00 FF 00 00 FF FF");
        // The end outline: move to 0,0 (000001 00000), then four edges;
        // the bytes from there must be what writeShape makes of it alone.
        Shape endOnly;
        // Built without style calls, so a match also shows that fill1(1) on the end outline left
        // no trace.
        endOnly.rect(0, 0, 200, 50);
        EXPECT_EQ(hex(Bytes(t.body.begin() + endEdges, t.body.end())),
                  hex(written([&](BitWriter& w) { writeShape(w, endOnly, 2, 0, 0); })));
    }
}

TEST(MorphShape, FocalFillsAreRefused) {
    MorphShapeDef d;
    MorphFillStyle f;
    // The version stays at its default and no colour or gradient is given, so the refusal cannot
    // depend on that data being filled in.
    f.type = fill::FocalGradient;
    d.fills.push_back(f);
    EXPECT_THROW(defineMorphShape(d), std::invalid_argument);
}

}  // namespace

namespace {

using namespace swfwriter;

TEST(ShapeBuilder, StyleSettingsFoldIntoOneRecordUntilTheNextEdge) {
    Shape s;
    // Calls between two edges merge into one record, so this chain leaves a style change, an edge,
    // a style change and a curve.
    s.fill1(1).line(1).moveTo(10, 10).moveTo(20, 30).lineTo(40, 30).fill0(2).moveTo(0, 0).curveTo(5, 5, 10, 0);
    // Must be fatal, because the records are indexed below. std::get also throws if a record is of
    // another kind.
    ASSERT_EQ(s.records.size(), 4u);
    const auto& first = std::get<StyleChange>(s.records[0]);
    EXPECT_EQ(first.fill1, 1u);
    EXPECT_EQ(first.line, 1u);
    EXPECT_EQ(first.moveTo->x, 20);  // the later move wins
    EXPECT_EQ(first.moveTo->y, 30);
    // Measured from the pen at (20, 30), the position of the second move, to (40, 30).
    const auto& edge = std::get<StraightEdge>(s.records[1]);
    EXPECT_EQ(edge.dx, 20);
    EXPECT_EQ(edge.dy, 0);
    EXPECT_EQ(std::get<StyleChange>(s.records[2]).fill0, 2u);
    // The pen was moved to (0, 0), so the control delta is (5, 5). The anchor delta counts from
    // the control point: (10 - 5, 0 - 5) = (5, -5).
    const auto& curve = std::get<CurvedEdge>(s.records[3]);
    EXPECT_EQ(curve.controlDx, 5);
    EXPECT_EQ(curve.anchorDx, 5);
    EXPECT_EQ(curve.anchorDy, -5);
    EXPECT_EQ(s.pen.x, 10);
}

TEST(ShapeBuilder, GradientBoxMapsTheGradientSquareOntoTheBox) {
    // The gradient square is 32768 units wide and centred on the origin. A box of 32768 by 16384
    // therefore needs scales 1 and 0.5, and a shift to its centre at (16384, 8192).
    Matrix m = gradientBox(0, 0, 32768, 16384);
    EXPECT_DOUBLE_EQ(m.a, 1.0);
    EXPECT_DOUBLE_EQ(m.d, 0.5);
    EXPECT_EQ(m.tx, 16384);
    EXPECT_EQ(m.ty, 8192);
    // A quarter turn sends the gradient's x axis down the screen.
    Matrix r = Matrix::rotate(3.14159265358979323846 / 2);
    // Pi has no exact double, so the cosine comes out as a tiny number instead of 0 and needs a
    // tolerance.
    EXPECT_NEAR(r.a, 0, 1e-12);
    EXPECT_NEAR(r.b, 1, 1e-12);
    EXPECT_NEAR(r.c, -1, 1e-12);
    // That tiny remainder has to vanish when the matrix is written in fixed point, giving the same
    // bytes as the exact quarter turn.
    EXPECT_EQ(hex(written([&](BitWriter& w) { writeMatrix(w, r); })),
              hex(written([&](BitWriter& w) { writeMatrix(w, Matrix{0, 1, -1, 0, 0, 0}); })));
}

}  // namespace
