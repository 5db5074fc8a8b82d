// DefineFont2/3, DefineText 1/2 and DefineEditText.
#include "swfwriter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace swfwriter {

int fontEmSquare(const FontDef& f) { return f.version == 3 ? 20480 : 1024; }

Tag defineFont(const FontDef& f) {
    if (f.version != 2 && f.version != 3) throw std::invalid_argument("DefineFont version 2 or 3");
    if (f.name.size() > 255) throw std::invalid_argument("font name too long");
    if (f.glyphs.size() > 0xFFFF) throw std::invalid_argument("too many glyphs");
    bool wideCodes = f.wideCodes || f.version == 3;
    for (size_t i = 0; i < f.glyphs.size(); ++i) {
        if (i > 0 && f.glyphs[i].code <= f.glyphs[i - 1].code)
            throw std::invalid_argument("glyph codes must ascend");
        if (!wideCodes && f.glyphs[i].code > 0xFF) throw std::invalid_argument("code needs wide codes");
    }

    std::vector<Bytes> shapes;
    size_t shapeBytes = 0;
    for (const Glyph& g : f.glyphs) {
        BitWriter s;
        writeShape(s, g.shape, 1, 1, 0);
        shapes.push_back(s.take());
        shapeBytes += shapes.back().size();
    }
    // Offsets count from the start of the offset table, which holds one
    // entry a glyph plus the code table offset.
    size_t entries = f.glyphs.size() + 1;
    bool wideOffsets = entries * 2 + shapeBytes > 0xFFFF;
    size_t offset = entries * (wideOffsets ? 4 : 2);

    BitWriter w;
    w.u16(f.id);
    w.flag(f.hasLayout);
    w.flag(f.shiftJIS);
    w.flag(f.smallText);
    w.flag(f.ansi);
    w.flag(wideOffsets);
    w.flag(wideCodes);
    w.flag(f.italic);
    w.flag(f.bold);
    w.u8(f.language);
    w.u8(static_cast<uint8_t>(f.name.size()));
    w.bytes(reinterpret_cast<const uint8_t*>(f.name.data()), f.name.size());
    w.u16(static_cast<uint16_t>(f.glyphs.size()));
    auto writeOffset = [&](size_t v) {
        if (wideOffsets)
            w.u32(static_cast<uint32_t>(v));
        else
            w.u16(static_cast<uint16_t>(v));
    };
    for (const Bytes& s : shapes) {
        writeOffset(offset);
        offset += s.size();
    }
    writeOffset(offset);  // the code table follows the last shape
    for (const Bytes& s : shapes) w.bytes(s);
    for (const Glyph& g : f.glyphs) {
        if (wideCodes)
            w.u16(g.code);
        else
            w.u8(static_cast<uint8_t>(g.code));
    }
    if (f.hasLayout) {
        w.s16(f.ascent);
        w.s16(f.descent);
        w.s16(f.leading);
        for (const Glyph& g : f.glyphs) w.s16(g.advance);
        for (const Glyph& g : f.glyphs) writeRect(w, g.bounds ? *g.bounds : edgeBounds(g.shape));
        if (f.kerning.size() > 0xFFFF) throw std::invalid_argument("too many kerning pairs");
        w.u16(static_cast<uint16_t>(f.kerning.size()));
        for (const KerningPair& k : f.kerning) {
            if (wideCodes) {
                w.u16(k.code1);
                w.u16(k.code2);
            } else {
                w.u8(static_cast<uint8_t>(k.code1));
                w.u8(static_cast<uint8_t>(k.code2));
            }
            w.s16(k.adjustment);
        }
    }
    return Tag{f.version == 3 ? tag::DefineFont3 : tag::DefineFont2, w.take(), true};
}

std::vector<GlyphEntry> layoutText(const FontDef& f, std::string_view text, uint16_t height) {
    std::vector<GlyphEntry> out;
    double scale = double(height) / fontEmSquare(f);
    for (unsigned char ch : text) {
        auto it = std::find_if(f.glyphs.begin(), f.glyphs.end(), [&](const Glyph& g) { return g.code == ch; });
        if (it == f.glyphs.end()) continue;
        out.push_back(GlyphEntry{static_cast<uint32_t>(it - f.glyphs.begin()),
                                 static_cast<int32_t>(std::lround(it->advance * scale))});
    }
    return out;
}

int32_t textWidth(const std::vector<GlyphEntry>& glyphs) {
    int32_t w = 0;
    for (const GlyphEntry& g : glyphs) w += g.advance;
    return w;
}

Tag defineText(const TextDef& t) {
    if (t.version != 1 && t.version != 2) throw std::invalid_argument("DefineText version 1 or 2");
    int glyphBits = 0, advanceBits = 0;
    for (const TextRecord& r : t.records) {
        if (r.glyphs.size() > 0xFF) throw std::invalid_argument("at most 255 glyphs a text record");
        for (const GlyphEntry& g : r.glyphs) {
            glyphBits = std::max(glyphBits, ubBits(g.index));
            advanceBits = std::max(advanceBits, sbBits(g.advance));
        }
    }
    BitWriter w;
    w.u16(t.id);
    writeRect(w, t.bounds);
    writeMatrix(w, t.matrix);
    w.u8(static_cast<uint8_t>(glyphBits));
    w.u8(static_cast<uint8_t>(advanceBits));
    for (const TextRecord& r : t.records) {
        w.u8(static_cast<uint8_t>(0x80 | (r.fontId ? 0x08 : 0) | (r.color ? 0x04 : 0) | (r.y ? 0x02 : 0) |
                                  (r.x ? 0x01 : 0)));
        if (r.fontId) w.u16(*r.fontId);
        if (r.color) {
            if (t.version == 2)
                writeRGBA(w, *r.color);
            else
                writeRGB(w, *r.color);
        }
        if (r.x) w.s16(*r.x);
        if (r.y) w.s16(*r.y);
        if (r.fontId) w.u16(r.height);
        w.u8(static_cast<uint8_t>(r.glyphs.size()));
        for (const GlyphEntry& g : r.glyphs) {
            w.ub(g.index, glyphBits);
            w.sb(g.advance, advanceBits);
        }
        w.align();
    }
    w.u8(0);
    return Tag{t.version == 2 ? tag::DefineText2 : tag::DefineText, w.take()};
}

Tag defineEditText(const EditTextDef& e) {
    BitWriter w;
    w.u16(e.id);
    writeRect(w, e.bounds);
    w.flag(e.initialText.has_value());
    w.flag(e.wordWrap);
    w.flag(e.multiline);
    w.flag(e.password);
    w.flag(e.readOnly);
    w.flag(e.color.has_value());
    w.flag(e.maxLength.has_value());
    w.flag(e.fontId.has_value());
    w.flag(e.fontClass.has_value());
    w.flag(e.autoSize);
    w.flag(e.layout.has_value());
    w.flag(e.noSelect);
    w.flag(e.border);
    w.flag(e.wasStatic);
    w.flag(e.html);
    w.flag(e.useOutlines);
    if (e.fontId) w.u16(*e.fontId);
    if (e.fontClass) w.string(*e.fontClass);
    if (e.fontId || e.fontClass) w.u16(e.fontHeight);
    if (e.color) writeRGBA(w, *e.color);
    if (e.maxLength) w.u16(*e.maxLength);
    if (e.layout) {
        w.u8(e.layout->align);
        w.u16(e.layout->leftMargin);
        w.u16(e.layout->rightMargin);
        w.u16(e.layout->indent);
        w.s16(e.layout->leading);
    }
    w.string(e.variableName);
    if (e.initialText) w.string(*e.initialText);
    return Tag{tag::DefineEditText, w.take()};
}

}  // namespace swfwriter
