// Buttons placed among another button's characters, and _levelN read as a
// member of a clip or button.
#include <gtest/gtest.h>

#include "engine.h"
#include "swf/player.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

w::ButtonCondAction on_release(const std::string& text) {
    w::ButtonCondAction a{w::bcond::OverDownToOverUp, {}};
    a.actions.push(S(text)).op("Trace");
    return a;
}

// Outer button "outer" at (0, 0): a 50 px square at (60, 0) px and a sprite
// holding the inner button (a 50 px square at the origin).
std::vector<w::Tag> nested_buttons() {
    w::Sprite holder;
    holder.id = 3;
    w::Place in;
    in.depth = 1;
    in.character = 2;
    in.name = "inner";
    holder.tags = {w::placeObject2(in), w::showFrame()};
    std::vector<w::ButtonRecord> outer_recs = {{w::bstate::HitTest | w::bstate::Up | w::bstate::Over | w::bstate::Down, 1, 2,
                                                w::Matrix::translate(1200, 0), {}, {}},
                                               {w::bstate::Up | w::bstate::Over | w::bstate::Down, 3, 1, {}, {}, {}}};
    std::vector<w::ButtonRecord> inner_recs = {{w::bstate::HitTest | w::bstate::Up, 1, 1, {}, {}, {}}};
    w::Place pl;
    pl.depth = 1;
    pl.character = 4;
    pl.name = "outer";
    return {w::defineShape(1, w::filledRect(0, 0, 1000, 1000, w::FillStyle::solid({})), 3),
            w::defineButton2(2, inner_recs, {on_release("inner")}),
            w::defineSprite(holder),
            w::defineButton2(4, outer_recs, {on_release("outer")}),
            w::placeObject2(pl)};
}

TEST(Mouse, ButtonsInsideAButtonTakeTheClickBeforeIt) {
    struct Case {
        int x, y;
        Lines want;
    };
    const Case cases[] = {
        {20, 20, {"inner"}},   // the inner button
        {80, 20, {"outer"}},   // the outer button's own shape
        {150, 150, {}},        // nothing
    };
    auto tags = nested_buttons();
    tags.push_back(w::showFrame());
    for (const Case& c : cases) {
        auto p = play_tags(tags);
        p->take_trace_output();
        p->mouse_move(c.x, c.y);
        p->mouse_down();
        p->mouse_up();
        EXPECT_EQ(p->take_trace_output(), c.want) << c.x << "," << c.y;
    }
}

TEST(Mouse, AButtonsHitAreaTakesItsStrokesAsWellAsItsFills) {
    // Hit area: a 50 px square at (100, 100) px with a 4 px stroke (2 px each side of its edges).
    const w::Shape square = w::filledRect(0, 0, 1000, 1000, w::FillStyle::solid({}), w::LineStyle::solid(80, {}));
    std::vector<w::ButtonRecord> recs = {{w::bstate::HitTest | w::bstate::Up, 1, 1, {}, {}, {}}};
    w::Place pl;
    pl.depth = 1;
    pl.character = 2;
    const std::vector<w::Tag> tags = {w::defineShape(1, square, 3), w::defineButton2(2, recs, {on_release("hit")}),
                                      [&] {
                                          pl.matrix = w::Matrix::translate(2000, 2000);
                                          return w::placeObject2(pl);
                                      }(),
                                      w::showFrame()};
    struct Case {
        int x, y;
        Lines want;
    };
    const Case cases[] = {
        {120, 120, {"hit"}},  // the fill
        {100, 120, {"hit"}},  // the left edge
        {99, 120, {"hit"}},   // the stroke outside it
        {151, 151, {"hit"}},
        {96, 120, {}},        // beside the stroke
    };
    for (uint8_t version : {6, 8})
        for (const Case& c : cases) {
            auto p = play_tags(tags, version);
            p->take_trace_output();
            p->mouse_move(c.x, c.y);
            p->mouse_down();
            p->mouse_up();
            EXPECT_EQ(p->take_trace_output(), c.want) << c.x << "," << c.y << " in SWF " << int(version);
        }
}

TEST(Members, LevelNOfAClipOrButtonIsThatLevel) {
    struct Case {
        const char* member;
        const char* want;
        uint8_t version = 8;
    };
    // The level is the number the leading digits make, to 32 bits; none is
    // 0. The name is in any case before SWF 7, as written from then on.
    const Case cases[] = {
        {"_level0", "true"},  {"_LEVEL0", "true", 6}, {"_LEVEL0", "false", 7}, {"_LEVEL0", "false"},
        {"_level7", "false"}, {"_level0x", "true"},   {"_level", "true"},      {"_flash", "true"},
        {"_level4294967296", "true"}, {"_level4294967297", "false"}, {"_level99999999999", "false"},
    };
    for (const Case& c : cases) {
        for (const char* obj : {"outer", "_root"}) {
            auto tags = nested_buttons();
            w::Actions a;  // trace(obj[member] == _level0)
            a.push(S(obj)).op("GetVariable").push(S(c.member)).op("GetMember");
            a.push(S("_level0")).op("GetVariable").op("Equals2").op("Trace");
            tags.push_back(w::doAction(a));
            tags.push_back(w::showFrame());
            auto p = play_tags(tags, c.version);
            EXPECT_EQ(p->take_trace_output(), Lines{c.want}) << obj << "." << c.member << " in SWF " << int(c.version);
        }
    }
}

}  // namespace
