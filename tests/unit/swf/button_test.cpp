// Buttons: the shown state follows the mouse; actions run on transitions.
#include <gtest/gtest.h>

#include "movies.h"

namespace {

using namespace swftest;

// A 100x100 px stage with a button over its left half: up = shape 1,
// over = shape 2, down = shape 3, hit = shape 4.
std::unique_ptr<swf::Player> button_movie() {
    std::vector<w::ButtonRecord> recs = {
        {w::bstate::Up, 1, 1, {}, {}, {}},
        {w::bstate::Over, 2, 1, {}, {}, {}},
        {w::bstate::Down, 3, 1, {}, {}, {}},
        {w::bstate::HitTest, 4, 1, {}, {}, {}},
    };
    w::ButtonCondAction press{w::bcond::OverUpToOverDown, {}};
    press.actions.getURL("press", "");
    w::ButtonCondAction release{w::bcond::OverDownToOverUp, {}};
    release.actions.getURL("release", "");
    w::ButtonCondAction outside{w::bcond::OutDownToIdle, {}};
    outside.actions.getURL("outside", "");
    w::ButtonCondAction enter{w::bcond::IdleToOverUp, {}};
    enter.actions.getURL("enter", "");
    return load({square(1, {255, 0, 0}, 1000), square(2, {0, 255, 0}, 1000), square(3, {0, 0, 255}, 1000),
                 w::defineShape(4, w::filledRect(0, 0, 1000, 2000, w::FillStyle::solid({})), 3),
                 w::defineButton2(10, recs, {press, release, outside, enter}), place(10, 1), w::showFrame()});
}

uint16_t shown(const swf::Player& p) { return p.display().children.at(0).children.at(0).character_id; }

std::vector<std::string> urls(swf::Player& p) {
    std::vector<std::string> out;
    for (auto& r : p.take_url_requests()) out.push_back(r.url);
    return out;
}

TEST(Buttons, StatesAndActionsFollowTheMouse) {
    auto p = button_movie();
    std::vector<uint32_t> px(100 * 100);
    p->render(px.data(), 100, 100, 400, swf::Quality::Low);  // mouse in these pixels from now on
    EXPECT_EQ(shown(*p), 1);
    p->mouse_move(80, 50);  // outside the hit area
    EXPECT_EQ(shown(*p), 1);
    p->mouse_move(20, 90);  // inside the hit area (taller than the up shape)
    EXPECT_EQ(shown(*p), 2);
    EXPECT_EQ(urls(*p), (std::vector<std::string>{"enter"}));
    p->mouse_down();
    EXPECT_EQ(shown(*p), 3);
    p->mouse_up();
    EXPECT_EQ(shown(*p), 2);
    EXPECT_EQ(urls(*p), (std::vector<std::string>{"press", "release"}));
    // Pressed, dragged out, released outside.
    p->mouse_down();
    p->mouse_move(90, 10);
    EXPECT_EQ(shown(*p), 1);
    p->mouse_up();
    EXPECT_EQ(urls(*p), (std::vector<std::string>{"press", "outside"}));
}

TEST(Buttons, MouseFollowsTheStretchOfTheLastRender) {
    auto p = button_movie();
    std::vector<uint32_t> px(400 * 100);
    p->render(px.data(), 400, 100, 1600, swf::Quality::Low);  // stretched 4x across
    p->mouse_move(150, 50);  // 37.5 stage px: inside the 50 px wide hit area
    EXPECT_EQ(shown(*p), 2);
    p->mouse_move(250, 50);  // 62.5 stage px: outside
    EXPECT_EQ(shown(*p), 1);
}

}  // namespace
