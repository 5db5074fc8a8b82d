// The yellow focus rectangle: a frame 3 pixels wide inside the bounds of the
// clip that has the focus, drawn above everything while the focus came by Tab
// or by script and _focusrect allows it; up to SWF 8 the mouse takes it away,
// from SWF 9 on only a click that takes the focus does.
#include <gtest/gtest.h>

#include <functional>

#include "engine.h"
#include "swf/player.h"

namespace {

using namespace avm1test;

constexpr int kSide = 200;  // stage and picture, in pixels
constexpr uint32_t kWhite = 0xFFFFFFFF, kYellow = 0xFFFFFF00, kBlue = 0xFF0000FF;

struct Rect {
    int x0, y0, x1, y1;  // pixels, x1 and y1 outside
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

void call(w::Actions& a, const char* target, const char* method, std::vector<int32_t> args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(I(*it));
    a.push(I(int32_t(args.size()))).push(S(target)).op("GetVariable").push(S(method)).op("CallMethod").op("Pop");
}

// A blue clip "box" over r (drawn by script) that takes the focus by Tab,
// with a second one, "other", below it so that Tab has somewhere to go.
w::Actions two_boxes(const Rect& r) {
    w::Actions a;
    const auto box = [&a](const char* name, int depth, const Rect& at) {
        a.push(I(depth)).push(S(name)).push(I(2)).push(S("_root")).op("GetVariable").push(S("createEmptyMovieClip"))
            .op("CallMethod").op("Pop");
        call(a, name, "beginFill", {0x0000FF});
        call(a, name, "moveTo", {at.x0, at.y0});
        call(a, name, "lineTo", {at.x1, at.y0});
        call(a, name, "lineTo", {at.x1, at.y1});
        call(a, name, "lineTo", {at.x0, at.y1});
        call(a, name, "endFill", {});
        a.push(S(name)).op("GetVariable").push(S("tabEnabled")).push(B(true)).op("SetMember");
    };
    box("box", 1, r);
    box("other", 2, {r.x0, r.y1 + 20, r.x1, r.y1 + 40});
    a.push(S("box")).op("GetVariable").push(S("tabIndex")).push(I(1)).op("SetMember");
    a.push(S("other")).op("GetVariable").push(S("tabIndex")).push(I(2)).op("SetMember");
    return a;
}

std::vector<uint32_t> render(swf::Player& p) {
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    p.render(pixels.data(), kSide, kSide, kSide * 4, swf::Quality::Low);
    return pixels;
}

// The picture with `focused` framed (or none): computed from the rule, not
// from the renderer.
uint32_t expected_pixel(int x, int y, const Rect& box, const Rect* framed) {
    if (framed && framed->contains(x, y)) {
        const Rect inner{framed->x0 + 3, framed->y0 + 3, framed->x1 - 3, framed->y1 - 3};
        if (!inner.contains(x, y)) return kYellow;
    }
    const Rect other{box.x0, box.y1 + 20, box.x1, box.y1 + 40};
    return box.contains(x, y) || other.contains(x, y) ? kBlue : kWhite;
}

void expect_picture(swf::Player& p, const Rect& box, bool framed, const std::string& what) {
    const std::vector<uint32_t> got = render(p);
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (got[size_t(y) * kSide + size_t(x)] != expected_pixel(x, y, box, framed ? &box : nullptr)) {
                if (wrong++ < 3)
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex
                                  << got[size_t(y) * kSide + size_t(x)];
            }
    EXPECT_EQ(wrong, 0) << what;
}

constexpr int kTab = 9;

TEST(FocusHighlight, ShowsAfterTabUntilTheMouseTakesItAwayByVersion) {
    using Steps = std::function<void(swf::Player&)>;
    struct Case {
        const char* what;
        Steps steps;
        bool shown_up_to_8, shown_from_9;
    };
    const Steps tab = [](swf::Player& p) { p.key_down(kTab, 0), p.key_up(kTab, 0); };
    const Case cases[] = {
        {"nothing focused", [](swf::Player&) {}, false, false},
        {"Tab", tab, true, true},
        {"Tab, mouse moved", [&](swf::Player& p) { tab(p), p.mouse_move(150, 190); }, false, true},
        {"Tab, click beside", [&](swf::Player& p) { tab(p), p.mouse_move(150, 190), p.mouse_down(), p.mouse_up(); },
         false, false},
        // The click keeps the clip's focus: two more Tabs come back to it.
        {"Tab, button down, Tab twice, button up",
         [&](swf::Player& p) { tab(p), p.mouse_move(150, 190), p.mouse_down(), tab(p), tab(p), p.mouse_up(); }, false,
         true},
        {"Tab, mouse moved, Tab twice (back to the same clip)",
         [&](swf::Player& p) { tab(p), p.mouse_move(150, 190), tab(p), tab(p); }, true, true},
    };
    const Rect box{20, 30, 90, 70};
    for (int version : {6, 8, 9}) {
        for (const Case& c : cases) {
            auto p = play_tags({w::doAction(two_boxes(box)), w::showFrame()}, uint8_t(version));
            render(*p);  // the view the mouse positions refer to
            c.steps(*p);
            expect_picture(*p, box, version <= 8 ? c.shown_up_to_8 : c.shown_from_9,
                           std::string(c.what) + " in SWF " + std::to_string(version));
        }
    }
}

TEST(FocusHighlight, FollowsFocusRectAndScriptFocus) {
    struct Case {
        const char* what;
        const char* script_target;  // whose _focusrect is set false, or null
        bool by_script;             // Selection.setFocus(box) instead of Tab
        bool shown;
    };
    const Case cases[] = {
        {"by Tab", nullptr, false, true},
        {"by Selection.setFocus", nullptr, true, true},
        {"the clip's _focusrect off", "box", false, false},
        {"the movie's _focusrect off", "_root", false, false},
        {"the other clip's _focusrect off", "other", false, true},
    };
    const Rect box{41, 17, 120, 50};
    for (const Case& c : cases) {
        w::Actions a = two_boxes(box);
        if (c.script_target) a.push(S(c.script_target)).op("GetVariable").push(S("_focusrect")).push(B(false)).op("SetMember");
        if (c.by_script) {
            a.push(S("box")).op("GetVariable").push(I(1)).push(S("Selection")).op("GetVariable").push(S("setFocus"))
                .op("CallMethod").op("Pop");
        }
        auto p = play_tags({w::doAction(a), w::showFrame()}, 8);
        if (!c.by_script) p->key_down(kTab, 0), p->key_up(kTab, 0);
        expect_picture(*p, box, c.shown, c.what);
    }
}

}  // namespace
