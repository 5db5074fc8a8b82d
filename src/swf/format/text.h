// Fonts, static text and edit text fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swf/format/shape.h"
#include "swf/format/types.h"

namespace swf::format {

struct Glyph {
    // Outline in em-square units of the font (see Font::em_square), with one
    // style table of a single solid fill (fill1 = 1 on the outline edges; the
    // renderer fills it with the text colour). shape.bounds: the outline's
    // bounds, control points included (the file has none for glyphs).
    Shape shape;
    uint32_t code = 0;   // character code (UCS-2 for DefineFont2/3 wide codes), 0 if unknown
    int32_t advance = 0; // layout advance in em units (0 without layout)
    Rect bounds;         // layout bounds (zero without layout)
};

struct KerningRecord {
    uint32_t code1 = 0, code2 = 0;
    int16_t adjustment = 0;
};

struct Font {
    uint16_t id = 0;
    uint8_t version = 1;     // DefineFont 1..3
    int32_t em_square = 1024;  // 1024 for DefineFont 1/2, 20480 for DefineFont3
    std::string name;        // from DefineFont2/3 or DefineFontInfo
    bool bold = false, italic = false, small_text = false;
    bool shift_jis = false, ansi = false, wide_codes = false;
    uint8_t language = 0;
    std::vector<Glyph> glyphs;
    bool has_layout = false;
    int32_t ascent = 0, descent = 0, leading = 0;  // em units
    std::vector<KerningRecord> kerning;

    // Whether the glyphs carry outlines: static text set in a device font
    // has glyphs (for their codes) without any.
    bool has_outlines() const {
        for (const Glyph& g : glyphs)
            if (!g.shape.records.empty()) return true;
        return glyphs.empty();
    }

    // Index of the glyph for a character code, or -1.
    int glyph_for_code(uint32_t code) const {
        for (size_t i = 0; i < glyphs.size(); ++i)
            if (glyphs[i].code == code) return static_cast<int>(i);
        return -1;
    }
};

struct GlyphEntry {
    uint32_t index = 0;  // into Font::glyphs (for a device-font run: unused)
    uint32_t code = 0;   // character code when known (always for device-font runs)
    double x = 0;        // pen x of this glyph, twips, in the text's coordinates
};

// One run of glyphs sharing font, size, colour and baseline. For static text
// the file's TEXTRECORD state (font, colour, offsets, height) is carried from
// record to record at parse time, so every run is complete on its own.
struct TextRun {
    std::shared_ptr<const Font> font;  // null: device font (draw by code)
    uint16_t font_id = 0;
    // Device-font runs: the font's name and style as the text's format gives them.
    std::string device_font;
    bool bold = false, italic = false;
    RGBA color;
    double height = 0;  // em height in twips: glyph scale = height / font->em_square
    double y = 0;       // baseline, twips
    std::vector<GlyphEntry> glyphs;
};

// How CSMTextSettings (or, for a field, its scripts) ask text to be drawn.
struct TextRendering {
    bool advanced = false;  // advanced anti-aliasing
    uint8_t grid_fit = 1;   // 0 none, 1 pixel, 2 subpixel
    float thickness = 0;    // -200..200: edges moved out (thicker) or in
    float sharpness = 0;    // -400..400: edges crisper or softer
    bool operator==(const TextRendering&) const = default;
};

struct StaticText {
    uint16_t id = 0;
    uint8_t version = 1;  // DefineText 1..2 (2 has alpha colours)
    Rect bounds;
    Matrix matrix;  // applied to the runs before the placement matrix
    std::vector<TextRun> runs;
    // With advanced anti-aliasing, hit tests see its bounds rather than its glyphs.
    TextRendering rendering;
};

struct EditText {
    enum class Align : uint8_t { Left = 0, Right = 1, Center = 2, Justify = 3 };
    uint16_t id = 0;
    Rect bounds;
    bool word_wrap = false, multiline = false, password = false, read_only = false;
    bool auto_size = false, no_select = false, border = false, was_static = false;
    bool html = false, use_outlines = false;
    bool has_font = false, has_color = false, has_max_length = false, has_layout = false;
    uint16_t font_id = 0;
    std::shared_ptr<const Font> font;  // resolved at parse time when defined before
    std::string font_class;
    uint16_t font_height = 240;  // twips
    RGBA color{0, 0, 0, 255};
    uint16_t max_length = 0;
    Align align = Align::Left;
    uint16_t left_margin = 0, right_margin = 0, indent = 0;
    int16_t leading = 0;
    std::string variable_name;
    std::string initial_text;  // UTF-8 as in the file (HTML markup kept when html)
    TextRendering rendering;
};

}  // namespace swf::format
