// Timelines: frames, loops, seeks back in time, nested sprites, frame scripts.
#include <gtest/gtest.h>

#include "movies.h"

namespace {

using namespace swftest;

// Three frames: A placed in 1, B added in 2, A moved and B removed in 3.
std::vector<w::Tag> three_frames() {
    return {square(1, {255, 0, 0}), square(2, {0, 255, 0}), place(1, 1), w::showFrame(),
            place(2, 2), w::showFrame(), move_to(1, 500, 0), w::removeObject2(2), w::showFrame()};
}

TEST(Timeline, PlaysLoopsAndStops) {
    auto p = load(three_frames());
    EXPECT_EQ(p->frame_count(), 3);
    EXPECT_EQ(p->current_frame(), 1);
    EXPECT_EQ(root_ids(*p), (std::vector<uint16_t>{1}));
    p->advance();
    EXPECT_EQ(root_ids(*p), (std::vector<uint16_t>{1, 2}));
    p->advance();
    EXPECT_EQ(root_ids(*p), (std::vector<uint16_t>{1}));
    EXPECT_EQ(p->display().children[0].matrix.tx, 500);
    p->advance();  // loops to frame 1: the replay puts A back where frame 1 has it
    EXPECT_EQ(p->current_frame(), 1);
    EXPECT_EQ(p->display().children[0].matrix.tx, 0);

    p->stop();
    p->advance();
    EXPECT_EQ(p->current_frame(), 1);
    p->play();
    p->set_loop(false);
    p->advance();
    p->advance();
    p->advance();
    EXPECT_EQ(p->current_frame(), 3);
    EXPECT_FALSE(p->playing());
}

TEST(Timeline, SeekBackKeepsObjectsThatStay) {
    // A sprite placed in frame 1 keeps its own playhead across a seek back;
    // one placed later is created anew.
    w::Sprite counter;
    counter.id = 3;
    counter.tags = {place(1, 1), w::showFrame(), w::showFrame(), w::showFrame(), w::showFrame()};
    std::vector<w::Tag> tags = {square(1, {}), square(2, {}), w::defineSprite(counter), place(3, 1), w::showFrame(),
                                w::showFrame(), place(3, 2), w::showFrame(), w::showFrame()};
    auto p = load(tags);
    p->advance();
    p->advance();
    p->advance();  // frame 4
    ASSERT_EQ(p->display().children.size(), 2u);
    uint64_t kept = p->display().children[0].instance;
    uint64_t later = p->display().children[1].instance;
    p->goto_frame(2, false);
    auto tree = p->display();
    ASSERT_EQ(tree.children.size(), 1u);
    EXPECT_EQ(tree.children[0].instance, kept);
    p->goto_frame(3, false);
    tree = p->display();
    ASSERT_EQ(tree.children.size(), 2u);
    EXPECT_NE(tree.children[1].instance, later);
}

TEST(Timeline, SpritesPlayWhileTheRootIsStopped) {
    w::Sprite s;
    s.id = 3;
    s.tags = {place(1, 1), w::showFrame(), w::removeObject2(1), place(2, 1), w::showFrame()};
    w::Actions stop;
    stop.op("Stop");
    auto p = load({square(1, {}), square(2, {}), w::defineSprite(s), place(3, 1), w::doAction(stop), w::showFrame(),
                   w::showFrame()});
    EXPECT_FALSE(p->playing());
    auto child = [&] { return p->display().children.at(0).children.at(0).character_id; };
    EXPECT_EQ(child(), 1);
    p->advance();
    EXPECT_EQ(p->current_frame(), 1);
    EXPECT_EQ(child(), 2);
    p->advance();  // the sprite loops
    EXPECT_EQ(child(), 1);
}

TEST(Timeline, FrameScriptsDriveThePlayhead) {
    struct Case {
        const char* what;
        w::Actions script;      // in frame 1
        int frame_after_tick;   // current frame after one advance
        bool playing;
    };
    auto actions = [](auto f) {
        w::Actions a;
        f(a);
        return a;
    };
    std::vector<Case> cases = {
        {"stop", actions([](w::Actions& a) { a.op("Stop"); }), 1, false},
        {"goto frame 3 (0-based 2)", actions([](w::Actions& a) { a.gotoFrame(2).op("Stop"); }), 3, false},
        {"goto label", actions([](w::Actions& a) { a.gotoLabel("end").op("Stop"); }), 4, false},
        {"unknown label leaves the playhead", actions([](w::Actions& a) { a.gotoLabel("nowhere"); }), 2, true},
        {"next frame stops", actions([](w::Actions& a) { a.op("NextFrame"); }), 2, false},
        {"GotoFrame2 and play", actions([](w::Actions& a) { a.pushInt(3).gotoFrame2(true); }), 4, true},
        {"GotoFrame2 by label", actions([](w::Actions& a) { a.pushString("end").gotoFrame2(false); }), 4, false},
        {"WaitForFrame of a loaded frame runs the next action",
         actions([](w::Actions& a) { a.waitForFrame(1, 1).op("Stop"); }), 1, false},
        {"WaitForFrame past the end skips it", actions([](w::Actions& a) { a.waitForFrame(50, 1).op("Stop"); }), 2,
         true},
        {"If jumps over Stop",
         actions([](w::Actions& a) { a.pushInt(1).ifTrue("skip").op("Stop").label("skip"); }), 2, true},
    };
    for (const auto& c : cases) {
        w::Actions noop;
        auto p = load({w::doAction(c.script), w::showFrame(), w::showFrame(), w::showFrame(), w::frameLabel("end"),
                       w::showFrame(), w::showFrame()});
        p->advance();
        EXPECT_EQ(p->current_frame(), c.frame_after_tick) << c.what;
        EXPECT_EQ(p->playing(), c.playing) << c.what;
    }
}

TEST(Timeline, RunawayScriptEndsAndTheMovieGoesOn) {
    w::Actions loop;
    loop.label("top").jump("top");
    auto p = load({w::doAction(loop), w::showFrame(), w::showFrame()});
    p->advance();
    EXPECT_EQ(p->current_frame(), 2);
}

TEST(Timeline, GetUrlAndTraceAreKeptAsRequests) {
    w::Actions a;
    a.getURL("http://example.com/", "_blank").getURL("FSCommand:quit", "");
    a.pushString("hello").op("Trace");
    a.pushString("x").pushInt(41).op("SetVariable");
    a.pushString("x").op("GetVariable").pushInt(1).op("Add").op("Trace");
    auto p = load({w::doAction(a), w::showFrame()});
    auto urls = p->take_url_requests();
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0].url, "http://example.com/");
    EXPECT_EQ(urls[0].target, "_blank");
    EXPECT_EQ(urls[1].url, "FSCommand:quit");
    EXPECT_TRUE(p->take_url_requests().empty());
    EXPECT_EQ(p->take_trace_output(), (std::vector<std::string>{"hello", "42"}));
}

TEST(Timeline, GetUrlWindowsAndMethods) {
    struct Case {
        const char* target;
        const char* window;  // as the host gets it
    } cases[] = {
        {"_blank", "_blank"}, {"blank", "_blank"}, {"BLANK", "_blank"}, {"_BlAnK", "_blank"},
        {"self", "self"},     {"_self", "_self"}, {"_parent", "_parent"}, {"blanket", "blanket"},
        {"_blanker", "_blanker"}, {"", ""},
    };
    for (const auto& c : cases) {
        // GetURL, then the same through GetURL2 (POST) and _root.getURL(url, target, "get").
        w::Actions a;
        a.getURL("u1", c.target);
        a.pushString("u2").pushString(c.target).getURL2(2);
        a.pushString("get").pushString(c.target).pushString("u3").pushInt(3).pushString("_root").op("GetVariable");
        a.pushString("getURL").op("CallMethod").op("Pop");
        auto p = load({w::doAction(a), w::showFrame()});
        auto urls = p->take_url_requests();
        ASSERT_EQ(urls.size(), 3u) << c.target;
        const char* methods[] = {"", "POST", "GET"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(urls[i].url, "u" + std::to_string(i + 1)) << c.target;
            EXPECT_EQ(urls[i].target, c.window) << c.target;
            EXPECT_EQ(urls[i].method, methods[i]) << c.target;
            EXPECT_FALSE(urls[i].fetch) << c.target;
        }
    }
    // An fscommand's argument is no window.
    auto p = load({w::doAction(w::Actions().getURL("FSCommand:say", "blank")), w::showFrame()});
    EXPECT_EQ(p->take_url_requests().at(0).target, "blank");
}

TEST(Timeline, SelfNestingSpriteIsBounded) {
    w::Sprite s;
    s.id = 1;
    s.tags = {place(1, 1), w::showFrame()};
    auto p = load({w::defineSprite(s), place(1, 1), w::showFrame()});
    int depth = 0;
    const swf::display::DisplayNode* n = &p->display().children.at(0);
    auto tree = p->display();
    n = &tree;
    while (!n->children.empty()) {
        n = &n->children[0];
        ++depth;
    }
    EXPECT_GT(depth, 1);
    EXPECT_LE(depth, 100);
}

}  // namespace
