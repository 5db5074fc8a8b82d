// The drawing methods: lines, curves, solid and gradient fills drawn into
// a clip's own drawing.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>

#include "swf/avm1/internal.h"
#include "swf/player/scripts/clip_helpers.h"
#include "swf/player/scripts/stage_scripts.h"
#include "swf/player/shape_hit.h"
#include "swf/player/hit_test.h"
#include "swf/player/stage.h"

namespace swf::scripts {

using namespace avm1;

using player::global_matrix;


namespace {

using Args = std::vector<Value>;

double number_at(Interp& I, const Args& a, size_t i) { return i < a.size() ? I.to_number(a[i]) : NAN; }
bool given(const Args& a, size_t i) { return i < a.size() && !a[i].is_undefined(); }

// Pixels to whole twips, held within what the records can carry.
int32_t twips_at(Interp& I, const Args& a, size_t i) {
    double v = number_at(I, a, i);
    if (std::isnan(v)) v = 0;
    return static_cast<int32_t>(std::clamp(std::round(v * 20), -1e9, 1e9));
}

// An 0xRRGGBB number and an alpha of 0 to 100.
format::RGBA colour_at(Interp& I, const Args& a, size_t rgb_at, size_t alpha_at) {
    format::RGBA col;
    uint32_t rgb = to_uint32(given(a, rgb_at) ? number_at(I, a, rgb_at) : 0);
    col.r = (rgb >> 16) & 255, col.g = (rgb >> 8) & 255, col.b = rgb & 255;
    double alpha = given(a, alpha_at) ? number_at(I, a, alpha_at) : 100;
    if (std::isnan(alpha)) alpha = 0;
    col.a = static_cast<uint8_t>(std::lround(std::clamp(alpha, 0.0, 100.0) * 2.55));
    return col;
}

}  // namespace

player::Drawing* StageScripts::drawing_of(Clip& c) {
    if (c.kind != Kind::Sprite && c.kind != Kind::Root) return nullptr;
    if (!c.drawing) c.drawing = std::make_unique<player::Drawing>();
    return c.drawing.get();
}

Value StageScripts::move_to(Clip& c, Args& a) {
    if (player::Drawing* d = drawing_of(c); d && a.size() >= 2) d->move_to(twips_at(*interp_, a, 0), twips_at(*interp_, a, 1));
    return {};
}

Value StageScripts::line_to(Clip& c, Args& a) {
    if (player::Drawing* d = drawing_of(c); d && a.size() >= 2) d->line_to(twips_at(*interp_, a, 0), twips_at(*interp_, a, 1));
    return {};
}

Value StageScripts::curve_to(Clip& c, Args& a) {
    player::Drawing* d = drawing_of(c);
    if (!d || a.size() < 4) return {};
    Interp& I = *interp_;
    d->curve_to(twips_at(I, a, 0), twips_at(I, a, 1), twips_at(I, a, 2), twips_at(I, a, 3));
    return {};
}

Value StageScripts::begin_fill(Clip& c, Args& a) {
    player::Drawing* d = drawing_of(c);
    if (!d) return {};
    if (!given(a, 0)) {
        d->end_fill();
        return {};
    }
    format::FillStyle f;
    f.color = colour_at(*interp_, a, 0, 1);
    d->begin_fill(f);
    return {};
}

Value StageScripts::begin_gradient_fill(Clip& c, Args& a) {
    player::Drawing* d = drawing_of(c);
    if (!d) return {};
    if (!given(a, 0)) d->end_fill();
    else if (auto f = gradient_fill(c, a)) d->begin_fill(*f);
    return {};
}

Value StageScripts::line_gradient_style(Clip& c, Args& a) {
    player::Drawing* d = drawing_of(c);
    if (!d) return {};
    // Only a stroke already set takes the gradient.
    if (auto f = gradient_fill(c, a); f && d->current_line()) {
        format::LineStyle l = *d->current_line();
        l.has_fill = true;
        l.fill = *f;
        d->line_style(l);
    }
    return {};
}

Value StageScripts::end_fill(Clip& c, Args&) {
    if (player::Drawing* d = drawing_of(c)) d->end_fill();
    return {};
}

Value StageScripts::clear_drawing(Clip& c, Args&) {
    if (player::Drawing* d = drawing_of(c)) d->clear();
    return {};
}

// lineStyle(thickness, rgb, alpha, pixelHinting, noScale, capsStyle, jointStyle, miterLimit)
Value StageScripts::line_style(Clip& c, Args& a) {
    player::Drawing* d = drawing_of(c);
    if (!d) return {};
    Interp& I = *interp_;
    double w = number_at(I, a, 0);
    if (!given(a, 0) || std::isnan(w)) {
        d->line_style(std::nullopt);
        return {};
    }
    format::LineStyle l;
    l.width = static_cast<uint16_t>(std::lround(std::clamp(w, 0.0, 255.0) * 20));
    l.color = colour_at(I, a, 1, 2);
    l.pixel_hinting = a.size() > 3 && I.to_boolean(a[3]);
    auto name_at = [&](size_t i) { return a.size() > i && a[i].is_string() ? a[i].s : std::string(); };
    const std::string no_scale = name_at(4), cap = name_at(5), join = name_at(6);
    l.no_hscale = no_scale == "none" || no_scale == "horizontal";
    l.no_vscale = no_scale == "none" || no_scale == "vertical";
    if (cap == "none") l.start_cap = l.end_cap = format::LineStyle::Cap::None;
    else if (cap == "square") l.start_cap = l.end_cap = format::LineStyle::Cap::Square;
    if (join == "miter") l.join = format::LineStyle::Join::Miter;
    else if (join == "bevel") l.join = format::LineStyle::Join::Bevel;
    if (given(a, 7)) {
        double ml = number_at(I, a, 7);
        if (std::isfinite(ml)) l.miter_limit = std::clamp(ml, 1.0, 255.0);
    }
    d->line_style(l);
    return {};
}

// A gradient as beginGradientFill and lineGradientStyle take it: (type,
// colours, alphas, ratios, matrix[, spread, interpolation, focal ratio]).
// Nothing when the call is malformed: too few or too many arguments (more
// than five before SWF 8), an unknown type, arrays of different lengths, a
// ratio outside -1..256 (exclusive; NaN counts as 0).
std::optional<format::FillStyle> StageScripts::gradient_fill(Clip& c, std::vector<Value>& args) {
    const size_t most = stage_.movie_of(c).header.version >= 8 ? 8 : 5;
    if (args.size() < 5 || args.size() > most) return std::nullopt;
    for (size_t i = 1; i <= 4; ++i)
        if (!args[i].is_object()) return std::nullopt;
    const std::string type = interp_->to_string(args[0]);
    format::FillStyle f;
    if (type == "linear") f.type = format::FillStyle::Type::LinearGradient;
    else if (type == "radial") f.type = format::FillStyle::Type::RadialGradient;
    else return std::nullopt;
    auto length = [&](size_t i) { return interp_->to_number(interp_->get_member(args[i], "length")); };
    const double n = length(1);
    if (!(n >= 0) || n != length(2) || n != length(3)) return std::nullopt;
    for (int i = 0; i < std::min(int(n), 255); ++i) {
        const std::string key = std::to_string(i);
        const uint32_t rgb = to_uint32(interp_->to_number(interp_->get_member(args[1], key)));
        double a = interp_->to_number(interp_->get_member(args[2], key));
        a = std::isnan(a) ? 0 : std::clamp(a, 0.0, 100.0);
        const double ratio = interp_->to_number(interp_->get_member(args[3], key));
        if (ratio <= -1 || ratio >= 256) return std::nullopt;  // NaN passes, as 0
        format::GradientRecord r;
        r.color = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(a / 100 * 255)};
        r.ratio = std::isnan(ratio) ? 0 : uint8_t(std::max(ratio, 0.0));
        f.gradient.records.push_back(r);
    }
    // The matrix: a box {matrixType: "box", x, y, w, h, r} in pixels, or
    // a, b, c, d, tx, ty mapping the gradient square (1638.4 px wide) to the
    // clip's pixels.
    auto member = [&](const char* name) { return interp_->to_number(interp_->get_member(args[4], name)); };
    format::Matrix& m = f.matrix;
    if (interp_->to_string(interp_->get_member(args[4], "matrixType")) == "box") {
        const double w = member("w"), h = member("h"), r = member("r");
        m.a = std::cos(r) * w / 1638.4, m.c = -std::sin(r) * w / 1638.4;
        m.b = std::sin(r) * h / 1638.4, m.d = std::cos(r) * h / 1638.4;
        m.tx = (member("x") + w / 2) * 20, m.ty = (member("y") + h / 2) * 20;
    } else {
        m.a = member("a"), m.b = member("b"), m.c = member("c"), m.d = member("d");
        m.tx = member("tx") * 20, m.ty = member("ty") * 20;
    }
    for (double* v : {&m.a, &m.b, &m.c, &m.d, &m.tx, &m.ty})
        if (!std::isfinite(*v)) *v = 0;
    // The fill keeps its scale and skew as a file does, in 16.16 fixed point
    // cut toward zero: a radial gradient 200 px wide is then a hair smaller,
    // which shows where a reflected or repeated one turns.
    for (double* v : {&m.a, &m.b, &m.c, &m.d}) *v = std::trunc(std::clamp(*v, -32768.0, 32767.0) * 65536) / 65536;
    if (args.size() > 5) {
        const std::string spread = interp_->to_string(args[5]);
        if (spread == "reflect") f.gradient.spread = format::Gradient::Spread::Reflect;
        else if (spread == "repeat") f.gradient.spread = format::Gradient::Spread::Repeat;
    }
    if (args.size() > 6 && interp_->to_string(args[6]) == "linearRGB")
        f.gradient.interpolation = format::Gradient::Interpolation::LinearRGB;
    if (args.size() > 7 && f.type == format::FillStyle::Type::RadialGradient) {
        const double focal = interp_->to_number(args[7]);
        if (std::isfinite(focal) && focal != 0) {
            f.type = format::FillStyle::Type::FocalGradient;
            // Kept as the file keeps it, in 1/256 steps (rounded toward 0).
            f.gradient.focal_point = std::trunc(std::clamp(focal, -1.0, 1.0) * 256) / 256;
        }
    }
    return f;
}

}  // namespace swf::scripts
