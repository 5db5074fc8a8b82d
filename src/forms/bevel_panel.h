// A panel with a 1-pixel raised bevel drawn inside its edge (light above and
// left, shadow below and right), as the settings dialog's panels have.
#pragma once

#include "forms/forms.h"

namespace forms {

class TBevelPanel : public TPanel {
public:
    explicit TBevelPanel(TWinControl* parent) : TPanel(parent) {}
    static constexpr int kBevelWidth = 1;

protected:
    void Paint(HDC dc, const RECT& client) override;
};

}  // namespace forms
