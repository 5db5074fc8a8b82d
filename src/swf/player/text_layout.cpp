// Edit text layout: the field's text broken into lines and glyph runs.
#include <cmath>
#include <cstring>

#include "swf/player/stage.h"

namespace swf::player {

namespace {

// UTF-8 to code points; bad bytes become U+FFFD.
std::u32string decode_utf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        uint32_t cp;
        int n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c & 0xe0) == 0xc0) { cp = c & 0x1f; n = 2; }
        else if ((c & 0xf0) == 0xe0) { cp = c & 0x0f; n = 3; }
        else if ((c & 0xf8) == 0xf0) { cp = c & 0x07; n = 4; }
        else { out.push_back(0xfffd); ++i; continue; }
        if (i + n > s.size()) { out.push_back(0xfffd); break; }
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// The visible text of an HTML field: tags dropped, <br> and </p> as line
// breaks, the usual entities decoded.
std::string strip_html(const std::string& h) {
    std::string out;
    for (size_t i = 0; i < h.size();) {
        if (h[i] == '<') {
            size_t e = h.find('>', i);
            if (e == std::string::npos) break;
            std::string tag = h.substr(i + 1, e - i - 1);
            for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (tag.rfind("br", 0) == 0 || tag == "/p") out.push_back('\n');
            i = e + 1;
        } else if (h[i] == '&') {
            static const std::pair<const char*, const char*> ents[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", " "}};
            bool done = false;
            for (auto& [k, v] : ents)
                if (h.compare(i, std::strlen(k), k) == 0) {
                    out += v;
                    i += std::strlen(k);
                    done = true;
                    break;
                }
            if (!done) out.push_back(h[i++]);
        } else {
            out.push_back(h[i++]);
        }
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

std::vector<format::TextRun> layout_edit_text(const format::EditText& e, const std::string& raw) {
    std::vector<format::TextRun> runs;
    std::u32string text = decode_utf8(e.html ? strip_html(raw) : raw);
    if (text.empty()) return runs;
    const format::Font* font = e.use_outlines && e.font && !e.font->glyphs.empty() ? e.font.get() : nullptr;
    double size = e.font_height;
    double em = font ? font->em_square : 1024;
    double scale = size / em;
    // Device fonts: metrics of a plain sans face, in em units.
    double ascent = font && font->has_layout ? font->ascent * scale : 0.9 * size;
    double descent = font && font->has_layout ? font->descent * scale : 0.22 * size;
    auto advance = [&](uint32_t code, int glyph) -> double {
        if (font) {
            // Flash lays edit text out in whole twips: advances are truncated.
            if (glyph >= 0 && font->has_layout) return std::floor(font->glyphs[glyph].advance * scale);
            return 0.5 * size;  // no layout table: an even pitch
        }
        return code == ' ' ? 0.28 * size : 0.56 * size;
    };
    const double gutter = 40;  // 2 px inside the field's border
    double left = e.bounds.x_min + gutter + e.left_margin;
    double right = e.bounds.x_max - gutter - e.right_margin;
    double width = right - left;
    std::vector<std::u32string> lines;
    std::u32string cur;
    for (char32_t ch : text) {
        if (ch == '\r' || ch == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(ch);
        }
    }
    lines.push_back(cur);
    if (!e.multiline && lines.size() > 1) {
        std::u32string joined;
        for (auto& l : lines) joined += l;
        lines = {joined};
    }
    // Word wrap: break at the last space that keeps the line inside the field.
    if (e.word_wrap && width > 0) {
        std::vector<std::u32string> wrapped;
        for (auto& l : lines) {
            std::u32string line;
            double w = 0;
            size_t last_space = std::u32string::npos;
            for (char32_t ch : l) {
                int g = font ? font->glyph_for_code(ch) : -1;
                double a = advance(ch, g);
                if (w + a > width && !line.empty() && ch != ' ') {
                    if (last_space != std::u32string::npos) {
                        std::u32string rest = line.substr(last_space + 1);
                        line.resize(last_space);
                        wrapped.push_back(line);
                        line = rest;
                    } else {
                        wrapped.push_back(line);
                        line.clear();
                    }
                    w = 0;
                    for (char32_t r : line) w += advance(r, font ? font->glyph_for_code(r) : -1);
                    last_space = std::u32string::npos;
                }
                if (ch == ' ') last_space = line.size();
                line.push_back(ch);
                w += a;
            }
            wrapped.push_back(line);
        }
        lines = std::move(wrapped);
    }
    double y = std::floor(e.bounds.y_min + gutter + ascent);
    double line_height = ascent + descent + e.leading;
    for (const auto& l : lines) {
        format::TextRun run;
        run.font = font ? e.font : nullptr;
        run.font_id = e.font_id;
        run.color = e.color;
        run.height = size;
        run.y = y;
        double x = 0;
        for (char32_t ch : l) {
            int g = font ? font->glyph_for_code(ch) : -1;
            if (font && g < 0) {
                x += advance(ch, g);
                continue;
            }
            format::GlyphEntry ge;
            ge.index = g < 0 ? 0 : static_cast<uint32_t>(g);
            ge.code = ch;
            ge.x = x;
            run.glyphs.push_back(ge);
            x += advance(ch, g);
        }
        double start = left + e.indent;
        switch (e.align) {
            case format::EditText::Align::Right: start = right - x; break;
            case format::EditText::Align::Center: start = left + (width - x) / 2; break;
            default: break;
        }
        for (auto& g : run.glyphs) g.x += start;
        if (!run.glyphs.empty()) runs.push_back(std::move(run));
        y += line_height;
    }
    return runs;
}

}  // namespace swf::player
