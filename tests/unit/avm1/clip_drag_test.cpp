// Dragging clips with the mouse: startDrag / stopDrag (the methods and the
// StartDrag / EndDrag actions), the constraint rectangle, and _droptarget.
#include <gtest/gtest.h>

#include <utility>

#include "engine.h"
#include "swf/player.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;
using Node = swf::display::DisplayNode;

constexpr uint16_t kSquare = 1;        // 50 px from the origin
constexpr uint16_t kSmallSquare = 2;   // 25 px from the origin
constexpr uint16_t kCentredSquare = 3;  // 50 px around the origin

// Adds target.method(args...), the result dropped, to a; target is a variable path.
w::Actions call(const std::string& target, const std::string& method, const std::vector<w::PushValue>& args,
                w::Actions a = {}) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(*it);
    a.push(I(static_cast<int32_t>(args.size()))).push(S(target)).op("GetVariable").push(S(method));
    return a.op("CallMethod").op("Pop");
}

// clip.event = function() { body }
w::Tag on(const std::string& clip, const std::string& event, const w::Actions& body) {
    return w::doAction(w::Actions().push(S(clip)).op("GetVariable").push(S(event)).defineFunction("", {}, body).op(
        "SetMember"));
}

// Adds trace(clip._droptarget) to a.
w::Actions trace_drop_target(const std::string& clip, w::Actions a = {}) {
    return a.push(S(clip)).op("GetVariable").push(S("_droptarget")).op("GetMember").op("Trace");
}

// On a 200 px stage: a, a 50 px square centred on (45, 45) px; b, scaled twice at
// (100, 100) px, holding a 25 px square and b.inner, a 25 px square at its
// corner. Pressing a runs on_press; releasing it runs on_release; extra
// tags come after those.
std::unique_ptr<swf::Player> drag_movie(const w::Actions& on_press, const w::Actions& on_release = {},
                                        std::vector<w::Tag> extra = {}) {
    std::vector<w::Tag> tags = {
        w::defineShape(kSquare, w::filledRect(0, 0, 1000, 1000, w::FillStyle::solid({200, 0, 0})), 3),
        w::defineShape(kSmallSquare, w::filledRect(0, 0, 500, 500, w::FillStyle::solid({0, 0, 200})), 3),
        w::defineShape(kCentredSquare, w::filledRect(-500, -500, 500, 500, w::FillStyle::solid({0, 200, 0})), 3),
        sprite_of(10, {place_named(1, kCentredSquare, "")}),
        sprite_of(11, {place_named(1, kSmallSquare, "")}),
        sprite_of(12, {place_named(1, kSquare, ""), place_named(2, 11, "inner")}),
        place_named(1, 10, "a", w::Matrix::translate(900, 900)),
        place_named(2, 12, "b", w::Matrix::scale(2, 2, 2000, 2000)),
        on("a", "onPress", on_press),
        on("a", "onRelease", on_release),
    };
    tags.insert(tags.end(), extra.begin(), extra.end());
    tags.push_back(w::showFrame());
    return play_tags(tags);
}

// The position in px of the node at these depths below the root.
std::pair<double, double> position(const swf::Player& p, std::vector<uint16_t> depths) {
    Node root = p.display();
    const Node* n = &root;
    for (uint16_t d : depths) {
        const Node* next = nullptr;
        for (const Node& k : n->children)
            if (k.depth == d) next = &k;
        if (!next) return {NAN, NAN};
        n = next;
    }
    return {n->matrix.tx / 20, n->matrix.ty / 20};
}

using Point = std::pair<double, double>;

TEST(Drag, ClipFollowsPointerByOffsetOrLockedCentreWithinBounds) {
    // Each drag starts with a press at (30, 30), 15 px up and left of a's centre, then the mouse moves.
    struct Case {
        const char* what;
        w::Actions start;
        std::vector<uint16_t> dragged;
        std::vector<std::pair<Point, Point>> moves;  // pointer -> the clip's position in its parent
    };
    auto start_drag_action = [](const std::string& target, bool lock, std::vector<int> bounds) {
        // The SWF 4 layout: [left top right bottom] constrain lock target.
        w::Actions a;
        for (int v : bounds) a.push(I(v));
        return a.push({B(!bounds.empty()), B(lock), S(target)}).op("StartDrag");
    };
    const Case cases[] = {
        {"offset kept", call("a", "startDrag", {}), {1}, {{{60, 80}, {75, 95}}, {{31, 29}, {46, 44}}}},
        {"lock centre", call("a", "startDrag", {B(true)}), {1}, {{{60, 80}, {60, 80}}}},
        {"bounds", call("a", "startDrag", {B(true), I(10), I(0), I(100), I(50)}), {1},
         {{{150, 120}, {100, 50}}, {{5, 20}, {10, 20}}, {{40, 40}, {40, 40}}}},
        {"inverted bounds", call("a", "startDrag", {B(true), I(100), I(50), I(10), I(0)}), {1},
         {{{150, 120}, {100, 50}}, {{5, 20}, {10, 20}}}},
        {"offset kept, bounds", call("a", "startDrag", {B(false), I(0), I(0), I(100), I(100)}), {1},
         {{{150, 60}, {100, 75}}}},
        // b is scaled twice at (100, 100): the pointer and the bounds are in b's space.
        {"in a scaled parent", call("b.inner", "startDrag", {B(true)}), {2, 2}, {{{130, 140}, {15, 20}}}},
        {"scaled parent's bounds", call("b.inner", "startDrag", {B(true), I(0), I(0), I(10), I(10)}), {2, 2},
         {{{190, 190}, {10, 10}}, {{90, 104}, {0, 2}}}},
        {"action, lock centre", start_drag_action("a", true, {}), {1}, {{{60, 80}, {60, 80}}}},
        {"action, bounds", start_drag_action("a", true, {10, 0, 100, 50}), {1}, {{{150, 120}, {100, 50}}}},
        {"action, offset kept", start_drag_action("/a", false, {}), {1}, {{{60, 80}, {75, 95}}}},
    };
    for (const Case& c : cases) {
        auto p = drag_movie(c.start);
        p->mouse_move(30, 30);
        p->mouse_down();
        for (auto [pointer, want] : c.moves) {
            p->mouse_move(static_cast<int>(pointer.first), static_cast<int>(pointer.second));
            EXPECT_EQ(position(*p, c.dragged), want) << c.what << " at " << pointer.first << "," << pointer.second;
        }
    }
}

TEST(Drag, FramesKeepTheClipOnThePointerUntilStopDrag) {
    // Releasing moves a away; while the drag lasts the next frame brings it back.
    for (bool stop : {false, true}) {
        w::Actions release = stop ? call("a", "stopDrag", {}) : w::Actions();
        release.push(S("a")).op("GetVariable").push({S("_x"), I(0)}).op("SetMember");
        auto p = drag_movie(call("a", "startDrag", {B(true)}), release);
        p->mouse_move(30, 30);
        p->mouse_down();
        p->mouse_move(60, 80);
        p->mouse_up();
        EXPECT_EQ(position(*p, {1}), Point(0, 80)) << stop;
        p->advance();
        EXPECT_EQ(position(*p, {1}), stop ? Point(0, 80) : Point(60, 80)) << stop;
        p->mouse_move(120, 20);
        EXPECT_EQ(position(*p, {1}), stop ? Point(0, 80) : Point(120, 20)) << stop;
    }
}

TEST(Drag, ANewDragReplacesTheOldAndEndDragEndsAny) {
    // The press drags a, then hands the drag to b.inner; EndDrag on release ends it.
    w::Actions press = call("b.inner", "startDrag", {B(true)}, call("a", "startDrag", {B(true)}));
    auto p = drag_movie(press, w::Actions().op("EndDrag"));
    p->mouse_move(30, 30);
    p->mouse_down();
    p->mouse_move(130, 140);
    EXPECT_EQ(position(*p, {1}), Point(45, 45));
    EXPECT_EQ(position(*p, {2, 2}), Point(15, 20));
    p->mouse_move(40, 40);  // back over a, to release it there
    p->mouse_up();
    p->mouse_move(170, 170);
    p->advance();
    EXPECT_EQ(position(*p, {2, 2}), Point(-30, -30));
}

TEST(Drag, RemovingTheDraggedClipEndsTheDrag) {
    // Moved to a script depth, where removeMovieClip can take it away.
    auto p = drag_movie(call("a", "startDrag", {B(true)}),
                        call("a", "removeMovieClip", {}, call("a", "swapDepths", {I(10)})));
    p->mouse_move(30, 30);
    p->mouse_down();
    p->mouse_move(40, 40);
    p->mouse_up();
    p->mouse_move(50, 50);
    p->advance();
    EXPECT_EQ(p->display().children.size(), 1u);  // b alone
}

TEST(Drag, DropTargetNamesTheClipUnderThePointer) {
    // a is dragged by its centre: it lies under the pointer itself but is never its own drop target.
    w::Actions release = trace_drop_target("b", trace_drop_target("a", call("a", "stopDrag", {})));
    struct Case {
        Point pointer;
        const char* want;
    };
    const Case cases[] = {
        {{180, 180}, "/b"},        // b's own square
        {{110, 110}, "/b/inner"},  // the clip nested in b, above b's square
        {{180, 20}, ""},           // nothing but a itself
    };
    for (const Case& c : cases) {
        auto p = drag_movie(call("a", "startDrag", {B(true)}), release,
                            {on("a", "onMouseMove", trace_drop_target("a"))});
        p->mouse_move(30, 30);
        p->mouse_down();
        p->take_trace_output();
        // During the drag, then after the drop a keeps it; b was never dragged.
        p->mouse_move(static_cast<int>(c.pointer.first), static_cast<int>(c.pointer.second));
        EXPECT_EQ(p->take_trace_output(), Lines{c.want}) << c.want;
        p->mouse_up();
        EXPECT_EQ(p->take_trace_output(), (Lines{c.want, ""})) << c.want;
    }
}

}  // namespace
