// 9-slice scaling (DefineScalingGrid, scale9Grid): the shapes inside a
// scaled clip keep their corners' size, pixel for pixel.
#include <gtest/gtest.h>

#include "engine.h"
#include "swf/player.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

// DefineScalingGrid for `id`, the grid in pixels.
w::Tag scaling_grid(uint16_t id, int x0, int y0, int x1, int y1) {
    w::BitWriter b;
    b.u16(id);
    w::writeRect(b, {x0 * 20, x1 * 20, y0 * 20, y1 * 20});
    return w::rawTag(78, b.take());
}

// A 200 x 50 px movie: sprite 4 is a 40 x 40 px red square with a blue
// 10 px square over its top-left corner and a green 10 px strip down its
// right side, placed scaled across by `xscale`, then the script.
std::unique_ptr<swf::Player> sliced_movie(double xscale, std::vector<w::Tag> extra, w::Actions script = {}) {
    w::Movie m;
    m.version = 8;
    m.frameSize = {0, 4000, 0, 1000};
    m.frameRate = 10;
    m.tags.push_back(rect_shape(1, 0, 0, 800, 800, {255, 0, 0}));
    m.tags.push_back(rect_shape(2, 0, 0, 200, 200, {0, 0, 255}));
    m.tags.push_back(rect_shape(3, 600, 0, 800, 800, {0, 255, 0}));
    std::vector<w::Tag> inside;
    for (uint16_t id = 1; id <= 3; ++id) {
        w::Place p;
        p.depth = id;
        p.character = id;
        inside.push_back(w::placeObject2(p));
    }
    m.tags.push_back(sprite_of(4, inside));
    for (w::Tag& t : extra) m.tags.push_back(std::move(t));
    w::Place c;
    c.depth = 1;
    c.character = 4;
    c.name = "c";
    c.matrix = w::Matrix::scale(xscale, 1, 0, 0);
    m.tags.push_back(w::placeObject2(c));
    script.op("Stop");
    m.tags.push_back(w::doAction(script));
    m.tags.push_back(w::showFrame());
    return start_movie(m);
}

// Row 5 (in the corners' height) and row 20 as letters: B blue, R red, G green, . white.
std::string rows_of(swf::Player& p) {
    std::vector<uint32_t> px(200 * 50);
    p.render(px.data(), 200, 50, 800, swf::Quality::Low);
    std::string out;
    for (int y : {5, 20}) {
        for (int x = 0; x < 130; ++x) {
            const uint32_t c = px[size_t(y) * 200 + x] & 0xffffff;
            out += c == 0xff0000 ? 'R' : c == 0x0000ff ? 'B' : c == 0x00ff00 ? 'G' : c == 0xffffff ? '.' : '?';
        }
        out += '|';
    }
    return out;
}

std::string runs(std::initializer_list<std::pair<char, int>> parts) {
    std::string s;
    for (auto [c, n] : parts) s += std::string(size_t(n), c);
    return s;
}

TEST(Scale9, CornersKeepTheirSizeWhenTheClipIsScaled) {
    w::Actions by_script;
    by_script.push(S("c")).op("GetVariable").push(S("scale9Grid"));
    by_script.push(I(20)).push(I(20)).push(I(10)).push(I(10)).push(I(4));
    by_script.push(S("flash")).op("GetVariable").push(S("geom")).op("GetMember").push(S("Rectangle")).op("NewMethod");
    by_script.op("SetMember");
    struct Case {
        const char* what;
        double xscale;
        bool by_tag, by_script;
        std::string want;
    };
    const std::string unsliced_3x = runs({{'B', 30}, {'R', 60}, {'G', 30}, {'.', 10}});
    const std::string sliced_3x = runs({{'B', 10}, {'R', 100}, {'G', 10}, {'.', 10}});
    const std::string below = runs({{'R', 90}, {'G', 30}, {'.', 10}});
    const std::string sliced_below = runs({{'R', 110}, {'G', 10}, {'.', 10}});
    const std::vector<Case> cases = {
        {"no grid", 3, false, false, unsliced_3x + "|" + below + "|"},
        {"grid from the tag", 3, true, false, sliced_3x + "|" + sliced_below + "|"},
        {"grid from a script", 3, false, true, sliced_3x + "|" + sliced_below + "|"},
        // Smaller than the two corners together: both shrink alike, nothing between.
        {"shrunk past the corners", 0.25, true, false,
         runs({{'B', 5}, {'G', 5}, {'.', 120}}) + "|" + runs({{'R', 5}, {'G', 5}, {'.', 120}}) + "|"},
        // Unscaled: drawn as it is.
        {"unscaled", 1, true, false,
         runs({{'B', 10}, {'R', 20}, {'G', 10}, {'.', 90}}) + "|" + runs({{'R', 30}, {'G', 10}, {'.', 90}}) + "|"},
    };
    for (const Case& c : cases) {
        std::vector<w::Tag> extra;
        if (c.by_tag) extra.push_back(scaling_grid(4, 10, 10, 30, 30));
        auto p = sliced_movie(c.xscale, std::move(extra), c.by_script ? by_script : w::Actions{});
        EXPECT_EQ(rows_of(*p), c.want) << c.what;
    }
}

TEST(Scale9, TheGridReadsBackAsARectangle) {
    w::Actions script;
    script.push(S("c")).op("GetVariable").push(S("scale9Grid")).op("GetMember").op("Trace");
    script.push(S("c")).op("GetVariable").push(S("scale9Grid")).push(N()).op("SetMember");
    script.push(S("c")).op("GetVariable").push(S("scale9Grid")).op("GetMember").op("Trace");
    std::vector<w::Tag> extra;
    extra.push_back(scaling_grid(4, 10, 10, 30, 30));
    auto p = sliced_movie(3, std::move(extra), script);
    EXPECT_EQ(p->take_trace_output(), (Lines{"(x=10, y=10, w=20, h=20)", "undefined"}));
    // Gone: scaled as a whole again.
    EXPECT_EQ(rows_of(*p).substr(0, 30), std::string(30, 'B'));
}

}  // namespace
