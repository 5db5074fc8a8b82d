#include "swf/player/stage_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace swf::player {

namespace {

constexpr const char* kModeNames[] = {"exactFit", "showAll", "noBorder", "noScale"};

bool same_letters(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

// The view's size in pixels, the stage's own when the host gave none.
void view_pixels(const StageView& view, const format::Rect& stage, double& w, double& h) {
    w = view.width > 0 ? view.width : stage.width() / 20.0;
    h = view.height > 0 ? view.height : stage.height() / 20.0;
}

}  // namespace

const char* scale_mode_name(ScaleMode mode) { return kModeNames[static_cast<int>(mode)]; }

ScaleMode parse_scale_mode(const std::string& name) {
    for (int i = 0; i < 4; ++i)
        if (same_letters(name, kModeNames[i])) return static_cast<ScaleMode>(i);
    return ScaleMode::ShowAll;
}

std::string parse_align(const std::string& text) {
    std::string letters;
    for (char letter : {'L', 'T', 'R', 'B'})
        if (std::any_of(text.begin(), text.end(),
                        [&](char c) { return std::toupper(static_cast<unsigned char>(c)) == letter; }))
            letters += letter;
    return letters;
}

format::Matrix stage_to_pixels(const StageView& view, const format::Rect& stage) {
    // Device pixels per twip.
    const double stage_w = stage.width() > 0 ? stage.width() : 20, stage_h = stage.height() > 0 ? stage.height() : 20;
    double view_w, view_h;
    view_pixels(view, stage, view_w, view_h);
    double sx = view_w / stage_w, sy = view_h / stage_h;
    switch (view.mode) {
        case ScaleMode::ExactFit: break;
        case ScaleMode::ShowAll: sx = sy = std::min(sx, sy); break;
        case ScaleMode::NoBorder: sx = sy = std::max(sx, sy); break;
        case ScaleMode::NoScale: sx = sy = (view.pixel_scale > 0 ? view.pixel_scale : 1) / 20; break;
    }
    auto has = [&](char letter) { return view.align.find(letter) != std::string::npos; };
    const double spare_w = view_w - stage_w * sx, spare_h = view_h - stage_h * sy;
    const double x = has('L') ? 0 : has('R') ? spare_w : spare_w / 2;
    const double y = has('T') ? 0 : has('B') ? spare_h : spare_h / 2;
    format::Matrix m;
    m.a = sx;
    m.d = sy;
    m.tx = x - stage.x_min * m.a;
    m.ty = y - stage.y_min * m.d;
    return m;
}

StageSize stage_size(const StageView& view, const format::Rect& stage) {
    if (view.mode != ScaleMode::NoScale) return {stage.width() / 20.0, stage.height() / 20.0};
    double view_w, view_h;
    view_pixels(view, stage, view_w, view_h);
    const double scale = view.pixel_scale > 0 ? view.pixel_scale : 1;
    return {std::round(view_w / scale), std::round(view_h / scale)};
}

}  // namespace swf::player
