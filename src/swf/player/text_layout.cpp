// Edit text content: UTF-8 and HTML in and out, and the layout of a field's
// characters into lines and glyph runs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "swf/player/stage.h"
#include "swf/player/text_field.h"
#include "swf/io/xml_escape.h"

namespace swf::player {

std::u32string field_newlines(const std::u32string& s) {
    std::u32string out;
    for (char32_t c : s) out.push_back(c == '\n' ? U'\r' : c);
    return out;
}

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Tag {
    std::string name;  // lower case, "/p" for an end tag
    std::vector<std::pair<std::string, std::string>> attrs;  // names lower case
    const std::string* attr(const char* n) const {
        for (auto& [k, v] : attrs)
            if (k == n) return &v;
        return nullptr;
    }
};

Tag parse_tag(const std::string& body) {
    Tag t;
    size_t i = 0;
    while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    size_t s = i;
    while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i])) && body[i] != '/' ) ++i;
    if (i == s && i < body.size() && body[i] == '/') {
        ++i;
        while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    }
    t.name = lower(body.substr(s, i - s));
    while (i < body.size()) {
        while (i < body.size() && (std::isspace(static_cast<unsigned char>(body[i])) || body[i] == '/')) ++i;
        size_t ks = i;
        while (i < body.size() && body[i] != '=' && !std::isspace(static_cast<unsigned char>(body[i]))) ++i;
        std::string key = lower(body.substr(ks, i - ks));
        while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
        std::string val;
        if (i < body.size() && body[i] == '=') {
            ++i;
            while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
            if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
                char q = body[i++];
                size_t vs = i;
                while (i < body.size() && body[i] != q) ++i;
                val = body.substr(vs, i - vs);
                if (i < body.size()) ++i;
            } else {
                size_t vs = i;
                while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i]))) ++i;
                val = body.substr(vs, i - vs);
            }
        }
        if (!key.empty()) t.attrs.emplace_back(key, val);
    }
    return t;
}

// "&amp;" at i: the decoded characters and the length used, or 0.
size_t entity(const std::string& h, size_t i, std::string& out) {
    static const std::pair<const char*, const char*> ents[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", "\xc2\xa0"}};
    for (auto& [k, v] : ents)
        if (h.compare(i, std::strlen(k), k) == 0) {
            out = v;
            return std::strlen(k);
        }
    if (h.compare(i, 2, "&#") == 0) {
        size_t e = h.find(';', i);
        if (e != std::string::npos && e - i < 12) {
            std::string num = h.substr(i + 2, e - i - 2);
            long v = 0;
            char* end = nullptr;
            if (!num.empty() && (num[0] == 'x' || num[0] == 'X')) v = std::strtol(num.c_str() + 1, &end, 16);
            else v = std::strtol(num.c_str(), &end, 10);
            if (end && *end == 0 && v > 0 && v < 0x110000) {
                out = io::encode_utf8(std::u32string(1, static_cast<char32_t>(v)));
                return e - i + 1;
            }
        }
    }
    return 0;
}

double parse_number(const std::string& s, double fallback) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    return end == s.c_str() || !std::isfinite(v) ? fallback : std::clamp(v, -1e6, 1e6);
}

}  // namespace

RichText parse_html(const std::string& h, const CharFormat& base, bool multiline, bool condense_white) {
    RichText out;
    std::vector<CharFormat> stack{base};
    std::vector<std::string> open;  // tag names matching stack[1..]
    bool last_space = false;
    auto push_char = [&](char32_t c) {
        // Line ends in the source break lines unless white space is condensed.
        if (c == '\n' || c == '\r') c = condense_white ? U' ' : U'\r';
        if (condense_white) {
            bool sp = c == ' ' || c == '\t';
            if (sp) {
                if (last_space || out.text.empty() || out.text.back() == '\r') return;
                c = ' ';
            }
            last_space = sp;
        }
        out.text.push_back(c);
        out.formats.push_back(stack.back());
    };
    auto end_paragraph = [&] {
        if (!multiline) return;
        out.text.push_back(U'\r');
        out.formats.push_back(stack.back());
        last_space = false;
    };
    auto close = [&](const std::string& name) {
        for (size_t k = open.size(); k-- > 0;)
            if (open[k] == name) {
                open.resize(k);
                stack.resize(k + 1);
                return;
            }
    };
    bool in_paragraph = false;  // a P or LI is open whose end breaks the line
    for (size_t i = 0; i < h.size();) {
        char c = h[i];
        if (c == '<') {
            size_t e = h.find('>', i);
            if (e == std::string::npos) break;
            Tag t = parse_tag(h.substr(i + 1, e - i - 1));
            i = e + 1;
            if (t.name.empty()) continue;
            if (t.name[0] == '/') {
                std::string n = t.name.substr(1);
                if ((n == "p" || n == "li") && in_paragraph) {
                    end_paragraph();
                    in_paragraph = false;
                }
                close(n);
                continue;
            }
            CharFormat f = stack.back();
            if (t.name == "br" || t.name == "sbr") {
                end_paragraph();
                continue;
            }
            if (t.name == "p") {
                if (in_paragraph && !out.text.empty() && out.text.back() != '\r') end_paragraph();
                in_paragraph = true;
                if (auto* a = t.attr("align")) {
                    std::string v = lower(*a);
                    f.align = v == "right" ? 1 : v == "center" ? 2 : v == "justify" ? 3 : v == "left" ? 0 : f.align;
                }
            } else if (t.name == "li") {
                if (in_paragraph && !out.text.empty() && out.text.back() != '\r') end_paragraph();
                in_paragraph = true;
                f.bullet = true;
            } else if (t.name == "font") {
                if (auto* a = t.attr("face")) f.font = *a;
                if (auto* a = t.attr("size")) {
                    const std::string& v = *a;
                    double n = parse_number(v[0] == '+' ? v.substr(1) : v, NAN);
                    if (!std::isnan(n)) f.size = std::clamp(v[0] == '+' || v[0] == '-' ? f.size + n : n, 0.0, 10000.0);
                }
                if (auto* a = t.attr("color")) {
                    std::string v = *a;
                    if (!v.empty() && v[0] == '#') v = v.substr(1);
                    f.color = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 16)) & 0xffffff;
                }
                if (auto* a = t.attr("letterspacing")) f.letter_spacing = parse_number(*a, f.letter_spacing);
                if (auto* a = t.attr("kerning")) f.kerning = parse_number(*a, 0) != 0;
            } else if (t.name == "b") {
                f.bold = true;
            } else if (t.name == "i") {
                f.italic = true;
            } else if (t.name == "u") {
                f.underline = true;
            } else if (t.name == "a") {
                if (auto* a = t.attr("href")) f.url = *a;
                if (auto* a = t.attr("target")) f.target = *a;
            } else if (t.name == "textformat") {
                if (auto* a = t.attr("leftmargin")) f.left_margin = parse_number(*a, f.left_margin);
                if (auto* a = t.attr("rightmargin")) f.right_margin = parse_number(*a, f.right_margin);
                if (auto* a = t.attr("indent")) f.indent = parse_number(*a, f.indent);
                if (auto* a = t.attr("leading")) f.leading = parse_number(*a, f.leading);
                if (auto* a = t.attr("blockindent")) f.block_indent = parse_number(*a, f.block_indent);
                if (auto* a = t.attr("tabstops")) {
                    f.tab_stops.clear();
                    size_t p = 0;
                    while (p <= a->size() && f.tab_stops.size() < 64) {
                        size_t q = a->find(',', p);
                        if (q == std::string::npos) q = a->size();
                        f.tab_stops.push_back(parse_number(a->substr(p, q - p), 0));
                        p = q + 1;
                    }
                }
            } else {
                continue;  // unknown tags are dropped, their text kept
            }
            if (open.size() < 256) {
                open.push_back(t.name);
                stack.push_back(f);
            }
        } else if (c == '&') {
            std::string dec;
            size_t n = entity(h, i, dec);
            if (n) {
                for (char32_t d : io::decode_utf8(dec)) push_char(d);
                i += n;
            } else {
                push_char('&');
                ++i;
            }
        } else {
            size_t j = i;
            while (j < h.size() && h[j] != '<' && h[j] != '&') ++j;
            for (char32_t d : io::decode_utf8(h.substr(i, j - i))) push_char(d);
            i = j;
        }
    }
    // Paragraph attributes are the paragraph's first character's.
    size_t p0 = 0;
    for (size_t k = 0; k <= out.text.size(); ++k) {
        if (k == out.text.size() || out.text[k] == '\r') {
            for (size_t m = p0 + 1; m <= k && m < out.text.size(); ++m) {
                CharFormat& d = out.formats[m];
                const CharFormat& s = out.formats[p0];
                d.align = s.align, d.left_margin = s.left_margin, d.right_margin = s.right_margin;
                d.indent = s.indent, d.leading = s.leading, d.block_indent = s.block_indent;
                d.bullet = s.bullet, d.tab_stops = s.tab_stops;
            }
            p0 = k + 1;
        }
    }
    return out;
}

namespace {

std::string fmt_number(double v) {
    char buf[32];
    if (v == std::floor(v) && std::fabs(v) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", v);
    else std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string open_font(const CharFormat& f) {
    char col[16];
    std::snprintf(col, sizeof col, "#%06X", f.color & 0xffffff);
    return "<FONT FACE=\"" + f.font + "\" SIZE=\"" + fmt_number(f.size) + "\" COLOR=\"" + col + "\" LETTERSPACING=\"" +
           fmt_number(f.letter_spacing) + "\" KERNING=\"" + (f.kerning ? "1" : "0") + "\">";
}

bool same_run(const CharFormat& a, const CharFormat& b) {
    return a.font == b.font && a.size == b.size && a.color == b.color && a.bold == b.bold && a.italic == b.italic &&
           a.underline == b.underline && a.url == b.url && a.target == b.target &&
           a.letter_spacing == b.letter_spacing && a.kerning == b.kerning;
}

void paragraph_html(std::string& out, const RichText& t, size_t s, size_t e, const CharFormat& pf) {
    std::string tf;
    if (pf.left_margin) tf += " LEFTMARGIN=\"" + fmt_number(pf.left_margin) + "\"";
    if (pf.right_margin) tf += " RIGHTMARGIN=\"" + fmt_number(pf.right_margin) + "\"";
    if (pf.indent) tf += " INDENT=\"" + fmt_number(pf.indent) + "\"";
    if (pf.leading) tf += " LEADING=\"" + fmt_number(pf.leading) + "\"";
    if (pf.block_indent) tf += " BLOCKINDENT=\"" + fmt_number(pf.block_indent) + "\"";
    if (!pf.tab_stops.empty()) {
        std::string ts;
        for (double v : pf.tab_stops) ts += (ts.empty() ? "" : ",") + fmt_number(v);
        tf += " TABSTOPS=\"" + ts + "\"";
    }
    if (!tf.empty()) out += "<TEXTFORMAT" + tf + ">";
    static const char* const aligns[] = {"LEFT", "RIGHT", "CENTER", "JUSTIFY"};
    out += pf.bullet ? std::string("<LI>") : std::string("<P ALIGN=\"") + aligns[pf.align & 3] + "\">";
    // The paragraph's first format's FONT wraps it; runs nest inside with
    // the FONT values they change and their own A, B, I and U.
    const CharFormat& base = t.formats[s];
    out += open_font(base);
    for (size_t k = s; k < e;) {
        const CharFormat& f = t.formats[k];
        size_t j = k;
        while (j < e && same_run(t.formats[j], f)) ++j;
        std::string attrs, open, close;
        if (f.font != base.font) attrs += " FACE=\"" + f.font + "\"";
        if (f.size != base.size) attrs += " SIZE=\"" + fmt_number(f.size) + "\"";
        if (f.color != base.color) {
            char col[16];
            std::snprintf(col, sizeof col, "#%06X", f.color & 0xffffff);
            attrs += std::string(" COLOR=\"") + col + "\"";
        }
        if (f.letter_spacing != base.letter_spacing) attrs += " LETTERSPACING=\"" + fmt_number(f.letter_spacing) + "\"";
        if (f.kerning != base.kerning) attrs += std::string(" KERNING=\"") + (f.kerning ? "1" : "0") + "\"";
        if (!attrs.empty()) open += "<FONT" + attrs + ">", close = "</FONT>";
        if (!f.url.empty()) {
            open += "<A HREF=\"" + f.url + "\" TARGET=\"" + f.target + "\">";
            close = "</A>" + close;
        }
        if (f.bold) open += "<B>", close = "</B>" + close;
        if (f.italic) open += "<I>", close = "</I>" + close;
        if (f.underline) open += "<U>", close = "</U>" + close;
        out += open;
        io::append_xml_escaped(out, io::encode_utf8(std::u32string_view(t.text).substr(k, j - k)));
        k = j;
        out += close;
    }
    out += "</FONT>";
    out += pf.bullet ? "</LI>" : "</P>";
    if (!tf.empty()) out += "</TEXTFORMAT>";
}

}  // namespace

std::string to_html(const RichText& t, const CharFormat&) {
    // Every break ends a paragraph; text after the last one is one more.
    std::string out;
    const size_t n = t.text.size();
    for (size_t s = 0; s < n;) {
        size_t k = s;
        while (k < n && t.text[k] != '\r') ++k;
        paragraph_html(out, t, s, k, t.formats[s]);
        s = k + 1;
    }
    return out;
}

namespace {

struct Metrics {
    double ascent, descent;  // twips
};

Metrics metrics_of(const format::Font* font, double size_tw) {
    if (font && font->has_layout && font->em_square > 0) {
        double s = size_tw / font->em_square;
        return {std::floor(font->ascent * s), std::floor(font->descent * s)};  // whole twips, as advances
    }
    return {0.905 * size_tw, 0.212 * size_tw};
}

double advance_of(const format::Font* font, char32_t code, double size_tw) {
    if (font) {
        int g = font->glyph_for_code(code);
        // Flash lays edit text out in whole twips: advances are truncated.
        if (g >= 0 && font->has_layout && font->em_square > 0)
            return std::floor(font->glyphs[g].advance * size_tw / font->em_square);
        return 0.5 * size_tw;  // no layout table: an even pitch
    }
    return code == ' ' ? 0.28 * size_tw : 0.56 * size_tw;
}

}  // namespace

FieldLayout layout_field(const FieldGeometry& g, const RichText& t) {
    FieldLayout out;
    const double gutter = 40;  // 2 px inside the field's border
    const size_t n = t.text.size();
    // Each character's font: the one its format names, or the field's own.
    std::vector<std::shared_ptr<const format::Font>> fonts(n);
    for (size_t k = 0; k < n; ++k) {
        if (k > 0 && t.formats[k].font == t.formats[k - 1].font) fonts[k] = fonts[k - 1];
        else fonts[k] = g.font_named ? g.font_named(t.formats[k].font) : nullptr;
        if (!fonts[k]) fonts[k] = g.font;
        if (fonts[k] && fonts[k]->glyphs.empty()) fonts[k] = nullptr;
    }
    auto font_at = [&](size_t k) -> const format::Font* { return k < n ? fonts[k].get() : nullptr; };
    auto missing = [&](size_t k) { return g.embedded && !font_at(k); };
    auto shown = [&](size_t k) -> char32_t { return g.password ? U'*' : t.text[k]; };
    auto adv = [&](size_t k) {
        const CharFormat& f = t.formats[k];
        if (missing(k)) return 0.0;
        return advance_of(font_at(k), shown(k), f.size * 20) + f.letter_spacing * 20;
    };
    // Lines: [start, end) ranges, broken at every '\r' (single-line fields too:
    // only typing and HTML paragraphs heed multiline) and by wrapping.
    std::vector<std::pair<size_t, size_t>> ranges;
    size_t s = 0;
    for (size_t k = 0; k <= n; ++k) {
        if (k < n && t.text[k] != '\r') continue;
        ranges.emplace_back(s, k);
        s = k + 1;
    }
    if (g.word_wrap) {
        std::vector<std::pair<size_t, size_t>> wrapped;
        for (auto [a, b] : ranges) {
            const CharFormat& pf = a < n ? t.formats[a] : CharFormat{};
            double width = g.bounds.x_max - g.bounds.x_min - 2 * gutter - (pf.left_margin + pf.right_margin + pf.block_indent) * 20;
            size_t ls = a;
            double w = pf.indent * 20;
            size_t last_space = std::string::npos;
            for (size_t k = a; k < b; ++k) {
                double ak = adv(k);
                if (w + ak > width && k > ls && t.text[k] != ' ') {
                    size_t cut = last_space != std::string::npos ? last_space + 1 : k;
                    wrapped.emplace_back(ls, cut);
                    ls = cut;
                    w = 0;
                    for (size_t m = ls; m < k; ++m) w += adv(m);
                    last_space = std::string::npos;
                }
                if (t.text[k] == ' ') last_space = k;
                w += ak;
            }
            wrapped.emplace_back(ls, b);
        }
        ranges = std::move(wrapped);
    }
    double top = 0;
    for (size_t li = 0; li < ranges.size(); ++li) {
        auto [a, b] = ranges[li];
        LineInfo line;
        line.start = a, line.end = b;
        line.top = top;
        // A line's height is its largest character's (an empty line: the next character's format).
        size_t fk = a < n ? a : (n ? n - 1 : 0);
        double asc = 0, desc = 0, lead = 0;
        if (n == 0) {
            Metrics m = metrics_of(g.font.get(), 12 * 20);
            asc = m.ascent, desc = m.descent;
        }
        for (size_t k = a; k < std::max(b, a + 1) && k < n; ++k) {
            if (k >= b && k != fk) break;
            if (missing(k)) continue;
            Metrics m = metrics_of(font_at(k), t.formats[k].size * 20);
            asc = std::max(asc, m.ascent), desc = std::max(desc, m.descent);
            lead = std::max(lead, t.formats[k].leading * 20);
        }
        line.ascent = asc, line.descent = desc, line.leading = lead;
        const CharFormat pf = a < n ? t.formats[a] : (n ? t.formats[n - 1] : CharFormat{});
        format::TextRun run;
        double x = 0;
        double y = std::floor(g.bounds.y_min + gutter + top + asc);
        line.baseline = y;
        auto flush = [&] {
            if (!run.glyphs.empty()) out.runs.push_back(run);
            run.glyphs.clear();
        };
        size_t first_run = out.runs.size();
        for (size_t k = a; k < b; ++k) {
            const CharFormat& f = t.formats[k];
            char32_t ch = shown(k);
            format::RGBA col{static_cast<uint8_t>(f.color >> 16), static_cast<uint8_t>(f.color >> 8),
                             static_cast<uint8_t>(f.color), 255};
            const format::Font* font = font_at(k);
            if (run.glyphs.empty() || run.height != f.size * 20 || !(run.color == col) || run.font.get() != font) {
                flush();
                run.font = fonts[k];
                run.font_id = font ? font->id : 0;
                run.color = col;
                run.height = f.size * 20;
                run.y = y;
            }
            int gi = font ? font->glyph_for_code(ch) : -1;
            if ((!font && !missing(k)) || gi >= 0) {
                format::GlyphEntry ge;
                ge.index = gi < 0 ? 0 : static_cast<uint32_t>(gi);
                ge.code = ch;
                ge.x = x;
                run.glyphs.push_back(ge);
            }
            line.x.push_back(x);
            x += adv(k);
        }
        line.x.push_back(x);
        flush();
        // Trailing spaces take no room when aligning.
        double w = x;
        for (size_t k = b; k > a && t.text[k - 1] == ' '; --k) w -= adv(k - 1);
        line.width = w;
        double left = g.bounds.x_min + gutter + (pf.left_margin + pf.block_indent) * 20;
        double right = g.bounds.x_max - gutter - pf.right_margin * 20;
        double start = left + (li == 0 || (a > 0 && t.text[a - 1] == '\r') ? pf.indent * 20 : 0);
        if (pf.align == 1) start = right - w;
        else if (pf.align == 2) start = left + (right - left - w) / 2;
        for (size_t r = first_run; r < out.runs.size(); ++r)
            for (auto& ge : out.runs[r].glyphs) ge.x += start;
        for (double& cx : line.x) cx += start;
        // textWidth counts the trailing spaces alignment leaves out, except
        // (SWF 8 on) on right and centred lines.
        double counted = g.trim_aligned_spaces && (pf.align == 1 || pf.align == 2) ? w : x;
        out.text_width = std::max(out.text_width, counted + (li == 0 ? pf.indent * 20 : 0) + (pf.left_margin + pf.block_indent + pf.right_margin) * 20);
        top += asc + desc + lead;
        out.lines.push_back(line);
    }
    // The last line's leading counts only when it is the only line.
    if (!ranges.empty() && n > 0) out.text_height = top - (out.lines.size() > 1 ? out.lines.back().leading : 0);
    return out;
}

size_t char_at(const FieldLayout& layout, double x, double y) {
    for (const LineInfo& line : layout.lines) {
        if (y < line.baseline - line.ascent || y >= line.baseline + line.descent + line.leading) continue;
        for (size_t i = 0; i + 1 < line.x.size(); ++i)
            if (x >= line.x[i] && x < line.x[i + 1]) return line.start + i;
        break;
    }
    return std::string::npos;
}

std::vector<format::TextRun> layout_edit_text(const format::EditText& e, const std::string& raw) {
    CharFormat base;
    if (e.font) base.font = e.font->name;
    base.size = e.font_height / 20.0;
    base.color = (uint32_t(e.color.r) << 16) | (uint32_t(e.color.g) << 8) | e.color.b;
    base.align = static_cast<int>(e.align);
    base.left_margin = e.left_margin / 20.0, base.right_margin = e.right_margin / 20.0;
    base.indent = e.indent / 20.0, base.leading = e.leading / 20.0;
    RichText t;
    if (e.html) {
        t = parse_html(raw, base, e.multiline, false);
    } else {
        t.text = field_newlines(io::decode_utf8(raw));
        t.formats.assign(t.text.size(), base);
    }
    FieldGeometry g;
    g.bounds = e.bounds;
    g.word_wrap = e.word_wrap, g.password = e.password;
    if (e.use_outlines) g.font = e.font;
    return layout_field(g, t).runs;
}

}  // namespace swf::player
