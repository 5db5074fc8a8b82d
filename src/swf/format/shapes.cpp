// DefineShape 1-4, DefineMorphShape 1-2, glyph outlines: styles and records.
#include <algorithm>
#include <functional>

#include "swf/format/records.h"

namespace swf::format::detail {

namespace {

Gradient read_gradient(io::Reader& r, int version, bool focal) {
    Gradient g;
    r.align();
    unsigned spread = r.ubits(2);
    unsigned interp = r.ubits(2);
    unsigned count = r.ubits(4);
    g.spread = spread == 1 ? Gradient::Spread::Reflect : spread == 2 ? Gradient::Spread::Repeat : Gradient::Spread::Pad;
    g.interpolation = interp == 1 ? Gradient::Interpolation::LinearRGB : Gradient::Interpolation::RGB;
    for (unsigned i = 0; i < count; ++i) {
        GradientRecord rec;
        rec.ratio = r.u8();
        rec.color = version >= 3 ? read_rgba(r) : read_rgb(r);
        g.records.push_back(rec);
    }
    if (focal) g.focal_point = r.fixed8();
    return g;
}

void set_bitmap_kind(FillStyle& f) {
    auto t = static_cast<uint8_t>(f.type);
    f.bitmap_repeat = t == fill::RepeatingBitmap || t == fill::NonSmoothedRepeatingBitmap;
    f.bitmap_smooth = t == fill::RepeatingBitmap || t == fill::ClippedBitmap;
}

bool read_fill(Context& cx, io::Reader& r, int version, FillStyle& f) {
    uint8_t t = r.u8();
    switch (t) {
        case fill::Solid:
            f.type = FillStyle::Type::Solid;
            f.color = version >= 3 ? read_rgba(r) : read_rgb(r);
            break;
        case fill::LinearGradient:
        case fill::RadialGradient:
        case fill::FocalGradient:
            f.type = static_cast<FillStyle::Type>(t);
            f.matrix = read_matrix(r);
            f.gradient = read_gradient(r, version, t == fill::FocalGradient);
            break;
        case fill::RepeatingBitmap:
        case fill::ClippedBitmap:
        case fill::NonSmoothedRepeatingBitmap:
        case fill::NonSmoothedClippedBitmap:
            f.type = static_cast<FillStyle::Type>(t);
            f.bitmap_id = r.u16();
            f.matrix = read_matrix(r);
            f.bitmap = cx.bitmap(f.bitmap_id);
            set_bitmap_kind(f);
            break;
        default:
            r.fail();
            return false;
    }
    return r.ok();
}

void read_line_flags(io::Reader& r, LineStyle& l) {
    l.start_cap = static_cast<LineStyle::Cap>(std::min<uint32_t>(r.ubits(2), 2));
    l.join = static_cast<LineStyle::Join>(std::min<uint32_t>(r.ubits(2), 2));
    l.has_fill = r.bit();
    l.no_hscale = r.bit();
    l.no_vscale = r.bit();
    l.pixel_hinting = r.bit();
    r.ubits(5);
    l.no_close = r.bit();
    l.end_cap = static_cast<LineStyle::Cap>(std::min<uint32_t>(r.ubits(2), 2));
    r.align();
    if (l.join == LineStyle::Join::Miter) l.miter_limit = r.fixed8();
}

bool read_styles(Context& cx, io::Reader& r, int version, StyleTable& t) {
    unsigned n = r.u8();
    if (n == 0xff && version >= 2) n = r.u16();
    for (unsigned i = 0; i < n && r.ok(); ++i) {
        FillStyle f;
        if (!read_fill(cx, r, version, f)) return false;
        t.fills.push_back(std::move(f));
    }
    n = r.u8();
    if (n == 0xff) n = r.u16();
    for (unsigned i = 0; i < n && r.ok(); ++i) {
        LineStyle l;
        l.width = r.u16();
        if (version >= 4) {
            read_line_flags(r, l);
            if (l.has_fill) {
                if (!read_fill(cx, r, version, l.fill)) return false;
                if (l.fill.type == FillStyle::Type::Solid) l.color = l.fill.color;
            } else {
                l.color = read_rgba(r);
            }
        } else {
            l.color = version >= 3 ? read_rgba(r) : read_rgb(r);
        }
        t.lines.push_back(std::move(l));
    }
    return r.ok();
}

// Shape records up to the end record. new_table reads a style table when a
// record asks for one (null: not allowed, the flag is ignored). Coordinates
// are made absolute.
bool read_records(Context& cx, io::Reader& r, std::vector<ShapeRecord>& out,
                  const std::function<bool(io::Reader&)>& new_table, std::vector<StyleTable>* tables) {
    r.align();
    unsigned fill_bits = r.ubits(4);
    unsigned line_bits = r.ubits(4);
    int32_t x = 0, y = 0;
    while (r.ok()) {
        if (r.bit()) {
            ShapeRecord e;
            bool straight = r.bit();
            unsigned nb = r.ubits(4) + 2;
            if (straight) {
                e.type = ShapeRecord::Type::Line;
                int32_t dx = 0, dy = 0;
                if (r.bit()) {
                    dx = r.sbits(nb);
                    dy = r.sbits(nb);
                } else if (r.bit()) {
                    dy = r.sbits(nb);
                } else {
                    dx = r.sbits(nb);
                }
                x += dx;
                y += dy;
            } else {
                e.type = ShapeRecord::Type::Curve;
                e.cx = x + r.sbits(nb);
                e.cy = y + r.sbits(nb);
                x = e.cx + r.sbits(nb);
                y = e.cy + r.sbits(nb);
            }
            e.x = x;
            e.y = y;
            if (!cx.charge<ShapeRecord>()) return false;
            if (r.ok()) out.push_back(e);
            continue;
        }
        unsigned flags = r.ubits(5);
        if (flags == 0) break;  // end of shape
        ShapeRecord s;
        s.type = ShapeRecord::Type::StyleChange;
        if (flags & 1) {
            unsigned mb = r.ubits(5);
            s.move = true;
            s.move_x = x = r.sbits(mb);
            s.move_y = y = r.sbits(mb);
        }
        if (flags & 2) {
            s.set_fill0 = true;
            s.fill0 = r.ubits(fill_bits);
        }
        if (flags & 4) {
            s.set_fill1 = true;
            s.fill1 = r.ubits(fill_bits);
        }
        if (flags & 8) {
            s.set_line = true;
            s.line = r.ubits(line_bits);
        }
        if ((flags & 16) && new_table) {
            if (!new_table(r)) return false;
            s.new_styles = static_cast<int32_t>(tables->size() - 1);
            fill_bits = r.ubits(4);
            line_bits = r.ubits(4);
        }
        if (!cx.charge<ShapeRecord>()) return false;
        if (r.ok()) out.push_back(s);
    }
    return r.ok();
}

}  // namespace

bool read_shape_tag(Context& cx, io::Reader& r, int version) {
    auto s = std::make_shared<Shape>();
    s->id = r.u16();
    s->version = static_cast<uint8_t>(version);
    s->bounds = read_rect(r);
    s->edge_bounds = s->bounds;
    if (version >= 4) {
        s->edge_bounds = read_rect(r);
        uint8_t f = r.u8();
        s->uses_fill_winding_rule = f & 4;
        s->uses_non_scaling_strokes = f & 2;
        s->uses_scaling_strokes = f & 1;
    }
    s->styles.emplace_back();
    if (!read_styles(cx, r, version, s->styles[0])) return false;
    auto new_table = [&](io::Reader& rr) {
        s->styles.emplace_back();
        return read_styles(cx, rr, version, s->styles.back());
    };
    std::function<bool(io::Reader&)> nt;
    if (version >= 2) nt = new_table;
    if (!read_records(cx, r, s->records, nt, &s->styles)) return false;
    define(cx, std::move(s));
    return true;
}

bool read_glyph_shape(Context& cx, io::Reader& r, Shape& out) {
    out.styles.assign(1, StyleTable{});
    out.styles[0].fills.push_back(FillStyle{});
    if (!read_records(cx, r, out.records, nullptr, nullptr)) return false;
    // Glyphs carry no bounds in the file: those of the outline (controls included).
    bool first = true;
    auto grow = [&](int32_t x, int32_t y) {
        Rect& b = out.bounds;
        if (first) {
            b = {x, x, y, y};
            first = false;
        }
        b.x_min = std::min(b.x_min, x);
        b.x_max = std::max(b.x_max, x);
        b.y_min = std::min(b.y_min, y);
        b.y_max = std::max(b.y_max, y);
    };
    for (const auto& rec : out.records) {
        if (rec.type == ShapeRecord::Type::StyleChange) {
            if (rec.move) grow(rec.move_x, rec.move_y);
            continue;
        }
        if (rec.type == ShapeRecord::Type::Curve) grow(rec.cx, rec.cy);
        grow(rec.x, rec.y);
    }
    out.edge_bounds = out.bounds;
    return true;
}

namespace {

bool read_morph_fill(Context& cx, io::Reader& r, MorphFillStyle& m) {
    uint8_t t = r.u8();
    m.start.type = m.end.type = static_cast<FillStyle::Type>(t);
    switch (t) {
        case fill::Solid:
            m.start.color = read_rgba(r);
            m.end.color = read_rgba(r);
            break;
        case fill::LinearGradient:
        case fill::RadialGradient:
        case fill::FocalGradient: {
            m.start.matrix = read_matrix(r);
            m.end.matrix = read_matrix(r);
            r.align();
            unsigned spread = r.ubits(2);
            unsigned interp = r.ubits(2);
            unsigned count = r.ubits(4);
            for (Gradient* g : {&m.start.gradient, &m.end.gradient}) {
                g->spread = spread == 1 ? Gradient::Spread::Reflect
                          : spread == 2 ? Gradient::Spread::Repeat : Gradient::Spread::Pad;
                g->interpolation = interp == 1 ? Gradient::Interpolation::LinearRGB : Gradient::Interpolation::RGB;
            }
            for (unsigned i = 0; i < count; ++i) {
                GradientRecord a, b;
                a.ratio = r.u8();
                a.color = read_rgba(r);
                b.ratio = r.u8();
                b.color = read_rgba(r);
                m.start.gradient.records.push_back(a);
                m.end.gradient.records.push_back(b);
            }
            if (t == fill::FocalGradient) {
                m.start.gradient.focal_point = r.fixed8();
                m.end.gradient.focal_point = r.fixed8();
            }
            break;
        }
        case fill::RepeatingBitmap:
        case fill::ClippedBitmap:
        case fill::NonSmoothedRepeatingBitmap:
        case fill::NonSmoothedClippedBitmap:
            m.start.bitmap_id = m.end.bitmap_id = r.u16();
            m.start.matrix = read_matrix(r);
            m.end.matrix = read_matrix(r);
            m.start.bitmap = m.end.bitmap = cx.bitmap(m.start.bitmap_id);
            set_bitmap_kind(m.start);
            set_bitmap_kind(m.end);
            break;
        default:
            r.fail();
            return false;
    }
    return r.ok();
}

}  // namespace

bool read_morph_tag(Context& cx, io::Reader& r, int version) {
    auto m = std::make_shared<MorphShape>();
    m->id = r.u16();
    m->version = static_cast<uint8_t>(version);
    m->start_bounds = read_rect(r);
    m->end_bounds = read_rect(r);
    m->start_edge_bounds = m->start_bounds;
    m->end_edge_bounds = m->end_bounds;
    if (version >= 2) {
        m->start_edge_bounds = read_rect(r);
        m->end_edge_bounds = read_rect(r);
        uint8_t f = r.u8();
        m->uses_non_scaling_strokes = f & 2;
        m->uses_scaling_strokes = f & 1;
    }
    uint32_t offset = r.u32();
    size_t edges_base = r.pos();
    unsigned n = r.u8();
    if (n == 0xff) n = r.u16();
    for (unsigned i = 0; i < n && r.ok(); ++i) {
        MorphFillStyle f;
        if (!read_morph_fill(cx, r, f)) return false;
        m->fills.push_back(std::move(f));
    }
    n = r.u8();
    if (n == 0xff) n = r.u16();
    for (unsigned i = 0; i < n && r.ok(); ++i) {
        MorphLineStyle l;
        l.start.width = r.u16();
        l.end.width = r.u16();
        if (version >= 2) {
            read_line_flags(r, l.start);
            if (l.start.has_fill) {
                MorphFillStyle f;
                if (!read_morph_fill(cx, r, f)) return false;
                l.start.fill = f.start;
                l.end.fill = f.end;
                l.start.color = f.start.color;
                l.end.color = f.end.color;
            } else {
                l.start.color = read_rgba(r);
                l.end.color = read_rgba(r);
            }
            uint16_t w = l.end.width;
            RGBA c = l.end.color;
            FillStyle fill = l.end.fill;
            l.end = l.start;
            l.end.width = w;
            l.end.color = c;
            l.end.fill = fill;
        } else {
            l.start.color = read_rgba(r);
            l.end.color = read_rgba(r);
        }
        m->lines.push_back(std::move(l));
    }
    if (!r.ok()) return false;
    if (!read_records(cx, r, m->start_records, nullptr, nullptr)) return false;
    // The end edges start at the stated offset; trust it only when it lies in the tag.
    size_t end_pos = edges_base + offset;
    if (offset == 0 || end_pos > r.size()) return false;
    r.seek(end_pos);
    if (!read_records(cx, r, m->end_records, nullptr, nullptr)) return false;
    define(cx, std::move(m));
    return true;
}

}  // namespace swf::format::detail
