// The timeline scripts' first stack machine: values, a stack, an action dispatch
// table and a bounded interpreter loop. Timeline control goes through ActionHost, so the
// engine knows nothing of display lists.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace swf::player::script {

struct Value {
    enum class Type : uint8_t { Undefined, Null, Boolean, Number, String };
    Type type = Type::Undefined;
    bool b = false;
    double n = 0;
    std::string s;

    static Value undefined() { return {}; }
    static Value null() { Value v; v.type = Type::Null; return v; }
    static Value boolean(bool x) { Value v; v.type = Type::Boolean; v.b = x; return v; }
    static Value number(double x) { Value v; v.type = Type::Number; v.n = x; return v; }
    static Value string(std::string x) { Value v; v.type = Type::String; v.s = std::move(x); return v; }

    // Conversions as the movie's SWF version has them.
    double to_number(int swf_version) const;
    std::string to_string(int swf_version) const;
    bool to_boolean(int swf_version) const;
};

// Flash's number text: integers plainly, otherwise up to 15 significant
// digits; "NaN", "Infinity", "-Infinity".
std::string number_to_string(double d);

// What a script can do to the timeline it runs on (or the one SetTarget names).
class ActionHost {
public:
    virtual ~ActionHost() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void next_frame() = 0;
    virtual void prev_frame() = 0;
    // Jumps without changing whether the clip plays (the caller plays or
    // stops it where the action says so). 0-based; clamped by the host.
    virtual void goto_frame(int frame0) = 0;
    virtual bool goto_label(const std::string& label) = 0;
    virtual int current_frame() const = 0;  // 0-based
    virtual int frame_count() const = 0;
    virtual int frames_loaded() const = 0;
    virtual void get_url(const std::string& url, const std::string& target) = 0;
    virtual void trace(const std::string& line) = 0;
    virtual void toggle_quality() {}
    virtual void stop_sounds() {}
    // SetTarget: the host switches to the named clip; false (and the host
    // keeps the original) when no clip has that path. "" returns to the original.
    virtual bool set_target(const std::string& path) = 0;
    // Variables of the current target (names as given; the host folds case for old movies).
    virtual Value get_variable(const std::string& name) = 0;
    virtual void set_variable(const std::string& name, const Value& v) = 0;
    virtual double time_ms() const = 0;
    virtual uint32_t random(uint32_t bound) = 0;
};

struct Limits {
    uint64_t max_actions = 1'000'000;  // per block: a runaway loop ends the block
    size_t max_stack = 65536;
};

class Interpreter {
public:
    explicit Interpreter(int swf_version, Limits limits = {});

    // Runs one block of bytecode to its end, an End action, or the limits.
    // Returns false when the block was cut short (bad bytecode or limits).
    bool run(std::span<const uint8_t> code, ActionHost& host);

    uint64_t actions_run() const { return actions_run_; }

    // The dispatch table: one handler per action code (null: skipped, as
    // Flash skips actions it does not know). A handler returns false to end
    // the block (bad operands, limits).
    struct Exec;
    using Handler = bool (*)(Exec&);
    static const std::array<Handler, 256>& table();

private:

    int swf_version_;
    Limits limits_;
    uint64_t actions_run_ = 0;
};

}  // namespace swf::player::script
