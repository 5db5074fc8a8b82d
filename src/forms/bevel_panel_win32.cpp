#include "forms/bevel_panel.h"

namespace forms {

void TBevelPanel::Paint(HDC dc, const RECT& client) {
    TPanel::Paint(dc, client);
    RECT edge = client;
    DrawEdge(dc, &edge, BDR_RAISEDOUTER, BF_RECT);
}

}  // namespace forms
