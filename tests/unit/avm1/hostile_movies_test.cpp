// Movies that try to hurt their host: endless nesting through every way
// scripts run scripts, endless loops, memory floods, trace and request
// floods. The player must end each, keep running, and bound what it keeps.
#include <gtest/gtest.h>

#include <numeric>

#include "engine.h"
#include "swf/player.h"

namespace {

using namespace avm1test;
using Lines = std::vector<std::string>;

std::unique_ptr<swf::Player> load_limited(std::vector<w::Tag> tags, const swf::PlayerLimits& limits) {
    w::Movie m;
    m.version = 8;
    m.frameSize = {0, 2000, 0, 2000};
    m.frameRate = 10;
    m.tags = std::move(tags);
    std::string error;
    auto p = swf::Player::load(w::encodeMovie(m), error, {}, limits);
    if (!p) throw std::runtime_error(error);
    return p;
}

w::Actions say(const std::string& s) { return w::Actions().push(S(s)).op("Trace"); }

// name = 64 KB of one letter, doubled up in the script (a push holds less).
w::Actions& long_string(w::Actions& a, const char* name, char letter) {
    a.push({S(name), S(std::string(32, letter))}).op("SetVariable");
    for (int i = 0; i < 11; ++i)
        a.push(S(name)).push(S(name)).op("GetVariable").push(S(name)).op("GetVariable").op("Add2").op("SetVariable");
    return a;
}

// o = {}
w::Actions make_o() { return w::Actions().push({S("o"), I(0)}).op("InitObject").op("SetVariable"); }
w::Actions& get_o(w::Actions& a) { return a.push(S("o")).op("GetVariable"); }
// o[name] = <the function with body>
w::Actions& set_o_function(w::Actions& a, const char* name, const std::vector<std::string>& params,
                           const w::Actions& body) {
    get_o(a).push(S(name)).defineFunction("", params, body).op("SetMember");
    return a;
}

// Scripts that run scripts without end, each through another way in.
struct Nesting {
    const char* what;
    w::Actions script;
};

std::vector<Nesting> nesting_cases() {
    std::vector<Nesting> cases;
    // call(1) on frame 1 itself: ActionCall runs the frame's actions again.
    cases.push_back({"ActionCall", w::Actions().push(S("1")).op("Call")});
    {
        // o.toString = function() { return "x" + this }; trace("" + o)
        w::Actions a = make_o();
        w::Actions body;
        body.push(S("x")).push(S("this")).op("GetVariable").op("Add2").op("Return");
        set_o_function(a, "toString", {}, body);
        a.push(S(""));
        get_o(a).op("Add2").op("Trace");
        cases.push_back({"toString", a});
    }
    {
        // o.valueOf = function() { return this * 1 }; trace(o * 1)
        w::Actions a = make_o();
        w::Actions body;
        body.push(S("this")).op("GetVariable").push(I(1)).op("Multiply").op("Return");
        set_o_function(a, "valueOf", {}, body);
        get_o(a).push(I(1)).op("Multiply").op("Trace");
        cases.push_back({"valueOf", a});
    }
    {
        // o.addProperty("p", function() { return this.p }, null); trace(o.p)
        w::Actions a = make_o();
        w::Actions getter;
        getter.push(S("this")).op("GetVariable").push(S("p")).op("GetMember").op("Return");
        a.push(N()).defineFunction("", {}, getter).push(S("p")).push(I(3));
        get_o(a).push(S("addProperty")).op("CallMethod").op("Pop");
        get_o(a).push(S("p")).op("GetMember").op("Trace");
        cases.push_back({"getter", a});
    }
    {
        // o.addProperty("p", function() { return 1 }, function(v) { this.p = v + 1 }); o.p = 1
        w::Actions a = make_o();
        w::Actions getter, setter;
        getter.push(I(1)).op("Return");
        setter.push(S("this")).op("GetVariable").push(S("p")).push(S("v")).op("GetVariable").push(I(1))
            .op("Add2").op("SetMember");
        a.defineFunction("", {"v"}, setter).defineFunction("", {}, getter).push(S("p")).push(I(3));
        get_o(a).push(S("addProperty")).op("CallMethod").op("Pop");
        get_o(a).push(S("p")).push(I(1)).op("SetMember");
        cases.push_back({"setter", a});
    }
    {
        // o.watch("p", function(n, old, v) { o.q = v; return v }) and the same on q
        // for p: each store sets the other.
        w::Actions a = make_o();
        for (auto [watched, other] : {std::pair{"p", "q"}, std::pair{"q", "p"}}) {
            w::Actions cb;
            get_o(cb).push(S(other)).push(S("v")).op("GetVariable").op("SetMember");
            cb.push(S("v")).op("GetVariable").op("Return");
            a.defineFunction("", {"n", "old", "v"}, cb).push(S(watched)).push(I(2));
            get_o(a).push(S("watch")).op("CallMethod").op("Pop");
        }
        get_o(a).push(S("p")).push(I(1)).op("SetMember");
        cases.push_back({"watch callbacks", a});
    }
    {
        // this.onEnterFrame = function() { this.onEnterFrame() }
        w::Actions a;
        w::Actions body;
        body.push(I(0)).push(S("this")).op("GetVariable").push(S("onEnterFrame")).op("CallMethod").op("Pop");
        a.push(S("this")).op("GetVariable").push(S("onEnterFrame")).defineFunction("", {}, body).op("SetMember");
        cases.push_back({"clip event", a});
    }
    {
        // AsBroadcaster.initialize(o); o.addListener(o);
        // o.onX = function() { o.broadcastMessage("onX") }; o.broadcastMessage("onX")
        w::Actions a = make_o();
        get_o(a).push(I(1)).push(S("AsBroadcaster")).op("GetVariable").push(S("initialize")).op("CallMethod")
            .op("Pop");
        get_o(a).push(I(1));
        get_o(a).push(S("addListener")).op("CallMethod").op("Pop");
        w::Actions body;
        body.push(S("onX")).push(I(1));
        get_o(body).push(S("broadcastMessage")).op("CallMethod").op("Pop");
        set_o_function(a, "onX", {}, body);
        a.push(S("onX")).push(I(1));
        get_o(a).push(S("broadcastMessage")).op("CallMethod").op("Pop");
        cases.push_back({"listeners", a});
    }
    {
        // f = function() { f() }; setInterval(f, 1)  -- runs from the next frame on
        w::Actions a;
        w::Actions body = w::Actions().push(I(0)).push(S("f")).op("CallFunction").op("Pop");
        a.push(S("f")).defineFunction("", {}, body).op("SetVariable");
        a.push(I(1)).push(S("f")).op("GetVariable").push(I(2)).push(S("setInterval")).op("CallFunction").op("Pop");
        cases.push_back({"interval", a});
    }
    {
        // f = function() { call(1); }; f()  -- functions and frame calls mixed
        w::Actions a;
        w::Actions body = w::Actions().push(S("1")).op("Call");
        a.push(S("f")).defineFunction("", {}, body).op("SetVariable");
        a.push(I(0)).push(S("f")).op("CallFunction").op("Pop");
        cases.push_back({"function calling frame actions", a});
    }
    return cases;
}

TEST(HostileMovies, NestingWithoutEndStopsTheScriptAndThePlayerGoesOn) {
    for (const Nesting& c : nesting_cases()) {
        SCOPED_TRACE(c.what);
        swf::PlayerLimits limits;
        limits.script_seconds = 60;  // the depth budget ends these, long before the clock
        auto p = load_limited({w::doAction(c.script), w::showFrame(), w::doAction(say("alive")), w::showFrame()},
                              limits);
        p->advance();
        Lines lines = p->take_trace_output();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "alive");
        // Intervals and events run again on the frames after.
        p->advance();
        p->advance();
        EXPECT_EQ(p->take_trace_output().back(), "alive");
        EXPECT_EQ(p->halt_reason(), "");
    }
}

TEST(HostileMovies, WaitingInputEndsAnEndlessLoopAndRefusesQueuedScripts) {
    // while (true) {} on frame 1, a trace on frame 2; the clock limit far off.
    bool input_waiting = true;
    int polls = 0;
    swf::PlayerLimits limits;
    limits.script_seconds = 3600;
    limits.interrupted = [&] {
        ++polls;
        return input_waiting;
    };
    w::Actions loop;
    loop.label("top").jump("top");
    auto p = load_limited({w::doAction(loop), w::showFrame(), w::doAction(say("frame 2")), w::showFrame(),
                           w::doAction(say("frame 3")), w::showFrame()},
                          limits);
    EXPECT_GT(polls, 0);
    // Still waiting: the next frame's script does not start at all.
    p->advance();
    EXPECT_EQ(p->take_trace_output(), Lines{});
    input_waiting = false;
    p->advance();
    EXPECT_EQ(p->take_trace_output(), Lines{"frame 3"});
}

TEST(HostileMovies, TheTimeLimitHoldsWhenEachActionIsSlow) {
    // s = "x" * 64 KB; while (true) { t = t + s } -- every append copies a
    // longer string, so a count of actions is no measure of time.
    swf::PlayerLimits limits;
    limits.script_seconds = 0.3;
    limits.memory_bytes = size_t(1) << 30;
    w::Actions a;
    long_string(a, "s", 'x');
    a.push({S("t"), S("")}).op("SetVariable");
    a.label("top");
    a.push(S("t")).push(S("t")).op("GetVariable").push(S("s")).op("GetVariable").op("Add2").op("SetVariable");
    a.jump("top");
    auto p = load_limited({w::doAction(a), w::showFrame(), w::doAction(say("alive")), w::showFrame()}, limits);
    p->advance();
    EXPECT_EQ(p->take_trace_output(), Lines{"alive"});
}

TEST(HostileMovies, AFrameOfManyEndlessBlocksGetsOneTimeLimitInAll) {
    // 200 blocks on frame 1, each tracing and then looping for ever: the
    // frame's scripts share the limit, so the first one takes it all.
    swf::PlayerLimits limits;
    limits.script_seconds = 0.1;
    w::Actions block;
    block.push(S("block")).op("Trace").label("top").jump("top");
    std::vector<w::Tag> tags;
    for (int i = 0; i < 200; ++i) tags.push_back(w::doAction(block));
    tags.push_back(w::showFrame());
    tags.push_back(w::doAction(say("next frame")));
    tags.push_back(w::showFrame());
    auto p = load_limited(tags, limits);
    EXPECT_EQ(p->take_trace_output(), Lines{"block"});
    p->advance();
    EXPECT_EQ(p->take_trace_output(), Lines{"next frame"});
}

TEST(HostileMovies, PropertyIndexesFarOutOfRangeNameNoProperty) {
    // getProperty("", 1e300), setProperty("", -1e300, 5), then _x as a check.
    w::Actions a;
    for (double idx : {1e300, -1e300, 2147483648.0}) {
        a.push(S("")).push(D(idx)).op("GetProperty").op("Trace");
        a.push(S("")).push(D(-idx)).push(I(5)).op("SetProperty");
    }
    a.push(S("")).push(I(0)).op("GetProperty").op("Trace");
    auto p = load_limited({w::doAction(a), w::showFrame()}, {});
    EXPECT_EQ(p->take_trace_output(), (Lines{"undefined", "undefined", "undefined", "0"}));
}

TEST(HostileMovies, DatesFarOutOfRangeHaveNoLocalTime) {
    // trace(new Date(t).getHours()) for times past the range of dates.
    w::Actions a;
    for (double t : {5.278e19, -5.278e19, 8.64e15 + 1}) {
        a.push(S("d")).push(D(t)).push(I(1)).push(S("Date")).op("NewObject").op("SetVariable");
        a.push(I(0)).push(S("d")).op("GetVariable").push(S("getHours")).op("CallMethod").op("Trace");
    }
    auto p = load_limited({w::doAction(a), w::showFrame()}, {});
    EXPECT_EQ(p->take_trace_output(), (Lines{"NaN", "NaN", "NaN"}));
}

// Scripts that take memory without end, each in another form.
std::vector<Nesting> flood_cases() {
    std::vector<Nesting> cases;
    {
        // s = "x"; while (true) s = s + s
        w::Actions a;
        a.push({S("s"), S("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx")}).op("SetVariable").label("top");
        a.push(S("s")).push(S("s")).op("GetVariable").push(S("s")).op("GetVariable").op("Add2").op("SetVariable");
        a.jump("top");
        cases.push_back({"a string doubled", a});
    }
    {
        // a = []; s = 64 KB; while (true) a.push(s)
        w::Actions a;
        a.push({S("a"), I(0)}).op("InitArray").op("SetVariable");
        long_string(a, "s", 'y').label("top");
        a.push(S("s")).op("GetVariable").push(I(1)).push(S("a")).op("GetVariable").push(S("push"))
            .op("CallMethod").op("Pop");
        a.jump("top");
        cases.push_back({"an array of strings", a});
    }
    {
        // a = []; while (true) a.push({k: "value", l: 1})
        w::Actions a;
        a.push({S("a"), I(0)}).op("InitArray").op("SetVariable").label("top");
        a.push({S("k"), S("a value"), S("l"), I(1), I(2)}).op("InitObject").push(I(1)).push(S("a"))
            .op("GetVariable").push(S("push")).op("CallMethod").op("Pop");
        a.jump("top");
        cases.push_back({"objects", a});
    }
    {
        // a = []; while (true) a.push(new flash.display.BitmapData(1000, 1000))
        w::Actions a;
        a.push({S("a"), I(0)}).op("InitArray").op("SetVariable").label("top");
        a.push({I(1000), I(1000), I(2)}).push(S("flash")).op("GetVariable").push(S("display")).op("GetMember")
            .push(S("BitmapData")).op("NewMethod").push(I(1)).push(S("a")).op("GetVariable").push(S("push"))
            .op("CallMethod").op("Pop");
        a.jump("top");
        cases.push_back({"bitmaps", a});
    }
    return cases;
}

TEST(HostileMovies, MemoryFloodsHaltTheMovieAtItsBudget) {
    for (const Nesting& c : flood_cases()) {
        SCOPED_TRACE(c.what);
        swf::PlayerLimits limits;
        limits.script_seconds = 120;  // the budget ends these
        limits.memory_bytes = 48u << 20;
        auto p = load_limited({w::doAction(c.script), w::showFrame(), w::doAction(say("frame 2")), w::showFrame()},
                              limits);
        EXPECT_NE(p->halt_reason(), "");
        // Halted for good: nothing runs any more, drawing still works.
        p->advance();
        EXPECT_EQ(p->current_frame(), 1);
        EXPECT_EQ(p->take_trace_output(), Lines{});
        std::vector<uint32_t> pixels(16 * 16);
        p->render(pixels.data(), 16, 16, 64, swf::Quality::High);
    }
}

TEST(HostileMovies, TraceAndRequestFloodsAreBounded) {
    // while (true) { trace(s); getURL(s, "_blank") } with s 64 KB, until the clock stops it.
    swf::PlayerLimits limits;
    limits.script_seconds = 0.5;
    w::Actions a;
    long_string(a, "s", 'z').label("top");
    a.push(S("s")).op("GetVariable").op("Trace");
    a.push(S("s")).op("GetVariable").push(S("_blank")).getURL2(0);
    a.jump("top");
    auto p = load_limited({w::doAction(a), w::showFrame()}, limits);
    Lines lines = p->take_trace_output();
    size_t bytes = std::accumulate(lines.begin(), lines.end(), size_t(0),
                                   [](size_t n, const std::string& l) { return n + l.size(); });
    EXPECT_GT(lines.size(), 10u);
    EXPECT_LE(bytes, size_t(8) << 20);
    std::vector<swf::UrlRequest> requests = p->take_url_requests();
    EXPECT_GT(requests.size(), 10u);
    EXPECT_LE(requests.size() * 65536, size_t(8) << 20);
    EXPECT_EQ(p->halt_reason(), "");
}

}  // namespace
