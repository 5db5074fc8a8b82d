// AVM1 interpreter: one handler per action code, looked up in a table.
#include "swf/player/script.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "swf/io/reader.h"

namespace swf::player::script {

std::string number_to_string(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    if (d == 0) return "0";
    if (std::fabs(d) < 1e15 && d == std::floor(d)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        return buf;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    std::string s = buf;
    // printf writes e+21 / e-07; Flash writes e+21 / e-7.
    auto e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        char sign = s[e + 1];
        std::string exp = s.substr(e + 2);
        while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
        s = mant + "e" + sign + exp;
    }
    return s;
}

double Value::to_number(int v) const {
    switch (type) {
        case Type::Undefined: return v >= 7 ? std::numeric_limits<double>::quiet_NaN() : 0;
        case Type::Null: return v >= 7 ? std::numeric_limits<double>::quiet_NaN() : 0;
        case Type::Boolean: return b ? 1 : 0;
        case Type::Number: return n;
        case Type::String: {
            if (s.empty()) return v >= 5 ? std::numeric_limits<double>::quiet_NaN() : 0;
            const char* p = s.c_str();
            char* end = nullptr;
            double d;
            if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
                d = static_cast<double>(std::strtoll(p + 2, &end, 16));
            else
                d = std::strtod(p, &end);
            while (end && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) ++end;
            if (!end || end == p || *end) return v >= 5 ? std::numeric_limits<double>::quiet_NaN() : 0;
            return d;
        }
    }
    return 0;
}

std::string Value::to_string(int v) const {
    switch (type) {
        case Type::Undefined: return v >= 7 ? "undefined" : "";
        case Type::Null: return "null";
        case Type::Boolean: return b ? "true" : "false";
        case Type::Number: return number_to_string(n);
        case Type::String: return s;
    }
    return "";
}

bool Value::to_boolean(int v) const {
    switch (type) {
        case Type::Undefined:
        case Type::Null: return false;
        case Type::Boolean: return b;
        case Type::Number: return n != 0 && !std::isnan(n);
        case Type::String:
            if (v >= 7) return !s.empty();
            {
                double d = to_number(v);
                return d != 0 && !std::isnan(d);
            }
    }
    return false;
}

struct Interpreter::Exec {
    std::span<const uint8_t> code;
    size_t pc = 0;          // next action
    std::span<const uint8_t> payload;
    ActionHost& host;
    int version;
    const Limits& limits;
    std::vector<Value> stack;
    std::vector<std::string> pool;
    bool stop = false;      // End reached
    size_t skip = 0;        // WaitForFrame: actions to skip

    Value pop() {
        if (stack.empty()) return Value::undefined();
        Value v = std::move(stack.back());
        stack.pop_back();
        return v;
    }
    bool push(Value v) {
        if (stack.size() >= limits.max_stack) return false;
        stack.push_back(std::move(v));
        return true;
    }
    double num() { return pop().to_number(version); }
    std::string str() { return pop().to_string(version); }
    bool jump(int16_t offset) {
        int64_t to = static_cast<int64_t>(pc) + offset;
        if (to < 0 || to > static_cast<int64_t>(code.size())) return false;
        pc = static_cast<size_t>(to);
        return true;
    }
    // SWF4 files push booleans as numbers.
    Value boolean(bool b) { return version >= 5 ? Value::boolean(b) : Value::number(b ? 1 : 0); }
    // Frame numbers and labels from the stack (GotoFrame2, WaitForFrame2).
    int frame_of(const Value& v, bool& is_label, std::string& label) {
        is_label = false;
        if (v.type == Value::Type::String) {
            double d = v.to_number(version);
            if (std::isnan(d)) {
                // "target:label" or a label
                label = v.s;
                auto colon = label.rfind(':');
                if (colon != std::string::npos) label = label.substr(colon + 1);
                double d2 = Value::string(label).to_number(version);
                if (!std::isnan(d2)) return static_cast<int>(d2) - 1;
                is_label = true;
                return 0;
            }
            return static_cast<int>(d) - 1;
        }
        double d = v.to_number(version);
        return std::isfinite(d) ? static_cast<int>(d) - 1 : 0;
    }
};

namespace {

using E = Interpreter::Exec;

}  // namespace

bool Interpreter::run(std::span<const uint8_t> code, ActionHost& host) {
    Exec x{code, 0, {}, host, swf_version_, limits_, {}, {}, false, 0};
    const auto& t = table();
    uint64_t count = 0;
    while (!x.stop && x.pc < code.size()) {
        if (++count > limits_.max_actions) {
            actions_run_ += count;
            return false;
        }
        uint8_t op = code[x.pc++];
        if (op == 0) break;
        size_t len = 0;
        if (op >= 0x80) {
            if (x.pc + 2 > code.size()) return false;
            len = code[x.pc] | (code[x.pc + 1] << 8);
            x.pc += 2;
            if (x.pc + len > code.size()) return false;
        }
        x.payload = code.subspan(x.pc, len);
        x.pc += len;
        if (x.skip > 0) {
            --x.skip;
            continue;
        }
        Handler h = t[op];
        if (!h) continue;  // unknown actions are skipped, as Flash does
        if (!h(x)) {
            actions_run_ += count;
            return false;
        }
    }
    actions_run_ += count;
    return true;
}

Interpreter::Interpreter(int swf_version, Limits limits) : swf_version_(swf_version), limits_(limits) {}

namespace {

bool arith(E& x, double (*f)(double, double)) {
    double b = x.num(), a = x.num();
    return x.push(Value::number(f(a, b)));
}

// SWF5 Add2 / Less2 / Equals2 compare in the ECMA-262 manner (simplified:
// objects are not yet values).
bool loose_equals(const Value& a, const Value& b, int v) {
    using T = Value::Type;
    bool a_nullish = a.type == T::Undefined || a.type == T::Null;
    bool b_nullish = b.type == T::Undefined || b.type == T::Null;
    if (a_nullish || b_nullish) return a_nullish && b_nullish;
    if (a.type == T::String && b.type == T::String) return a.s == b.s;
    if (a.type == T::Boolean && b.type == T::Boolean) return a.b == b.b;
    return a.to_number(v) == b.to_number(v);
}

bool strict_equals(const Value& a, const Value& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case Value::Type::Undefined:
        case Value::Type::Null: return true;
        case Value::Type::Boolean: return a.b == b.b;
        case Value::Type::Number: return a.n == b.n;
        case Value::Type::String: return a.s == b.s;
    }
    return false;
}

int32_t to_int32(double d) {
    if (!std::isfinite(d)) return 0;
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

bool push_action(E& x) {
    io::Reader r(x.payload);
    while (!r.at_end()) {
        uint8_t type = r.u8();
        Value v;
        switch (type) {
            case 0: v = Value::string(r.cstring()); break;
            case 1: v = Value::number(r.f32()); break;
            case 2: v = Value::null(); break;
            case 3: v = Value::undefined(); break;
            case 4: r.u8(); v = Value::undefined(); break;  // register: none yet
            case 5: v = Value::boolean(r.u8() != 0); break;
            case 6: v = Value::number(r.f64_swapped()); break;
            case 7: v = Value::number(static_cast<int32_t>(r.u32())); break;
            case 8: {
                unsigned i = r.u8();
                v = i < x.pool.size() ? Value::string(x.pool[i]) : Value::undefined();
                break;
            }
            case 9: {
                unsigned i = r.u16();
                v = i < x.pool.size() ? Value::string(x.pool[i]) : Value::undefined();
                break;
            }
            default: return false;
        }
        if (!r.ok() || !x.push(std::move(v))) return false;
    }
    return true;
}

std::array<Interpreter::Handler, 256> make_table() {
    std::array<Interpreter::Handler, 256> t{};
    // SWF 3: timeline control
    t[0x04] = [](E& x) { x.host.next_frame(); return true; };
    t[0x05] = [](E& x) { x.host.prev_frame(); return true; };
    t[0x06] = [](E& x) { x.host.play(); return true; };
    t[0x07] = [](E& x) { x.host.stop(); return true; };
    t[0x08] = [](E& x) { x.host.toggle_quality(); return true; };
    t[0x09] = [](E& x) { x.host.stop_sounds(); return true; };
    t[0x81] = [](E& x) {
        io::Reader r(x.payload);
        uint16_t f = r.u16();
        if (r.ok()) x.host.goto_frame(f);
        return true;
    };
    t[0x83] = [](E& x) {
        io::Reader r(x.payload);
        std::string url = r.cstring();
        std::string target = r.cstring();
        x.host.get_url(url, target);
        return true;
    };
    t[0x8A] = [](E& x) {  // WaitForFrame: the whole movie is loaded
        io::Reader r(x.payload);
        uint16_t f = r.u16();
        uint8_t skip = r.u8();
        if (r.ok() && f >= x.host.frames_loaded()) x.skip = skip;
        return true;
    };
    t[0x8B] = [](E& x) {
        io::Reader r(x.payload);
        x.host.set_target(r.cstring());
        return true;
    };
    t[0x8C] = [](E& x) {
        io::Reader r(x.payload);
        x.host.goto_label(r.cstring());
        return true;
    };
    // SWF 4: the stack machine
    t[0x96] = push_action;
    t[0x17] = [](E& x) { x.pop(); return true; };
    t[0x0A] = [](E& x) { return arith(x, [](double a, double b) { return a + b; }); };
    t[0x0B] = [](E& x) { return arith(x, [](double a, double b) { return a - b; }); };
    t[0x0C] = [](E& x) { return arith(x, [](double a, double b) { return a * b; }); };
    t[0x0D] = [](E& x) {
        double b = x.num(), a = x.num();
        if (b == 0 && x.version < 5) return x.push(Value::string("#ERROR#"));
        return x.push(Value::number(a / b));
    };
    t[0x0E] = [](E& x) { double b = x.num(), a = x.num(); return x.push(x.boolean(a == b)); };
    t[0x0F] = [](E& x) { double b = x.num(), a = x.num(); return x.push(x.boolean(a < b)); };
    t[0x10] = [](E& x) {
        bool b = x.pop().to_boolean(x.version), a = x.pop().to_boolean(x.version);
        return x.push(x.boolean(a && b));
    };
    t[0x11] = [](E& x) {
        bool b = x.pop().to_boolean(x.version), a = x.pop().to_boolean(x.version);
        return x.push(x.boolean(a || b));
    };
    t[0x12] = [](E& x) { return x.push(x.boolean(!x.pop().to_boolean(x.version))); };
    t[0x13] = [](E& x) { std::string b = x.str(), a = x.str(); return x.push(x.boolean(a == b)); };
    t[0x14] = [](E& x) { return x.push(Value::number(static_cast<double>(x.str().size()))); };
    t[0x21] = [](E& x) { std::string b = x.str(), a = x.str(); return x.push(Value::string(a + b)); };
    t[0x15] = [](E& x) {  // StringExtract(string, index from 1, count)
        double count = x.num(), index = x.num();
        std::string s = x.str();
        int64_t i = std::isfinite(index) ? static_cast<int64_t>(index) - 1 : 0;
        int64_t n = std::isfinite(count) ? static_cast<int64_t>(count) : 0;
        if (i < 0) i = 0;
        if (i > static_cast<int64_t>(s.size())) i = static_cast<int64_t>(s.size());
        if (n < 0 || i + n > static_cast<int64_t>(s.size())) n = static_cast<int64_t>(s.size()) - i;
        return x.push(Value::string(s.substr(static_cast<size_t>(i), static_cast<size_t>(n))));
    };
    t[0x29] = [](E& x) { std::string b = x.str(), a = x.str(); return x.push(x.boolean(a < b)); };
    t[0x18] = [](E& x) {
        double d = x.num();
        return x.push(Value::number(std::isfinite(d) ? std::trunc(d) : (std::isnan(d) ? 0 : d)));
    };
    t[0x32] = [](E& x) {
        std::string s = x.str();
        return x.push(Value::number(s.empty() ? 0 : static_cast<unsigned char>(s[0])));
    };
    t[0x33] = [](E& x) {
        double d = x.num();
        char c = static_cast<char>(std::isfinite(d) ? static_cast<int>(d) & 0xff : 0);
        return x.push(Value::string(std::string(1, c)));
    };
    t[0x99] = [](E& x) {
        io::Reader r(x.payload);
        int16_t off = r.s16();
        return r.ok() && x.jump(off);
    };
    t[0x9D] = [](E& x) {
        io::Reader r(x.payload);
        int16_t off = r.s16();
        if (!r.ok()) return false;
        return x.pop().to_boolean(x.version) ? x.jump(off) : true;
    };
    t[0x9E] = [](E& x) { x.pop(); return true; };  // Call: frame calls come later
    t[0x1C] = [](E& x) { return x.push(x.host.get_variable(x.str())); };
    t[0x1D] = [](E& x) {
        Value v = x.pop();
        x.host.set_variable(x.str(), v);
        return true;
    };
    t[0x9A] = [](E& x) {  // GetURL2
        std::string target = x.str();
        std::string url = x.str();
        x.host.get_url(url, target);
        return true;
    };
    t[0x9F] = [](E& x) {  // GotoFrame2
        io::Reader r(x.payload);
        uint8_t flags = r.u8();
        uint16_t bias = (flags & 2) ? r.u16() : 0;
        bool play = flags & 1;
        bool is_label;
        std::string label;
        int f = x.frame_of(x.pop(), is_label, label);
        if (is_label) x.host.goto_label(label);
        else x.host.goto_frame(f + bias);
        if (play) x.host.play();
        else x.host.stop();
        return true;
    };
    t[0x20] = [](E& x) { x.host.set_target(x.str()); return true; };
    t[0x8D] = [](E& x) {  // WaitForFrame2
        io::Reader r(x.payload);
        uint8_t skip = r.u8();
        bool is_label;
        std::string label;
        int f = x.frame_of(x.pop(), is_label, label);
        if (!is_label && f >= x.host.frames_loaded()) x.skip = skip;
        return true;
    };
    t[0x26] = [](E& x) { x.host.trace(x.pop().to_string(x.version >= 7 ? 7 : 5)); return true; };
    t[0x34] = [](E& x) { return x.push(Value::number(std::floor(x.host.time_ms()))); };
    t[0x30] = [](E& x) {
        double d = x.num();
        uint32_t bound = std::isfinite(d) && d >= 1 ? static_cast<uint32_t>(std::min(d, 4294967295.0)) : 1;
        return x.push(Value::number(x.host.random(bound)));
    };
    t[0x22] = [](E& x) { x.pop(); x.pop(); return x.push(Value::undefined()); };  // GetProperty: later
    t[0x23] = [](E& x) { x.pop(); x.pop(); x.pop(); return true; };               // SetProperty: later
    t[0x24] = [](E& x) { x.pop(); x.pop(); x.pop(); return true; };               // CloneSprite: later
    t[0x25] = [](E& x) { x.pop(); return true; };                                // RemoveSprite: later
    t[0x28] = [](E&) { return true; };                                          // EndDrag
    // SWF 5 basics
    t[0x88] = [](E& x) {
        io::Reader r(x.payload);
        unsigned n = r.u16();
        x.pool.clear();
        for (unsigned i = 0; i < n && r.ok(); ++i) x.pool.push_back(r.cstring());
        return true;
    };
    t[0x47] = [](E& x) {  // Add2
        Value b = x.pop(), a = x.pop();
        if (a.type == Value::Type::String || b.type == Value::Type::String)
            return x.push(Value::string(a.to_string(x.version) + b.to_string(x.version)));
        return x.push(Value::number(a.to_number(x.version) + b.to_number(x.version)));
    };
    t[0x48] = [](E& x) {  // Less2
        Value b = x.pop(), a = x.pop();
        if (a.type == Value::Type::String && b.type == Value::Type::String) return x.push(Value::boolean(a.s < b.s));
        double da = a.to_number(x.version), db = b.to_number(x.version);
        if (std::isnan(da) || std::isnan(db)) return x.push(Value::undefined());
        return x.push(Value::boolean(da < db));
    };
    t[0x67] = [](E& x) {  // Greater
        Value b = x.pop(), a = x.pop();
        if (a.type == Value::Type::String && b.type == Value::Type::String) return x.push(Value::boolean(a.s > b.s));
        double da = a.to_number(x.version), db = b.to_number(x.version);
        if (std::isnan(da) || std::isnan(db)) return x.push(Value::undefined());
        return x.push(Value::boolean(da > db));
    };
    t[0x49] = [](E& x) { Value b = x.pop(), a = x.pop(); return x.push(Value::boolean(loose_equals(a, b, x.version))); };
    t[0x66] = [](E& x) { Value b = x.pop(), a = x.pop(); return x.push(Value::boolean(strict_equals(a, b))); };
    t[0x4C] = [](E& x) {
        Value v = x.stack.empty() ? Value::undefined() : x.stack.back();
        return x.push(std::move(v));
    };
    t[0x4D] = [](E& x) {
        Value b = x.pop(), a = x.pop();
        return x.push(std::move(b)) && x.push(std::move(a));
    };
    t[0x50] = [](E& x) { return x.push(Value::number(x.num() + 1)); };
    t[0x51] = [](E& x) { return x.push(Value::number(x.num() - 1)); };
    t[0x4A] = [](E& x) { return x.push(Value::number(x.num())); };
    t[0x4B] = [](E& x) { return x.push(Value::string(x.str())); };
    t[0x3F] = [](E& x) { double b = x.num(), a = x.num(); return x.push(Value::number(std::fmod(a, b))); };
    t[0x44] = [](E& x) {
        static const char* names[] = {"undefined", "null", "boolean", "number", "string"};
        return x.push(Value::string(names[static_cast<int>(x.pop().type)]));
    };
    t[0x3C] = [](E& x) {  // DefineLocal: no function scopes yet, so the target's variable
        Value v = x.pop();
        x.host.set_variable(x.str(), v);
        return true;
    };
    t[0x41] = [](E& x) {  // DefineLocal2
        std::string name = x.str();
        if (x.host.get_variable(name).type == Value::Type::Undefined) x.host.set_variable(name, Value::undefined());
        return true;
    };
    t[0x60] = [](E& x) { int32_t b = to_int32(x.num()), a = to_int32(x.num()); return x.push(Value::number(a & b)); };
    t[0x61] = [](E& x) { int32_t b = to_int32(x.num()), a = to_int32(x.num()); return x.push(Value::number(a | b)); };
    t[0x62] = [](E& x) { int32_t b = to_int32(x.num()), a = to_int32(x.num()); return x.push(Value::number(a ^ b)); };
    t[0x63] = [](E& x) {
        int32_t b = to_int32(x.num()), a = to_int32(x.num());
        return x.push(Value::number(static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31))));
    };
    t[0x64] = [](E& x) { int32_t b = to_int32(x.num()), a = to_int32(x.num()); return x.push(Value::number(a >> (b & 31))); };
    t[0x65] = [](E& x) {
        int32_t b = to_int32(x.num()), a = to_int32(x.num());
        return x.push(Value::number(static_cast<uint32_t>(a) >> (b & 31)));
    };
    return t;
}

}  // namespace

const std::array<Interpreter::Handler, 256>& Interpreter::table() {
    static const auto t = make_table();
    return t;
}

}  // namespace swf::player::script
