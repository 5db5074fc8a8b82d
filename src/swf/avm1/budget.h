// What one movie's scripts may spend: real time per script, nesting depth,
// the thread's stack, and the memory the movie holds. Every run of script
// code, the outermost and each nested one (calls, ActionCall, events,
// getters and setters, conversions, watchers, intervals), enters here, so
// one set of checks bounds them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace swf::avm1 {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

struct Limits {
    double script_seconds = 15;   // then the script is stopped
    int max_call_depth = 256;     // recursion bound
    size_t max_stack = 1 << 20;   // values on one frame's stack
    // Bytes of the thread's stack scripts may use (nesting, calls). Sanitizer
    // builds have frames several times larger: the same depth needs more.
    size_t max_native_stack = kSanitized ? 6 << 20 : 384 << 10;
    // Bytes the movie may hold (its objects, strings, bitmaps, drawings,
    // text); past it the movie halts for good.
    size_t memory_bytes = size_t(256) << 20;
    // Asked every few milliseconds while a script runs: true stops the
    // running scripts (the host has input waiting that must be served).
    std::function<bool()> interrupted;
};

// Thrown to end the running script (and every script it runs in): time,
// depth, stack, an interrupt or the memory budget. Script try/catch never sees it.
struct ScriptAbort {};

class ScriptBudget {
public:
    // measure: the bytes the movie holds now (a walk over its objects);
    // made: a running count of bytes allocated (objects), read often.
    ScriptBudget(const Limits& limits, std::function<size_t()> measure, std::function<size_t()> made);

    // Entering a run at `depth` (0: outermost, called from outside scripts).
    // Throws ScriptAbort when the run may not start.
    void enter(int depth);
    // After an outermost run: a stop by time or interrupt ends with it.
    void leave_outermost();
    // A new frame of the host's: its scripts together get the time limit.
    void new_frame() { frame_used_ = 0; }
    // Every action: the clock and the interrupt, by real time.
    void step();
    // Deep nesting inside one run (with, try blocks).
    void check_stack() const;
    // A script just made this many bytes (a long string, an object, pixels):
    // counted towards the next measure, which may halt the movie. in_script:
    // a script is running and ends here when it does.
    void charge(size_t bytes, bool in_script);

    // The memory budget ran out: no script runs any more.
    bool halted() const { return halted_; }
    const std::string& halt_reason() const { return halt_reason_; }
    // Stopped by time or interrupt until the outermost run ends.
    bool stopped() const { return stopped_; }

private:
    [[noreturn]] void stop();
    void poll(double now);
    void measure_now();
    size_t measure_every() const;

    Limits limits_;
    std::function<size_t()> measure_;
    std::function<size_t()> made_;
    size_t made_at_measure_ = 0;
    uintptr_t stack_base_ = 0;
    double start_ = 0;
    double frame_used_ = 0;  // seconds the frame's finished runs took
    bool running_ = false;
    double next_poll_ = 0;
    double next_measure_ = 0;
    double earliest_measure_ = 0;
    uint32_t steps_ = 0;
    size_t charged_ = 0;
    size_t last_held_ = 0;
    bool stopped_ = false;
    bool interrupted_ = false;
    bool halted_ = false;
    std::string halt_reason_;
};

}  // namespace swf::avm1
