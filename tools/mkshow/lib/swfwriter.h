// swfwriter: a small SWF writer. Data in, bytes out: every builder takes plain
// structs and returns the encoded bytes or a Tag; the caller picks the ids.
// Coordinates are in twips (1/20 pixel) unless a name says otherwise.
// Values that do not fit their field throw std::invalid_argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "swf/format/codes.h"

namespace swfwriter {

using Bytes = std::vector<uint8_t>;

// ---- bit and byte writer -----------------------------------------------------

// Smallest field widths that hold a value (0 needs 0 bits).
int ubBits(uint32_t value);
int sbBits(int32_t value);
int fbBits(double value);  // as 16.16 fixed point, signed

// Converts to 16.16 / 8.8 fixed point, rounding to nearest.
int32_t toFixed16(double value);
int16_t toFixed8(double value);

class BitWriter {
public:
    // Bit fields, most significant bit first. Byte-level writes align first.
    void ub(uint32_t value, int nbits);
    void sb(int32_t value, int nbits);
    void fb(double value, int nbits);  // 16.16 fixed point in an SB field
    void flag(bool value) { ub(value ? 1 : 0, 1); }
    void align();

    void u8(uint8_t v);
    void u16(uint16_t v);
    void s16(int16_t v);
    void u32(uint32_t v);
    void s32(int32_t v);
    void fixed8(double v);   // FIXED8, 8.8
    void fixed16(double v);  // FIXED, 16.16
    void f32(float v);
    void f64(double v);      // plain little-endian 64 bits
    void encodedU32(uint32_t v);
    void string(std::string_view s);  // bytes followed by a 0 byte
    void bytes(const Bytes& b);
    void bytes(const uint8_t* data, size_t size);

    // Bytes written so far, the partial last byte included.
    size_t size() const { return out_.size(); }
    // Aligns and hands the bytes over.
    const Bytes& data();
    Bytes take();

private:
    Bytes out_;
    int bitPos_ = 0;  // bits used in the last byte, 0 when aligned
};

// ---- basic records -------------------------------------------------------------

struct Rect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// x' = a*x + c*y + tx;  y' = b*x + d*y + ty  (a = ScaleX, b = RotateSkew0,
// c = RotateSkew1, d = ScaleY). Scale and rotate fields are written only
// when they differ from the identity.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1;
    int32_t tx = 0, ty = 0;

    static Matrix translate(int32_t tx, int32_t ty);
    static Matrix scale(double sx, double sy, int32_t tx = 0, int32_t ty = 0);
    // Scale, then rotate by radians, then translate. With y growing
    // downwards, positive angles turn clockwise on screen.
    static Matrix rotate(double radians, double sx = 1, double sy = 1, int32_t tx = 0, int32_t ty = 0);
};

// Multipliers are 8.8 fixed point (256 = 1.0); additions are plain integers.
// Multiply terms are written when any multiplier is not 256, add terms when
// any addition is not 0.
struct CXForm {
    int16_t rMul = 256, gMul = 256, bMul = 256, aMul = 256;
    int16_t rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;

    static CXForm alpha(double opacity);  // aMul = opacity * 256
};

void writeRect(BitWriter& w, const Rect& r);
void writeMatrix(BitWriter& w, const Matrix& m);
void writeCXForm(BitWriter& w, const CXForm& c);           // CXFORM, no alpha
void writeCXFormWithAlpha(BitWriter& w, const CXForm& c);  // CXFORMWITHALPHA
void writeRGB(BitWriter& w, const Color& c);
void writeRGBA(BitWriter& w, const Color& c);

// ---- tags and the file ----------------------------------------------------------

namespace tag = swf::format::tag;

struct Tag {
    uint16_t code = 0;
    Bytes body;
    bool longHeader = false;  // force the 6-byte header even for short bodies
};

// Short header (code << 6 | length) for bodies up to 62 bytes, long header
// (code << 6 | 0x3F, then UI32 length) from 63 on or when asked.
Bytes encodeTag(const Tag& t);
Bytes encodeTags(const std::vector<Tag>& tags);

struct Movie {
    uint8_t version = 8;
    Rect frameSize{0, 640 * 20, 0, 480 * 20};
    double frameRate = 30;                  // written as 8.8
    std::optional<uint16_t> frameCount;     // default: the ShowFrame tags counted
    std::vector<Tag> tags;                  // an End tag is added when missing
    bool compressed = false;                // CWS (zlib) instead of FWS
};

// The whole file. FileLength is the uncompressed length, header included.
Bytes encodeMovie(const Movie& m);
// The file around an already encoded body (frame size, rate, count, tags).
Bytes encodeFile(const Bytes& body, uint8_t version, bool compressed);

int countFrames(const std::vector<Tag>& tags);

// ---- simple tags ------------------------------------------------------------------

Tag end();
Tag showFrame();
Tag setBackgroundColor(Color c);
Tag frameLabel(std::string_view name, bool namedAnchor = false);
Tag removeObject(uint16_t character, uint16_t depth);
Tag removeObject2(uint16_t depth);
Tag protect();
Tag fileAttributes(uint32_t flags = 0);
Tag exportAssets(const std::vector<std::pair<uint16_t, std::string>>& assets);
// The characters another movie (url) exports under these names, taken under
// these ids; ImportAssets2 with version2.
Tag importAssets(std::string_view url, const std::vector<std::pair<uint16_t, std::string>>& assets,
                 bool version2 = false);
// Any tag with a body built elsewhere.
Tag rawTag(uint16_t code, Bytes body, bool longHeader = false);

// ---- shapes -------------------------------------------------------------------------

enum class Spread : uint8_t { Pad = 0, Reflect = 1, Repeat = 2 };
enum class Interpolation : uint8_t { Normal = 0, Linear = 1 };

struct GradientStop {
    uint8_t ratio = 0;
    Color color;
};

struct Gradient {
    Spread spread = Spread::Pad;
    Interpolation interpolation = Interpolation::Normal;
    std::vector<GradientStop> stops;  // 1..15 (DefineShape4), 1..8 before
    double focalPoint = 0;            // -1..1, focal fills only
};

namespace fill = swf::format::fill;

struct FillStyle {
    uint8_t type = fill::Solid;
    Color color;            // solid
    Matrix matrix;          // gradient square (-16384..16384 twips) or bitmap pixels to shape
    Gradient gradient;      // linear, radial, focal
    uint16_t bitmapId = 0;  // bitmap fills (0xFFFF: no bitmap)

    static FillStyle solid(Color c);
    static FillStyle linear(const Matrix& m, Gradient g);
    static FillStyle radial(const Matrix& m, Gradient g);
    static FillStyle focal(const Matrix& m, Gradient g);
    static FillStyle bitmap(uint16_t id, const Matrix& m, uint8_t type = fill::ClippedBitmap);
};

// The gradient matrix mapping the standard gradient square onto the box
// (x0,y0)-(x1,y1), turned by radians around its centre.
Matrix gradientBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, double radians = 0);

namespace cap { enum : uint8_t { Round = 0, None = 1, Square = 2 }; }
namespace join { enum : uint8_t { Round = 0, Bevel = 1, Miter = 2 }; }

// LINESTYLE in DefineShape 1-3; LINESTYLE2 (all fields) in DefineShape4.
struct LineStyle {
    uint16_t width = 20;
    Color color;
    uint8_t startCap = cap::Round, endCap = cap::Round, joinStyle = join::Round;
    bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
    double miterLimit = 3;             // 8.8, written for miter joins
    std::optional<FillStyle> fill;     // LINESTYLE2 HasFillFlag

    static LineStyle solid(uint16_t width, Color c);
};

struct StyleTables {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
};

struct Point {
    int32_t x = 0, y = 0;
};

// Style indexes are 1-based into the current tables; 0 means none.
struct StyleChange {
    std::optional<Point> moveTo;  // absolute, relative to the shape origin
    std::optional<uint32_t> fill0, fill1, line;
    std::optional<StyleTables> newStyles;  // DefineShape2 and later
};
struct StraightEdge {
    int32_t dx = 0, dy = 0;
};
struct CurvedEdge {
    int32_t controlDx = 0, controlDy = 0, anchorDx = 0, anchorDy = 0;
};
using ShapeRecord = std::variant<StyleChange, StraightEdge, CurvedEdge>;

// Styles plus records. The drawing helpers track the pen and fold style
// settings into one StyleChange record until the next edge; newStyles()
// gets a record of its own, so indexes set after it use the new tables'
// widths. (A hand-made record with both writes its indexes at the old
// widths, as the format lays them out before the tables.)
struct Shape {
    StyleTables styles;
    std::vector<ShapeRecord> records;
    Point pen;

    Shape& moveTo(int32_t x, int32_t y);
    Shape& lineTo(int32_t x, int32_t y);
    Shape& curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y);
    Shape& fill0(uint32_t index);
    Shape& fill1(uint32_t index);
    Shape& line(uint32_t index);
    Shape& newStyles(StyleTables tables);
    // Closed outlines starting and ending at their first point.
    Shape& rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    Shape& ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry);  // 8 quadratic curves
    Shape& polygon(const std::vector<Point>& points);
};

// A rectangle filled with one style.
Shape filledRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, FillStyle f,
                 std::optional<LineStyle> l = {});

// Bounds of the outline (curve control points included), optionally grown by
// half the widest line.
Rect edgeBounds(const Shape& s);
Rect shapeBounds(const Shape& s);

// SHAPEWITHSTYLE for DefineShape `version` (1-4): styles, then records.
void writeShapeWithStyle(BitWriter& w, const Shape& s, int version);
// SHAPE (no style tables): NumFillBits/NumLineBits, then records; used by
// glyphs and morph shapes. fillBits/lineBits are the index widths to use.
void writeShape(BitWriter& w, const Shape& s, int version, int fillBits, int lineBits);
void writeFillStyle(BitWriter& w, const FillStyle& f, int version);
void writeLineStyle(BitWriter& w, const LineStyle& l, int version);
void writeGradient(BitWriter& w, const Gradient& g, int version, bool focal);

struct ShapeDef {
    uint16_t id = 1;
    int version = 3;  // DefineShape, 2, 3 or 4
    Shape shape;
    std::optional<Rect> bounds;      // default shapeBounds()
    std::optional<Rect> edgeBounds;  // DefineShape4, default edgeBounds()
    bool usesFillWindingRule = false, usesNonScalingStrokes = false, usesScalingStrokes = false;
};
Tag defineShape(const ShapeDef& d);
// The same with computed bounds.
Tag defineShape(uint16_t id, Shape shape, int version = 3);

// ---- morph shapes ----------------------------------------------------------------

struct MorphGradientStop {
    uint8_t startRatio = 0, endRatio = 0;
    Color startColor, endColor;
};

struct MorphFillStyle {
    uint8_t type = fill::Solid;
    Color startColor, endColor;
    Matrix startMatrix, endMatrix;
    std::vector<MorphGradientStop> stops;
    Spread spread = Spread::Pad;                         // DefineMorphShape2 only
    Interpolation interpolation = Interpolation::Normal; // DefineMorphShape2 only
    double startFocalPoint = 0, endFocalPoint = 0;       // unused: focal morph fills are refused
    uint16_t bitmapId = 0;
};

struct MorphLineStyle {
    uint16_t startWidth = 20, endWidth = 20;
    Color startColor, endColor;
    // MORPHLINESTYLE2 extras (DefineMorphShape2).
    uint8_t startCap = cap::Round, endCap = cap::Round, joinStyle = join::Round;
    bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
    double miterLimit = 3;
    std::optional<MorphFillStyle> fill;
};

// Start and end outlines must have the same edges in the same order; only
// the start shape carries style changes that matter (the end shape's style
// changes carry moves only). The shapes' own style tables are ignored.
struct MorphShapeDef {
    uint16_t id = 1;
    int version = 1;  // DefineMorphShape or DefineMorphShape2
    std::vector<MorphFillStyle> fills;
    std::vector<MorphLineStyle> lines;
    Shape start, end;
    std::optional<Rect> startBounds, endBounds, startEdgeBounds, endEdgeBounds;
    bool usesNonScalingStrokes = false, usesScalingStrokes = false;
};
Tag defineMorphShape(const MorphShapeDef& d);

// ---- bitmaps ------------------------------------------------------------------------

// Row-major pixels, straight (not premultiplied) alpha.
struct Image {
    uint16_t width = 0, height = 0;
    std::vector<Color> pixels;
};

// Format 5 (32-bit pixels). Version 1 drops alpha; version 2 stores it
// premultiplied as the format wants.
Tag defineBitsLossless(uint16_t id, const Image& img, int version = 2);
// Format 3 (colour-mapped): palette up to 256 entries, one index a pixel.
Tag defineBitsLosslessMapped(uint16_t id, uint16_t width, uint16_t height,
                             const std::vector<Color>& palette,
                             const std::vector<uint8_t>& indices, int version = 2);
// Format 4 (15-bit pixels), DefineBitsLossless only.
Tag defineBitsLossless15(uint16_t id, const Image& img);
// Raw JPEG bytes (SOI .. EOI) as given.
Tag defineBitsJPEG2(uint16_t id, const Bytes& jpeg);
// Plus one alpha byte a pixel, zlib-compressed here.
Tag defineBitsJPEG3(uint16_t id, const Bytes& jpeg, const std::vector<uint8_t>& alpha);

// ---- fonts and text ---------------------------------------------------------------

struct Glyph {
    uint16_t code = 0;         // character code (UCS-2 with wide codes)
    Shape shape;               // outline in EM units, fill1 = 1 (or fill0 = 1)
    int16_t advance = 0;       // layout advance in EM units
    std::optional<Rect> bounds;  // layout bounds, default edgeBounds(shape)
};

struct KerningPair {
    uint16_t code1 = 0, code2 = 0;
    int16_t adjustment = 0;
};

// DefineFont2 (EM square 1024) or DefineFont3 (EM square 20480).
struct FontDef {
    uint16_t id = 1;
    int version = 2;
    std::string name = "Blocky";
    bool bold = false, italic = false, smallText = false, ansi = false, shiftJIS = false;
    bool wideCodes = true;  // always on for DefineFont3
    uint8_t language = 0;
    std::vector<Glyph> glyphs;
    bool hasLayout = true;
    int16_t ascent = 0, descent = 0, leading = 0;
    std::vector<KerningPair> kerning;
};
Tag defineFont(const FontDef& f);
int fontEmSquare(const FontDef& f);  // 1024 or 20480

struct GlyphEntry {
    uint32_t index = 0;
    int32_t advance = 0;  // twips
};

struct TextRecord {
    std::optional<uint16_t> fontId;  // with height
    uint16_t height = 0;             // twips
    std::optional<Color> color;      // RGB in DefineText, RGBA in DefineText2
    std::optional<int16_t> x, y;
    std::vector<GlyphEntry> glyphs;
};

struct TextDef {
    uint16_t id = 1;
    int version = 1;  // DefineText or DefineText2
    Rect bounds;
    Matrix matrix;
    std::vector<TextRecord> records;
};
Tag defineText(const TextDef& t);

// Glyph entries for text set in font f at height (twips); characters the
// font lacks are skipped. Advances come from the font's advance table.
std::vector<GlyphEntry> layoutText(const FontDef& f, std::string_view text, uint16_t height);
// Width in twips of the laid-out entries.
int32_t textWidth(const std::vector<GlyphEntry>& glyphs);

struct EditTextLayout {
    uint8_t align = 0;  // 0 left, 1 right, 2 centre, 3 justify
    uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    int16_t leading = 0;
};

struct EditTextDef {
    uint16_t id = 1;
    Rect bounds;
    std::optional<uint16_t> fontId;  // with fontHeight
    std::optional<std::string> fontClass;
    uint16_t fontHeight = 240;
    std::optional<Color> color;
    std::optional<uint16_t> maxLength;
    std::optional<EditTextLayout> layout;
    std::string variableName;
    std::optional<std::string> initialText;
    bool wordWrap = false, multiline = false, password = false, readOnly = false;
    bool autoSize = false, noSelect = false, border = false, wasStatic = false;
    bool html = false, useOutlines = false;
};
Tag defineEditText(const EditTextDef& e);

// ---- actions --------------------------------------------------------------------

struct PushValue {
    enum Type : uint8_t {
        String = 0, Float = 1, Null = 2, Undefined = 3, Register = 4, Boolean = 5,
        Double = 6, Integer = 7, Constant8 = 8, Constant16 = 9,
    };
    Type type = Undefined;
    std::string text;
    double number = 0;  // Float, Double
    int32_t integer = 0;  // Integer, Register, Boolean, constants

    static PushValue str(std::string s);
    static PushValue f32(float v);
    static PushValue null();
    static PushValue undefined();
    static PushValue reg(uint8_t r);
    static PushValue boolean(bool b);
    static PushValue dbl(double v);
    static PushValue integer32(int32_t v);
    // Constant8 below 256, Constant16 from 256 on.
    static PushValue constant(uint16_t index);
};

// The opcode of an action by its name without the "Action" prefix
// ("Play", "GetVariable", "Add2", "Push", ...); throws for unknown names.
uint8_t actionCode(std::string_view name);
// The name of an opcode, or "" for codes that name no action.
std::string_view actionName(uint8_t code);

struct RegisterParam {
    uint8_t reg = 0;  // 0: not in a register
    std::string name;
};

namespace fn2 {
// DefineFunction2 flags: the first byte's bits in the low byte, the second's
// (PreloadGlobal) in the high byte.
enum : uint16_t {
    PreloadThis = 0x01, SuppressThis = 0x02, PreloadArguments = 0x04, SuppressArguments = 0x08,
    PreloadSuper = 0x10, SuppressSuper = 0x20, PreloadRoot = 0x40, PreloadParent = 0x80,
    PreloadGlobal = 0x100,
};
}

// An action list assembler. Jumps name labels; labels resolve when the bytes
// are taken, and a jump to an unknown label or out of SI16 range throws.
class Actions {
public:
    // Any action: a 1-byte action by opcode or name, or one with its payload.
    Actions& op(uint8_t code);
    Actions& op(std::string_view name);
    Actions& op(uint8_t code, const Bytes& payload);

    Actions& push(const std::vector<PushValue>& values);
    Actions& push(PushValue v) { return push(std::vector<PushValue>{std::move(v)}); }
    Actions& pushString(std::string s) { return push(PushValue::str(std::move(s))); }
    Actions& pushInt(int32_t v) { return push(PushValue::integer32(v)); }
    Actions& constantPool(const std::vector<std::string>& strings);

    Actions& label(std::string name);
    Actions& jump(std::string label);    // ActionJump
    Actions& ifTrue(std::string label);  // ActionIf

    Actions& gotoFrame(uint16_t frame);
    Actions& getURL(std::string_view url, std::string_view target);
    Actions& getURL2(uint8_t flags);
    Actions& gotoFrame2(bool play, std::optional<uint16_t> sceneBias = {});
    Actions& gotoLabel(std::string_view label);
    Actions& setTarget(std::string_view target);
    Actions& storeRegister(uint8_t reg);
    Actions& waitForFrame(uint16_t frame, uint8_t skip);
    Actions& waitForFrame2(uint8_t skip);
    Actions& with(const Actions& body);

    Actions& defineFunction(std::string_view name, const std::vector<std::string>& params,
                            const Actions& body);
    Actions& defineFunction2(std::string_view name, const std::vector<RegisterParam>& params,
                             uint8_t registerCount, uint16_t flags, const Actions& body);

    // Encoded actions, without and with the closing 0 byte.
    Bytes bytes() const;
    Bytes withEnd() const;
    bool empty() const { return items_.empty(); }

private:
    struct Item {
        Bytes data;             // a whole action, or empty for a label
        std::string label;      // label name, or jump target
        enum Kind : uint8_t { Plain, Label, Jump } kind = Plain;
    };
    std::vector<Item> items_;
};

Tag doAction(const Actions& a);
Tag doInitAction(uint16_t spriteId, const Actions& a);

// ---- display list ------------------------------------------------------------------

namespace clipevent {
// CLIPEVENTFLAGS as a little-endian UI32 (SWF 6+) or UI16 (SWF 5).
enum : uint32_t {
    Load = 0x1, EnterFrame = 0x2, Unload = 0x4, MouseMove = 0x8, MouseDown = 0x10,
    MouseUp = 0x20, KeyDown = 0x40, KeyUp = 0x80, Data = 0x100, Initialize = 0x200,
    Press = 0x400, Release = 0x800, ReleaseOutside = 0x1000, RollOver = 0x2000,
    RollOut = 0x4000, DragOver = 0x8000, DragOut = 0x10000, KeyPress = 0x20000,
    Construct = 0x40000,
};
}

struct ClipAction {
    uint32_t events = 0;
    uint8_t keyCode = 0;  // with clipevent::KeyPress
    Actions actions;
};

namespace blend {
enum : uint8_t {
    Normal = 1, Layer = 2, Multiply = 3, Screen = 4, Lighten = 5, Darken = 6, Difference = 7,
    Add = 8, Subtract = 9, Invert = 10, Alpha = 11, Erase = 12, Overlay = 13, HardLight = 14,
};
}

struct Place {
    uint16_t depth = 1;
    std::optional<uint16_t> character;
    bool move = false;  // modify the object already at depth
    std::optional<Matrix> matrix;
    std::optional<CXForm> cxform;
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::vector<ClipAction> clipActions;
    // PlaceObject3 only.
    std::optional<uint8_t> blendMode;
    std::optional<uint8_t> cacheAsBitmap;
    std::optional<std::string> className;
    std::optional<Bytes> filters;  // an encoded FILTERLIST
};

Tag placeObject(uint16_t character, uint16_t depth, const Matrix& m,
                std::optional<CXForm> cx = {});
// swfVersion picks the width of the clip event flags (UI16 up to 5).
Tag placeObject2(const Place& p, uint8_t swfVersion = 8);
Tag placeObject3(const Place& p, uint8_t swfVersion = 8);

struct Sprite {
    uint16_t id = 1;
    std::optional<uint16_t> frameCount;  // default: ShowFrame tags counted
    std::vector<Tag> tags;               // End added when missing
};
Tag defineSprite(const Sprite& s);

// ---- buttons ---------------------------------------------------------------------

namespace bstate { enum : uint8_t { Up = 0x1, Over = 0x2, Down = 0x4, HitTest = 0x8 }; }

struct ButtonRecord {
    uint8_t states = bstate::Up | bstate::Over | bstate::Down | bstate::HitTest;
    uint16_t character = 0;
    uint16_t depth = 1;
    Matrix matrix;
    CXForm cxform;                    // DefineButton2 only
    std::optional<uint8_t> blendMode; // DefineButton2 only
};

namespace bcond {
// BUTTONCONDACTION condition bits as a little-endian UI16.
enum : uint16_t {
    IdleToOverUp = 0x1, OverUpToIdle = 0x2, OverUpToOverDown = 0x4, OverDownToOverUp = 0x8,
    OverDownToOutDown = 0x10, OutDownToOverDown = 0x20, OutDownToIdle = 0x40,
    IdleToOverDown = 0x80, OverDownToIdle = 0x100,
};
constexpr uint16_t keyPress(uint8_t key) { return uint16_t((key & 0x7F) << 9); }
}

struct ButtonCondAction {
    uint16_t conditions = bcond::OverDownToOverUp;
    Actions actions;
};

Tag defineButton(uint16_t id, const std::vector<ButtonRecord>& records, const Actions& actions);
Tag defineButton2(uint16_t id, const std::vector<ButtonRecord>& records,
                  const std::vector<ButtonCondAction>& actions, bool trackAsMenu = false);

// ---- zlib ----------------------------------------------------------------------------

Bytes zlibCompress(const Bytes& data);

}  // namespace swfwriter
