// DefineFont 1-3, DefineFontInfo 1/2, DefineText 1/2, DefineEditText.
#include <algorithm>
#include <cmath>

#include "swf/format/records.h"

namespace swf::format::detail {

namespace {

// Glyph outlines from an offset table; offsets are relative to table_start.
bool read_glyphs(Context& cx, io::Reader& r, size_t table_start, const std::vector<uint32_t>& offsets,
                 size_t shapes_end, Font& f) {
    for (size_t i = 0; i < offsets.size(); ++i) {
        size_t begin = table_start + offsets[i];
        size_t end = i + 1 < offsets.size() ? table_start + offsets[i + 1] : shapes_end;
        if (begin > end || end > r.size()) return false;
        r.seek(begin);
        io::Reader g = r.sub(end - begin);
        Glyph glyph;
        if (!cx.charge<Glyph>()) return false;
        if (!read_glyph_shape(cx, g, glyph.shape)) {
            // An empty glyph (e.g. a space) may have no records at all.
            if (end != begin) return false;
            glyph.shape = Shape{};
            glyph.shape.styles.assign(1, StyleTable{});
            glyph.shape.styles[0].fills.push_back(FillStyle{});
        }
        f.glyphs.push_back(std::move(glyph));
    }
    return true;
}

}  // namespace

bool read_font_tag(Context& cx, io::Reader& r, uint16_t code) {
    auto f = std::make_shared<Font>();
    f->id = r.u16();
    if (!r.ok()) return false;
    if (code == tag::DefineFont) {
        f->version = 1;
        size_t table = r.pos();
        uint16_t first = r.u16();
        size_t n = first / 2;
        if (!r.ok() || first % 2 || table + first > r.size()) return false;
        std::vector<uint32_t> offsets{first};
        for (size_t i = 1; i < n; ++i) offsets.push_back(r.u16());
        if (!r.ok() || !read_glyphs(cx, r, table, offsets, r.size(), *f)) return false;
    } else {
        f->version = code == tag::DefineFont2 ? 2 : 3;
        f->em_square = code == tag::DefineFont3 ? 20480 : 1024;
        uint8_t flags = r.u8();
        f->has_layout = flags & 0x80;
        f->shift_jis = flags & 0x40;
        f->small_text = flags & 0x20;
        f->ansi = flags & 0x10;
        bool wide_offsets = flags & 0x08;
        f->wide_codes = flags & 0x04;
        f->italic = flags & 0x02;
        f->bold = flags & 0x01;
        f->language = r.u8();
        auto name = r.bytes(r.u8());
        f->name.assign(name.begin(), name.end());
        while (!f->name.empty() && f->name.back() == '\0') f->name.pop_back();
        unsigned n = r.u16();
        size_t table = r.pos();
        std::vector<uint32_t> offsets;
        for (unsigned i = 0; i < n && r.ok(); ++i) offsets.push_back(wide_offsets ? r.u32() : r.u16());
        uint32_t code_table = 0;
        if (n > 0 || r.remaining() > 0) code_table = wide_offsets ? r.u32() : r.u16();
        if (!r.ok()) return false;
        size_t codes_at = table + code_table;
        if (n > 0 && (codes_at > r.size() || !read_glyphs(cx, r, table, offsets, codes_at, *f))) return false;
        if (n > 0) {
            r.seek(codes_at);
            for (auto& g : f->glyphs) g.code = f->wide_codes ? r.u16() : r.u8();
        }
        if (f->has_layout && r.ok()) {
            f->ascent = r.u16();
            f->descent = r.u16();
            f->leading = r.s16();
            for (auto& g : f->glyphs) g.advance = r.s16();
            for (auto& g : f->glyphs) g.bounds = read_rect(r);
            unsigned k = r.u16();
            for (unsigned i = 0; i < k && r.ok(); ++i) {
                KerningRecord kr;
                kr.code1 = f->wide_codes ? r.u16() : r.u8();
                kr.code2 = f->wide_codes ? r.u16() : r.u8();
                kr.adjustment = r.s16();
                if (r.ok()) f->kerning.push_back(kr);
            }
            // Layout cut short: keep the glyphs, drop what was not read.
            if (!r.ok()) f->kerning.clear();
        } else if (!r.ok()) {
            return false;
        }
    }
    uint16_t id = f->id;
    if (cx.movie.dictionary.count(id)) return true;
    cx.fonts[id] = f;
    define(cx, std::move(f));
    return true;
}

bool read_font_info_tag(Context& cx, io::Reader& r, uint16_t code) {
    uint16_t id = r.u16();
    auto it = cx.fonts.find(id);
    if (!r.ok() || it == cx.fonts.end()) return false;
    Font& f = *it->second;
    auto name = r.bytes(r.u8());
    std::string n(name.begin(), name.end());
    while (!n.empty() && n.back() == '\0') n.pop_back();
    uint8_t flags = r.u8();
    if (code == tag::DefineFontInfo2) f.language = r.u8();
    if (!r.ok()) return false;
    f.name = n;
    f.small_text = flags & 0x20;
    f.shift_jis = flags & 0x10;
    f.ansi = flags & 0x08;
    f.italic = flags & 0x04;
    f.bold = flags & 0x02;
    f.wide_codes = (flags & 0x01) || code == tag::DefineFontInfo2;
    for (auto& g : f.glyphs) {
        uint32_t c = f.wide_codes ? r.u16() : r.u8();
        if (!r.ok()) break;
        g.code = c;
    }
    return true;
}

bool read_text_tag(Context& cx, io::Reader& r, int version) {
    auto t = std::make_shared<StaticText>();
    t->id = r.u16();
    t->version = static_cast<uint8_t>(version);
    t->bounds = read_rect(r);
    t->matrix = read_matrix(r);
    unsigned glyph_bits = r.u8();
    unsigned advance_bits = r.u8();
    if (!r.ok() || glyph_bits > 32 || advance_bits > 32) return false;
    TextRun state;
    double x = 0;
    while (r.ok()) {
        uint8_t flags = r.u8();
        if (flags == 0 || !r.ok()) break;
        TextRun run = state;
        run.glyphs.clear();
        if (flags & 0x08) {
            run.font_id = r.u16();
            run.font = cx.font(run.font_id);
        }
        if (flags & 0x04) run.color = version >= 2 ? read_rgba(r) : read_rgb(r);
        if (flags & 0x01) x = r.s16();
        if (flags & 0x02) run.y = r.s16();
        if (flags & 0x08) run.height = r.u16();
        unsigned count = r.u8();
        if (!cx.charge<GlyphEntry>(count) || !cx.charge<TextRun>()) return false;
        for (unsigned i = 0; i < count && r.ok(); ++i) {
            GlyphEntry g;
            g.index = r.ubits(glyph_bits);
            g.x = x;
            x += r.sbits(advance_bits);
            if (run.font && g.index < run.font->glyphs.size()) g.code = run.font->glyphs[g.index].code;
            run.glyphs.push_back(g);
        }
        r.align();
        if (!r.ok()) break;
        state = run;
        state.glyphs.clear();
        t->runs.push_back(std::move(run));
    }
    // Runs read before damage are kept: the text shows what it can.
    define(cx, std::move(t));
    return true;
}

bool read_text_settings_tag(Context& cx, io::Reader& r) {
    uint16_t id = r.u16();
    uint8_t flags = r.u8();  // UseFlashType (2 bits), GridFit (3), reserved
    if (!r.ok()) return false;
    TextRendering settings;
    settings.advanced = (flags >> 6) == 1;
    settings.grid_fit = static_cast<uint8_t>(std::min((flags >> 3) & 7, 2));
    // A tag cut short keeps its flags, with neither thickness nor sharpness.
    const float thickness = r.f32(), sharpness = r.f32();
    if (r.ok()) {
        settings.thickness = std::isfinite(thickness) ? std::clamp(thickness, -200.0f, 200.0f) : 0.0f;
        settings.sharpness = std::isfinite(sharpness) ? std::clamp(sharpness, -400.0f, 400.0f) : 0.0f;
    }
    auto it = cx.movie.dictionary.find(id);
    if (it == cx.movie.dictionary.end()) return true;
    // Nothing has placed the text yet: a changed copy takes its place.
    if (auto text = std::get_if<std::shared_ptr<const StaticText>>(&it->second); text && *text) {
        auto t = std::make_shared<StaticText>(**text);
        t->rendering = settings;
        it->second = Character(std::shared_ptr<const StaticText>(std::move(t)));
    } else if (auto field = std::get_if<std::shared_ptr<const EditText>>(&it->second); field && *field) {
        auto e = std::make_shared<EditText>(**field);
        e->rendering = settings;
        it->second = Character(std::shared_ptr<const EditText>(std::move(e)));
    }
    return true;
}

bool read_edit_text_tag(Context& cx, io::Reader& r) {
    auto e = std::make_shared<EditText>();
    e->id = r.u16();
    e->bounds = read_rect(r);
    uint8_t f1 = r.u8();
    uint8_t f2 = r.u8();
    bool has_text = f1 & 0x80;
    e->word_wrap = f1 & 0x40;
    e->multiline = f1 & 0x20;
    e->password = f1 & 0x10;
    e->read_only = f1 & 0x08;
    e->has_color = f1 & 0x04;
    e->has_max_length = f1 & 0x02;
    e->has_font = f1 & 0x01;
    bool has_font_class = f2 & 0x80;
    e->auto_size = f2 & 0x40;
    e->has_layout = f2 & 0x20;
    e->no_select = f2 & 0x10;
    e->border = f2 & 0x08;
    e->was_static = f2 & 0x04;
    e->html = f2 & 0x02;
    e->use_outlines = f2 & 0x01;
    if (e->has_font) {
        e->font_id = r.u16();
        e->font = cx.font(e->font_id);
    }
    if (has_font_class) e->font_class = r.cstring();
    if (e->has_font || has_font_class) e->font_height = r.u16();
    if (e->has_color) e->color = read_rgba(r);
    if (e->has_max_length) e->max_length = r.u16();
    if (e->has_layout) {
        uint8_t a = r.u8();
        e->align = a <= 3 ? static_cast<EditText::Align>(a) : EditText::Align::Left;
        e->left_margin = r.u16();
        e->right_margin = r.u16();
        e->indent = r.u16();
        e->leading = r.s16();
    }
    e->variable_name = r.cstring();
    if (has_text) e->initial_text = r.cstring();
    if (!r.ok()) return false;
    define(cx, std::move(e));
    return true;
}

bool read_button_tag(Context& cx, io::Reader& r, int version) {
    auto b = std::make_shared<Button>();
    b->id = r.u16();
    b->version = static_cast<uint8_t>(version);
    uint16_t action_offset = 0;
    size_t offset_base = 0;
    if (version == 2) {
        b->track_as_menu = r.u8() & 1;
        offset_base = r.pos();
        action_offset = r.u16();
    }
    while (r.ok()) {
        uint8_t flags = r.u8();
        if (flags == 0) break;
        ButtonRecord rec;
        rec.states = flags & 0x0f;
        rec.character_id = r.u16();
        rec.depth = r.u16();
        rec.matrix = read_matrix(r);
        if (version == 2) {
            rec.cxform = read_cxform(r, true);
            if (flags & 0x10) rec.filters = read_filters(r);
            if (flags & 0x20) {
                uint8_t m = r.u8();
                rec.blend_mode = m <= 1 || m > 14 ? BlendMode::Normal : static_cast<BlendMode>(m);
            }
        }
        if (r.ok()) b->records.push_back(std::move(rec));
    }
    if (!r.ok()) return false;
    if (version == 1) {
        auto a = r.bytes(r.remaining());
        b->actions.push_back(ButtonAction{0x08, ActionBlock{{a.begin(), a.end()}}});
    } else if (action_offset != 0) {
        r.seek(offset_base + action_offset);
        for (int guard = 0; r.ok() && !r.at_end() && guard < 65536; ++guard) {
            size_t start = r.pos();
            uint16_t size = r.u16();
            uint16_t cond = r.u16();
            size_t body = size ? (size >= 4 ? size - 4 : 0) : r.remaining();
            auto a = r.bytes(body);
            if (!r.ok()) break;
            b->actions.push_back(ButtonAction{cond, ActionBlock{{a.begin(), a.end()}}});
            if (size == 0) break;
            r.seek(start + size);
        }
    }
    if (cx.movie.actionscript3) b->actions.clear();
    cx.buttons[b->id] = b;
    define(cx, std::move(b));
    return true;
}

bool read_button_cxform_tag(Context& cx, io::Reader& r) {
    uint16_t id = r.u16();
    ColorTransform c = read_cxform(r, false);
    auto it = cx.buttons.find(id);
    if (!r.ok() || it == cx.buttons.end()) return false;
    for (auto& rec : it->second->records) rec.cxform = c;
    return true;
}

}  // namespace swf::format::detail
