// A label whose font may be underlined and whose caption is also its window
// text (so other programs, and the bench, can read it), optionally sized to
// its text. The links of the settings dialog are such labels with a click
// event; TLabel draws the hand cursor for them.
#pragma once

#include "forms/forms.h"

namespace forms {

class TCaptionLabel : public TLabel {
public:
    explicit TCaptionLabel(TWinControl* parent);
    ~TCaptionLabel() override;

    void SetCaption(const std::string& text) override;
    void SetUnderline(bool underline);
    // DT_LEFT, DT_CENTER or DT_RIGHT.
    void SetTextAlignment(UINT dt_flags);
    // Width and height of the caption in the label's font.
    void AutoSize();

protected:
    void Paint(HDC dc, const RECT& client) override;
    void FontChanged() override;

private:
    void MakeFont();

    bool underline_ = false;
    UINT text_alignment_ = DT_LEFT;
    HFONT underline_font_ = nullptr;
};

}  // namespace forms
