#include "swf/player/focus_highlight.h"

#include <algorithm>
#include <cmath>

#include "swf/player/drawing.h"

namespace swf::player {

namespace {

void rectangle(Drawing& d, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    d.move_to(x0, y0);
    d.line_to(x1, y0);
    d.line_to(x1, y1);
    d.line_to(x0, y1);
    d.line_to(x0, y0);
}

}  // namespace

DisplayNode focus_highlight(const Box& bounds) {
    DisplayNode n;
    if (bounds.empty()) return n;
    const auto twips = [](double v) { return int32_t(std::clamp(std::round(v), -1e9, 1e9)); };
    const int32_t x0 = twips(bounds.x0), y0 = twips(bounds.y0), x1 = twips(bounds.x1), y1 = twips(bounds.y1);
    if (x1 <= x0 || y1 <= y0) return n;
    format::FillStyle yellow;
    yellow.color = {255, 255, 0, 255};
    Drawing d;
    d.begin_fill(yellow);
    rectangle(d, x0, y0, x1, y1);
    // The hole: both outlines in one fill, which fills by the even-odd rule.
    if (x1 - x0 > 2 * kFocusFrameWidth && y1 - y0 > 2 * kFocusFrameWidth)
        rectangle(d, x0 + kFocusFrameWidth, y0 + kFocusFrameWidth, x1 - kFocusFrameWidth, y1 - kFocusFrameWidth);
    d.end_fill();
    n.kind = DisplayNode::Kind::Sprite;
    n.drawing = d.shape();
    return n;
}

DisplayNode with_focus_highlight(DisplayNode stage, const Box& bounds) {
    DisplayNode frame = focus_highlight(bounds);
    if (!frame.drawing) return stage;
    DisplayNode top;
    top.kind = DisplayNode::Kind::Root;
    stage.kind = DisplayNode::Kind::Sprite;
    top.children.push_back(std::move(stage));
    top.children.push_back(std::move(frame));
    return top;
}

}  // namespace swf::player
