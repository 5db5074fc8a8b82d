#include "forms/caption_label.h"

namespace forms {

TCaptionLabel::TCaptionLabel(TWinControl* parent) : TLabel(parent) { MakeFont(); }

TCaptionLabel::~TCaptionLabel() {
    if (underline_font_) DeleteObject(underline_font_);
}

void TCaptionLabel::SetCaption(const std::string& text) {
    TLabel::SetCaption(text);
    if (hwnd_) SetWindowTextA(hwnd_, text.c_str());
}

void TCaptionLabel::SetUnderline(bool underline) {
    underline_ = underline;
    MakeFont();
    Invalidate();
}

void TCaptionLabel::SetTextAlignment(UINT dt_flags) {
    text_alignment_ = dt_flags;
    Invalidate();
}

void TCaptionLabel::FontChanged() {
    TLabel::FontChanged();
    MakeFont();
}

// The base class's font has no underline; this one is the same font with it.
void TCaptionLabel::MakeFont() {
    if (underline_font_) DeleteObject(underline_font_);
    const TFont& f = Font();
    underline_font_ = CreateFontA(f.Height, 0, 0, 0, f.Bold ? FW_BOLD : FW_NORMAL, FALSE, underline_ ? TRUE : FALSE,
                        FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, f.Name.c_str());
}

void TCaptionLabel::AutoSize() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, underline_font_);
    SIZE size{};
    const std::string& text = Caption();
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    SetBounds(Left(), Top(), size.cx, size.cy);
}

void TCaptionLabel::Paint(HDC dc, const RECT& client) {
    TWinControl::Paint(dc, client);  // the background
    HGDIOBJ old = SelectObject(dc, underline_font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Font().Color);
    RECT r = client;
    const std::string& text = Caption();
    DrawTextA(dc, text.c_str(), int(text.size()), &r, text_alignment_ | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(dc, old);
}

}  // namespace forms
