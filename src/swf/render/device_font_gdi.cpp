// Device fonts on Windows: GDI gives the installed fonts' unhinted outlines
// and text metrics. Fonts are made at one em a pixel per font unit, so every
// figure GDI returns is in font units.
#include <windows.h>

#include <map>
#include <vector>

#include "swf/render/device_font.h"

namespace swf::render {

namespace {

std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string narrow(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 1 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

HFONT make_font(const std::wstring& family, bool bold, bool italic, LONG height) {
    LOGFONTW lf{};
    lf.lfHeight = -height;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lstrcpynW(lf.lfFaceName, family.c_str(), LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

double fixed(FIXED f) { return f.value + f.fract / 65536.0; }

class GdiFont final : public SystemFont {
public:
    GdiFont(HDC dc, HFONT font, HGDIOBJ old, std::string family, UINT em)
        : dc_(dc), font_(font), old_(old), family_(std::move(family)), em_(em) {
        DWORD n = GetKerningPairsW(dc_, 0, nullptr);
        if (n > 0 && n != GDI_ERROR) {
            std::vector<KERNINGPAIR> pairs(n);
            n = GetKerningPairsW(dc_, n, pairs.data());
            for (DWORD i = 0; i < n && i < pairs.size(); ++i)
                kerning_[(uint32_t(pairs[i].wFirst) << 16) | pairs[i].wSecond] = pairs[i].iKernAmount;
        }
    }
    ~GdiFont() override {
        SelectObject(dc_, old_);
        DeleteObject(font_);
        DeleteDC(dc_);
    }

    std::string family() const override { return family_; }
    double units_per_em() const override { return em_; }

    void metrics(double& ascent, double& descent, double& leading) const override {
        TEXTMETRICW tm{};
        GetTextMetricsW(dc_, &tm);
        ascent = tm.tmAscent, descent = tm.tmDescent, leading = tm.tmExternalLeading;
    }

    bool has_char(char32_t c) const override {
        if (c > 0xffff) return false;
        WCHAR w = WCHAR(c);
        WORD index = 0xffff;
        return GetGlyphIndicesW(dc_, &w, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == 1 && index != 0xffff;
    }

    bool outline(char32_t c, OutlineSink& sink, double& advance) const override {
        if (c > 0xffff) return false;
        const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        GLYPHMETRICS gm{};
        const UINT format = GGO_NATIVE | GGO_UNHINTED;
        const DWORD size = GetGlyphOutlineW(dc_, UINT(c), format, &gm, 0, nullptr, &identity);
        if (size == GDI_ERROR) return false;
        advance = gm.gmCellIncX;
        if (size == 0) return true;  // a blank glyph (space)
        std::vector<BYTE> buf(size);
        if (GetGlyphOutlineW(dc_, UINT(c), format, &gm, size, buf.data(), &identity) == GDI_ERROR) return false;
        // Contours: a TTPOLYGONHEADER, then its TTPOLYCURVE records.
        for (DWORD at = 0; at + sizeof(TTPOLYGONHEADER) <= size;) {
            const auto* head = reinterpret_cast<const TTPOLYGONHEADER*>(buf.data() + at);
            if (head->cb < sizeof(TTPOLYGONHEADER) || at + head->cb > size) break;
            double x = fixed(head->pfxStart.x), y = fixed(head->pfxStart.y);
            sink.move_to(x, y);
            for (DWORD p = at + sizeof(TTPOLYGONHEADER); p + sizeof(TTPOLYCURVE) - sizeof(POINTFX) <= at + head->cb;) {
                const auto* curve = reinterpret_cast<const TTPOLYCURVE*>(buf.data() + p);
                const DWORD bytes = sizeof(TTPOLYCURVE) + (curve->cpfx > 0 ? curve->cpfx - 1 : 0) * sizeof(POINTFX);
                if (curve->cpfx == 0 || p + bytes > at + head->cb) break;
                const POINTFX* pt = curve->apfx;
                if (curve->wType == TT_PRIM_LINE) {
                    for (WORD i = 0; i < curve->cpfx; ++i) sink.line_to(fixed(pt[i].x), fixed(pt[i].y));
                } else if (curve->wType == TT_PRIM_QSPLINE) {
                    // A quadratic B-spline: on-curve points lie midway
                    // between consecutive control points, the last is given.
                    for (WORD i = 0; i + 1 < curve->cpfx; ++i) {
                        const double cx = fixed(pt[i].x), cy = fixed(pt[i].y);
                        double ex = fixed(pt[i + 1].x), ey = fixed(pt[i + 1].y);
                        if (i + 2 < curve->cpfx) ex = (cx + ex) / 2, ey = (cy + ey) / 2;
                        sink.quad_to(cx, cy, ex, ey);
                    }
                } else if (curve->wType == TT_PRIM_CSPLINE) {
                    for (WORD i = 0; i + 2 < curve->cpfx; i += 3)
                        sink.cubic_to(fixed(pt[i].x), fixed(pt[i].y), fixed(pt[i + 1].x), fixed(pt[i + 1].y),
                                      fixed(pt[i + 2].x), fixed(pt[i + 2].y));
                }
                p += bytes;
            }
            at += head->cb;
        }
        return true;
    }

    double kerning(char32_t left, char32_t right) const override {
        if (left > 0xffff || right > 0xffff) return 0;
        auto it = kerning_.find((uint32_t(left) << 16) | uint32_t(right));
        return it == kerning_.end() ? 0 : it->second;
    }

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ old_;
    std::string family_;
    UINT em_;
    std::map<uint32_t, int> kerning_;
};

// The font GDI gives for the family, made at its em size; null when GDI
// substitutes another family (unless any family will do).
std::unique_ptr<SystemFont> open_gdi(const std::string& family, bool bold, bool italic, bool any_family) {
    const std::wstring name = widen(family);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    HFONT probe = make_font(name, bold, italic, 1024);
    HGDIOBJ old = SelectObject(dc, probe);
    WCHAR got[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, got);
    UINT em = 0;
    OUTLINETEXTMETRICW otm{};
    otm.otmSize = sizeof otm;
    if (GetOutlineTextMetricsW(dc, sizeof otm, &otm) != 0) em = otm.otmEMSquare;
    SelectObject(dc, old);
    DeleteObject(probe);
    if (em == 0 || (!any_family && lstrcmpiW(got, name.c_str()) != 0)) {
        DeleteDC(dc);
        return nullptr;
    }
    HFONT font = make_font(got, bold, italic, LONG(em));
    old = SelectObject(dc, font);
    return std::make_unique<GdiFont>(dc, font, old, narrow(got), em);
}

}  // namespace

std::unique_ptr<SystemFont> open_system_font(const std::string& family, bool bold, bool italic) {
    // Every Windows has the core fonts; whatever GDI gives for them (a
    // replacement the system maps them to) is the font to use.
    const bool core = lstrcmpiA(family.c_str(), "Arial") == 0 || lstrcmpiA(family.c_str(), "Times New Roman") == 0 ||
                      lstrcmpiA(family.c_str(), "Courier New") == 0;
    return open_gdi(family, bold, italic, core);
}

std::unique_ptr<SystemFont> open_fallback_font(char32_t c, bool bold, bool italic) {
    // Windows has no call for "a font with this character": try the fonts
    // with the widest coverage that ship with it.
    static const char* const wide_fonts[] = {
        "Arial Unicode MS", "Segoe UI", "Segoe UI Symbol", "Lucida Sans Unicode", "Tahoma", "Microsoft Sans Serif",
        "MS UI Gothic", "SimSun", "Gulim", "Malgun Gothic", "Microsoft YaHei", "Nirmala UI", "Ebrima",
        "Cambria Math",
    };
    for (const char* name : wide_fonts) {
        std::unique_ptr<SystemFont> f = open_gdi(name, bold, italic, false);
        if (f && f->has_char(c)) return f;
    }
    return nullptr;
}

}  // namespace swf::render
