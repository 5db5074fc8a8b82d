#include "swf/avm1/budget.h"

#include <algorithm>
#include <chrono>

namespace swf::avm1 {

namespace {

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The clock is read every few actions: a single action can be slow (a long
// string copied), so counting actions alone does not bound real time.
constexpr uint32_t kStepsPerClockRead = 8;
constexpr double kInterruptPollSeconds = 0.005;
// The memory walk runs this often while scripts run, and whenever this many
// bytes were made since the last one (or a quarter of what the last one
// found, so that walking a large heap stays a small share of the work).
constexpr double kMeasureSeconds = 0.1;
constexpr size_t kMeasureEveryBytes = size_t(8) << 20;
// Anything this large is worth a look at the clock on its own.
constexpr size_t kLargeCharge = size_t(64) << 10;

// Where the stack is now (inlined into the caller: its frame).
inline uintptr_t stack_here() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

}  // namespace

ScriptBudget::ScriptBudget(const Limits& limits, std::function<size_t()> measure, std::function<size_t()> made)
    : limits_(limits), measure_(std::move(measure)), made_(std::move(made)) {}

void ScriptBudget::stop() {
    stopped_ = true;
    throw ScriptAbort{};
}

void ScriptBudget::enter(int depth) {
    if (halted_) throw ScriptAbort{};
    if (depth == 0) {
        // The frame's earlier scripts took all its time: no more of them.
        if (frame_used_ > limits_.script_seconds) throw ScriptAbort{};
        // Input that stopped the last script and is still waiting stops
        // this one before it starts: queued blocks do not each run a while.
        if (interrupted_) {
            interrupted_ = limits_.interrupted && limits_.interrupted();
            if (interrupted_) throw ScriptAbort{};
        }
        stack_base_ = stack_here();
        start_ = now_seconds();
        running_ = true;
        next_poll_ = start_ + kInterruptPollSeconds;
        stopped_ = false;
        steps_ = 0;
        return;
    }
    if (stopped_) throw ScriptAbort{};
    // Flash gives up on the whole script at the depth limit.
    if (depth >= limits_.max_call_depth) throw ScriptAbort{};
    check_stack();
}

void ScriptBudget::leave_outermost() {
    if (running_) frame_used_ += now_seconds() - start_;
    running_ = false;
    stopped_ = false;
}

void ScriptBudget::check_stack() const {
    uintptr_t here = stack_here();
    if (stack_base_ > here && stack_base_ - here > limits_.max_native_stack) throw ScriptAbort{};
}

void ScriptBudget::step() {
    if (stopped_ || halted_) throw ScriptAbort{};
    if (++steps_ % kStepsPerClockRead == 0) poll(now_seconds());
}

void ScriptBudget::poll(double now) {
    if (now - start_ + frame_used_ > limits_.script_seconds) stop();
    if (now >= next_poll_) {
        next_poll_ = now + kInterruptPollSeconds;
        if (limits_.interrupted && limits_.interrupted()) {
            interrupted_ = true;
            stop();
        }
    }
    if (now >= next_measure_ || (now >= earliest_measure_ && made_ && made_() - made_at_measure_ >= measure_every()))
        measure_now();
    if (halted_) stop();
}

void ScriptBudget::charge(size_t bytes, bool in_script) {
    charged_ += bytes;
    if (charged_ >= measure_every() && now_seconds() >= earliest_measure_) measure_now();
    if (!in_script) return;
    if (halted_) stop();
    if (bytes >= kLargeCharge) poll(now_seconds());
}

size_t ScriptBudget::measure_every() const { return std::max(kMeasureEveryBytes, last_held_ / 4); }

void ScriptBudget::measure_now() {
    charged_ = 0;
    if (made_) made_at_measure_ = made_();
    if (!measure_) return;
    double before = now_seconds();
    size_t held = measure_();
    last_held_ = held;
    double after = now_seconds();
    // A large heap takes a while to walk: walk it less often then, also
    // when a script makes many bytes (the same long string copied over and over).
    next_measure_ = after + std::max(kMeasureSeconds, 20 * (after - before));
    earliest_measure_ = after + 4 * (after - before);
    if (held > limits_.memory_bytes) {
        halted_ = true;
        halt_reason_ = "The movie uses more memory than it may (" + std::to_string(held >> 20) + " MB).";
    }
}

}  // namespace swf::avm1
