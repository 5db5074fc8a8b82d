// The action loop: one opcode at a time over bounded bytes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "swf/avm1/builtins.h"
#include "swf/avm1/internal.h"
#include "swf/avm1/interp.h"

namespace swf::avm1 {

namespace {

uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool cstr(const uint8_t* p, size_t& i, size_t end, std::string& out) {
    size_t j = i;
    while (j < end && p[j]) ++j;
    if (j >= end) return false;
    out.assign(reinterpret_cast<const char*>(p + i), j - i);
    i = j + 1;
    return true;
}

}  // namespace

size_t utf8_length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::vector<uint32_t> utf8_decode(const std::string& s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        if (i + len > s.size()) len = 1, cp = c;
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::string utf8_char(uint32_t cp) {
    std::string o;
    if (cp < 0x80) o += static_cast<char>(cp);
    else if (cp < 0x800) {
        o += static_cast<char>(0xC0 | (cp >> 6));
        o += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        o += static_cast<char>(0xE0 | (cp >> 12));
        o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        o += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        o += static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
        o += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        o += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return o;
}

int compare_strings(const std::string& a, const std::string& b) {
    // By code point; a surrogate pair written as two 3-byte sequences counts
    // as the one character it stands for.
    auto joined = [](const std::string& s) {
        std::vector<uint32_t> cps = utf8_decode(s), out;
        out.reserve(cps.size());
        for (size_t i = 0; i < cps.size(); ++i) {
            uint32_t c = cps[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < cps.size() && cps[i + 1] >= 0xDC00 && cps[i + 1] < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (cps[i + 1] - 0xDC00);
                ++i;
            }
            out.push_back(c);
        }
        return out;
    };
    std::vector<uint32_t> x = joined(a), y = joined(b);
    if (x == y) return 0;
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end()) ? -1 : 1;
}

std::string utf8_encode(const std::vector<uint32_t>& cps, size_t from, size_t count) {
    std::string o;
    for (size_t i = from; i < cps.size() && count > 0; ++i, --count) o += utf8_char(cps[i]);
    return o;
}

void Interp::enumerate(Frame& f, const Value& obj) {
    f.stack.push_back(Value());
    if (!obj.is_object()) return;
    std::vector<std::string> names;
    std::vector<std::string> keys;
    auto add = [&](const std::string& n, const std::string& k) {
        if (std::find(keys.begin(), keys.end(), k) != keys.end()) return;
        keys.push_back(k);
        names.push_back(n);
    };
    int guard = 0;
    for (Object* o = obj.o; o && guard < 256; o = o->proto, ++guard) {
        if (o->kind == Object::Kind::Array) {
            auto* a = static_cast<Array*>(o);
            for (size_t i : a->present_in_creation_order())
                add(number_to_string(static_cast<double>(i)), o->key(number_to_string(static_cast<double>(i))));
        }
        for (Property* p : o->own_properties())
            if (!(p->flags & DontEnum)) add(p->name, o->key(p->name));  // hidden ones too
    }
    // A clip's children come out after its own properties.
    if (obj.o->kind == Object::Kind::Clip) {
        std::vector<std::string> children;
        for (const std::string& n : host_.child_names(obj.o))
            if (std::find(keys.begin(), keys.end(), obj.o->key(n)) == keys.end()) children.push_back(n);
        names.insert(names.begin(), children.begin(), children.end());
    }
    for (auto& n : names) f.stack.push_back(Value(n));
}

void Interp::define_function(Frame& f, size_t& pc, size_t end, const uint8_t* p, size_t payload_end, bool v2) {
    size_t i = pc;
    std::string name;
    auto fail = [&] { pc = end; };
    if (!cstr(p, i, payload_end, name)) return fail();
    if (i + 2 > payload_end) return fail();
    uint16_t nparams = rd16(p + i);
    i += 2;
    Function* fn = heap_.make<Function>(function_proto_);
    fn->name = name;
    fn->v2 = v2;
    fn->version = version_;
    if (v2) {
        if (i + 3 > payload_end) return fail();
        fn->register_count = p[i];
        fn->flags = rd16(p + i + 1);
        i += 3;
    }
    for (uint16_t k = 0; k < nparams; ++k) {
        uint8_t reg = 0;
        if (v2) {
            if (i >= payload_end) return fail();
            reg = p[i++];
        }
        std::string pn;
        if (!cstr(p, i, payload_end, pn)) return fail();
        fn->params.push_back(pn);
        fn->param_regs.push_back(reg);
    }
    if (i + 2 > payload_end) return fail();
    uint16_t size = rd16(p + i);
    size_t body = payload_end;
    fn->code = f.code;
    fn->start = body;
    fn->length = std::min<size_t>(size, end > body ? end - body : 0);
    // SWF 5 functions see only the globals and their timeline, no closure.
    fn->scope = version_ < 6 ? std::vector<Object*>{global_} : f.scope;
    if (version_ < 6 && f.target) fn->scope.push_back(f.target);
    if (version_ >= 6 && f.target_slot >= 0 && f.target_slot < static_cast<int>(fn->scope.size()) && f.target)
        fn->scope[f.target_slot] = f.target;
    fn->pool = f.pool;
    fn->target = f.target;
    Object* proto = new_object();
    proto->put("constructor", Value(fn), DontEnum);
    fn->put("prototype", Value(proto), DontEnum | DontDelete);
    pc = body + fn->length;
    if (name.empty()) {
        f.stack.push_back(Value(fn));
    } else if (f.locals) {
        f.locals->put(name, Value(fn));
    } else if (f.target) {
        set_member(Value(f.target), name, Value(fn));
    } else {
        global_->put(name, Value(fn));
    }
}

void Interp::execute(Frame& f, size_t start, size_t end, int& status, size_t& jump_out) {
    const uint8_t* p = f.code->data();
    auto& st = f.stack;
    auto pop = [&]() -> Value {
        if (st.empty()) return {};
        Value v = std::move(st.back());
        st.pop_back();
        return v;
    };
    auto push = [&](Value v) {
        if (st.size() >= limits_.max_stack) throw ScriptAbort{};
        st.push_back(std::move(v));
    };
    auto pushb = [&](bool b) {
        push(Value(b));
    };
    auto pop_args = [&](std::vector<Value>& args) {
        double n = to_number(pop());
        size_t count = n > 0 && !std::isnan(n) ? static_cast<size_t>(std::min(n, 65535.0)) : 0;
        count = std::min(count, st.size());
        args.clear();
        for (size_t k = 0; k < count; ++k) args.push_back(pop());
    };
    // The clip that frame actions (play, stop, gotos) act on. Before SWF 7,
    // with a tellTarget that found nothing, they go to the root; property
    // reads and the rest still find no clip.
    auto timeline = [&]() -> Object* {
        if (f.target) return f.target;
        return version_ < 7 && f.original_target ? host_.root() : nullptr;
    };
    // A clip stands for itself; anything else names one by its path (an
    // object by its toString). warn: the action logs a primitive on the way.
    auto target_of = [&](const Value& v, bool warn = false) -> Object* {
        if (v.is_object() && v.o->kind == Object::Kind::Clip) return v.o;
        std::string s = to_string(v);
        if (s.empty()) return f.target;
        return resolve_target(&f, s, f.target, false, warn);
    };
    // a < b, or a > b when `greater`.
    auto compare = [&](const Value& a, const Value& b, bool greater) -> Value {
        // The left operand converts first. An object whose valueOf gives no
        // primitive makes the comparison false at once; clips count as NaN.
        auto plain_object = [](const Value& v) { return v.is_object() && v.o->kind != Object::Kind::Clip; };
        Value pa = to_primitive(a);
        if (plain_object(pa)) return Value(false);
        Value pb = to_primitive(b);
        if (plain_object(pb)) return Value(false);
        if (pa.is_string() && pb.is_string()) {
            int c = compare_strings(pa.s, pb.s);
            return Value(greater ? c > 0 : c < 0);
        }
        double x = pa.is_object() ? NAN : to_number(pa), y = pb.is_object() ? NAN : to_number(pb);
        if (std::isnan(x) || std::isnan(y)) return Value();
        return Value(greater ? x > y : x < y);
    };
    auto push_cmp = [&](Value r) {
        push(r);
    };

    // The clip whose code runs (a function's: the timeline it was made on).
    // A call that takes it off the stage ends the block or function right
    // after the call (returning undefined); other actions go on without it.
    auto base_on_stage = [&]() {
        Object* b = f.original_target;
        return b && b->kind == Object::Kind::Clip && host_.rebind(b) == b && host_.clip_alive(b);
    };
    const bool base_at_start = base_on_stage();
    auto stop_if_base_left = [&]() {
        if (!base_at_start || base_on_stage()) return false;
        f.ret = Value();
        status = 1;
        return true;
    };

    size_t pc = start;
    while (pc < end) {
        check_time();
        uint8_t op = p[pc];
        size_t len = 0, data = pc + 1;
        if (op >= 0x80) {
            if (pc + 3 > end) break;
            len = rd16(p + pc + 1);
            data = pc + 3;
            if (data + len > end) break;  // damaged: the action runs past the block
        }
        size_t next = data + len;
        if (op == 0) break;
        // A target clip removed while the block runs gives way to the clip
        // running it, and when that is gone too, to the root.
        if (f.target && f.target->kind == Object::Kind::Clip && !host_.clip_alive(f.target)) {
            Object* base = f.original_target;
            f.target = base && base->kind == Object::Kind::Clip && host_.clip_alive(base) ? base : host_.root();
        }
        switch (op) {
        // ---- SWF 3/4 timeline
        case 0x04: if (Object* t = timeline()) host_.step_frame(t, 1); break;
        case 0x05: if (Object* t = timeline()) host_.step_frame(t, -1); break;
        case 0x06: if (Object* t = timeline()) host_.set_playing(t, true); break;
        case 0x07: if (Object* t = timeline()) host_.set_playing(t, false); break;
        case 0x08: case 0x09: break;
        case 0x81:
            if (Object* t = len >= 2 ? timeline() : nullptr)
                host_.goto_frame(t, Value(static_cast<double>(rd16(p + data)) + 1), false);
            break;
        case 0x8C: {
            std::string label;
            size_t i = data;
            if (Object* t = cstr(p, i, next, label) ? timeline() : nullptr) host_.goto_label(t, label);
            break;
        }
        case 0x83: {
            std::string url, target;
            size_t i = data;
            if (!cstr(p, i, next, url) || !cstr(p, i, next, target)) break;
            // A level as the window: loadMovieNum (unloadMovieNum with no url).
            if (int level = level_number(target); level >= 0) host_.load_movie(url, nullptr, level, nullptr);
            else host_.url_request(url, target, 0);
            break;
        }
        case 0x9A: {
            Value target = pop(), url = pop();
            uint8_t flags = len ? p[data] : 0;
            if (flags & 0x80) {
                // loadVariables (target a clip path) / loadVariablesNum (a level).
                std::string t = to_string(target);
                Object* clip = flags & 0x40 ? resolve_target(&f, t, f.target) : nullptr;
                std::string head = t.substr(0, 6);
                for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (!(flags & 0x40) && t.size() > 6 && head == "_level")
                    clip = host_.level(to_bounded_int(string_to_number(t.substr(6), version_)));
                Builtins::load_variables(*this, to_string(url), clip, flags & 3);
                break;
            }
            // loadMovie into a clip (flag 0x40) or a level; an empty url unloads.
            std::string t = to_string(target);
            if (int level = level_number(t); level >= 0) {
                host_.load_movie(to_string(url), nullptr, level, nullptr);
            } else if (flags & 0x40) {
                Object* clip = target.is_object() ? target.o : resolve_target(&f, t, f.target);
                if (clip && clip->kind == Object::Kind::Clip) host_.load_movie(to_string(url), clip, -1, nullptr);
            } else {
                host_.url_request(to_string(url), t, flags & 3);
            }
            break;
        }
        case 0x8A: case 0x8D: {
            // The whole movie is loaded, so only frames past the end are "not loaded yet".
            double frame;
            uint8_t skip;
            if (op == 0x8A) {
                if (len < 3) break;
                frame = rd16(p + data);
                skip = p[data + 2];
            } else {
                if (len < 1) break;
                Value fv = pop();
                frame = to_number(fv) - 1;
                skip = p[data];
            }
            double loaded = f.target ? to_number(host_.get_property(f.target, PropFramesLoaded)) : 0;
            if (!(frame < loaded)) {
                for (uint8_t k = 0; k < skip && next < end; ++k) {
                    uint8_t sop = p[next];
                    size_t slen = 0;
                    if (sop >= 0x80) {
                        if (next + 3 > end) { next = end; break; }
                        slen = rd16(p + next + 1) + 2u;
                    }
                    next = std::min(end, next + 1 + slen);
                }
            }
            break;
        }
        case 0x8B: {
            std::string t;
            size_t i = data;
            if (!cstr(p, i, next, t)) break;
            f.target = t.empty() ? f.original_target : resolve_target(&f, t, f.original_target, false, true);
            break;
        }
        case 0x20: {
            // A clip goes by its path (another clip of its name placed lower
            // wins), other objects by their toString; undefined and null end it.
            Value t = pop();
            std::string s = t.is_nullish()                                        ? std::string()
                            : t.is_object() && t.o->kind == Object::Kind::Clip ? host_.target_path(t.o, false)
                                                                               : to_string(t);
            f.target = s.empty() ? f.original_target : resolve_target(&f, s, f.original_target, false, true);
            break;
        }
        case 0x9F: {
            Value frame = pop();
            uint8_t flags = len ? p[data] : 0;
            uint16_t bias = (flags & 2) && len >= 3 ? rd16(p + data + 1) : 0;
            Object* t = timeline();
            if (frame.is_string()) {
                std::string s = frame.s;
                size_t colon = s.find_last_of(':');
                if (colon != std::string::npos) {
                    t = resolve_target(&f, s.substr(0, colon), f.target);
                    s = s.substr(colon + 1);
                }
                double n = string_to_number(s, 5);
                frame = std::isnan(n) ? Value(s) : Value(n + bias);
            } else {
                frame = Value(to_number(frame) + bias);
            }
            if (t) host_.goto_frame(t, frame, flags & 1);
            break;
        }
        case 0x9E: {
            Value frame = pop();
            if (f.target) host_.call_frame(f.target, frame);
            if (stop_if_base_left()) return;
            break;
        }
        // ---- stack and arithmetic
        case 0x96: {
            size_t i = data;
            while (i < next) {
                uint8_t type = p[i++];
                switch (type) {
                case 0: {
                    std::string s;
                    if (!cstr(p, i, next, s)) { i = next; break; }
                    if (version_ <= 5) s = ansi_to_utf8(s);
                    push(Value(std::move(s)));
                    break;
                }
                case 1: {
                    if (i + 4 > next) { i = next; break; }
                    float fl;
                    std::memcpy(&fl, p + i, 4);
                    i += 4;
                    push(Value(static_cast<double>(fl)));
                    break;
                }
                case 2: push(Value::null()); break;
                case 3: push(Value()); break;
                case 4:
                    if (i >= next) break;
                    if (Value* r = f.reg(p[i])) push(*r);
                    else push(Value());
                    ++i;
                    break;
                case 5:
                    if (i >= next) break;
                    push(Value(p[i++] != 0));
                    break;
                case 6: {
                    if (i + 8 > next) { i = next; break; }
                    uint8_t b[8];
                    std::memcpy(b, p + i + 4, 4);
                    std::memcpy(b + 4, p + i, 4);
                    double d;
                    std::memcpy(&d, b, 8);
                    i += 8;
                    push(Value(d));
                    break;
                }
                case 7: {
                    if (i + 4 > next) { i = next; break; }
                    int32_t v;
                    std::memcpy(&v, p + i, 4);
                    i += 4;
                    push(Value(static_cast<double>(v)));
                    break;
                }
                case 8: case 9: {
                    size_t w = type == 8 ? 1 : 2;
                    if (i + w > next) { i = next; break; }
                    size_t idx = type == 8 ? p[i] : rd16(p + i);
                    i += w;
                    if (f.pool && idx < f.pool->size()) push(Value((*f.pool)[idx]));
                    else push(Value());
                    break;
                }
                default: i = next; break;
                }
            }
            break;
        }
        case 0x17: pop(); break;
        case 0x4C: push(st.empty() ? Value() : st.back()); break;
        case 0x4D: {
            Value a = pop(), b = pop();
            push(a);
            push(b);
            break;
        }
        case 0x0A: case 0x0B: case 0x0C: case 0x0D: {
            Value bv_ = pop(), av_ = pop();
            double a = to_number(av_), b = to_number(bv_);
            double r = op == 0x0A ? a + b : op == 0x0B ? a - b : op == 0x0C ? a * b : a / b;
            if (op == 0x0D && b == 0 && version_ < 5) push(Value("#ERROR#"));
            else push(Value(r));
            break;
        }
        case 0x0E: {
            Value bv_ = pop(), av_ = pop();
            double b = to_number(bv_), a = to_number(av_);
            pushb(a == b);
            break;
        }
        case 0x0F: {
            Value bv_ = pop(), av_ = pop();
            double a = to_number(av_), b = to_number(bv_);
            pushb(a < b);
            break;
        }
        case 0x10: {
            Value bv_ = pop(), av_ = pop();
            bool a = to_boolean(av_), b = to_boolean(bv_);
            pushb(a && b);
            break;
        }
        case 0x11: {
            Value bv_ = pop(), av_ = pop();
            bool a = to_boolean(av_), b = to_boolean(bv_);
            pushb(a || b);
            break;
        }
        case 0x12: pushb(!to_boolean(pop())); break;
        case 0x13: {
            Value bv_ = pop(), av_ = pop();
            std::string a = to_string(av_), b = to_string(bv_);
            pushb(a == b);
            break;
        }
        case 0x14: case 0x31: push(Value(static_cast<double>(utf8_length(to_string(pop()))))); break;
        case 0x15: case 0x35: {
            double count = to_number(pop()), index = to_number(pop());
            std::vector<uint32_t> cps = utf8_decode(to_string(pop()));
            if (std::isnan(index) || index < 1) index = 1;
            if (std::isnan(count) || count < 0) count = static_cast<double>(cps.size());
            size_t from = static_cast<size_t>(std::min(index - 1, 1e9));
            size_t n = static_cast<size_t>(std::min(count, 1e9));
            push(Value(from < cps.size() ? utf8_encode(cps, from, n) : std::string()));
            break;
        }
        case 0x18: {
            double d = to_number(pop());
            push(Value(std::isnan(d) ? 0.0 : std::trunc(d)));
            break;
        }
        case 0x21: {
            Value bv_ = pop(), av_ = pop();
            std::string a = to_string(av_), b = to_string(bv_);
            push(Value(a + b));
            break;
        }
        case 0x29: case 0x68: {
            Value bv_ = pop(), av_ = pop();
            std::string a = to_string(av_), b = to_string(bv_);
            pushb(op == 0x29 ? a < b : a > b);
            break;
        }
        case 0x30: {
            double m = to_number(pop());
            int mx = std::isnan(m) ? 0 : static_cast<int>(std::max(0.0, std::min(m, 2147483647.0)));
            push(Value(mx > 0 ? static_cast<double>(random_u32() % static_cast<uint32_t>(mx)) : 0.0));
            break;
        }
        case 0x32: case 0x36: {
            std::vector<uint32_t> cps = utf8_decode(to_string(pop()));
            push(Value(cps.empty() ? 0.0 : static_cast<double>(cps[0])));
            break;
        }
        case 0x33: case 0x37: {
            uint32_t c = static_cast<uint32_t>(to_int32(to_number(pop()))) & 0xFFFF;
            push(Value(c ? utf8_char(c) : std::string()));
            break;
        }
        case 0x34: push(Value(std::floor(host_.timer_ms()))); break;
        case 0x26: {
            // trace() prints undefined by name in every version.
            Value v = pop();
            host_.trace(v.is_undefined() ? std::string("undefined") : to_string(v));
            break;
        }
        case 0x1C: {
            Value name = pop();
            Value v = get_variable_in(f, to_string(name));
            // SWF 4 has no clip values: a variable naming a clip reads as undefined.
            if (version_ < 5 && v.is_object() && v.o->kind == Object::Kind::Clip) v = Value();
            push(std::move(v));
            break;
        }
        case 0x1D: {
            Value v = pop();
            std::string name = to_string(pop());
            set_variable_in(f, name, v);
            break;
        }
        case 0x22: {
            double idx = to_number(pop());
            Value t = pop();
            Object* clip = target_of(t, true);
            int i = std::isnan(idx) ? -1 : static_cast<int>(idx);
            push(clip && i >= 0 && i < PropCount && host_.clip_alive(clip) ? host_.get_property(clip, i) : Value());
            break;
        }
        case 0x23: {
            Value v = pop();
            double idx = to_number(pop());
            Object* clip = target_of(pop(), true);
            int i = std::isnan(idx) ? -1 : static_cast<int>(idx);
            if (clip && i >= 0 && i < PropCount && host_.clip_alive(clip)) host_.set_property(clip, i, v);
            break;
        }
        case 0x24: {
            Value depth = pop(), target = pop(), source = pop();
            Object* src = target_of(source);
            if (src) host_.duplicate_clip(src, target, to_number(depth) - 16384);
            break;
        }
        case 0x25: {
            Object* clip = target_of(pop());
            if (clip) host_.remove_clip(clip);
            break;
        }
        case 0x27: {
            Value target = pop();
            bool lock = to_boolean(pop());
            bool constrain = to_boolean(pop());
            std::vector<Value> args{Value(lock)};
            if (constrain) {
                Value y2 = pop(), x2 = pop(), y1 = pop(), x1 = pop();
                args.insert(args.end(), {x1, y1, x2, y2});
            }
            Object* clip = target_of(target);
            if (clip) host_.start_drag(clip, args);
            break;
        }
        case 0x28: {
            if (host_.root()) host_.stop_drag();
            break;
        }
        case 0x9D: {
            bool c = to_boolean(pop());
            if (len < 2) break;
            if (c) next = next + static_cast<int16_t>(rd16(p + data));
            break;
        }
        case 0x99:
            if (len < 2) break;
            next = next + static_cast<int16_t>(rd16(p + data));
            break;
        // ---- SWF 5
        case 0x88: {
            if (len < 2) break;
            uint16_t count = rd16(p + data);
            auto pool = std::make_shared<std::vector<std::string>>();
            size_t i = data + 2;
            for (uint16_t k = 0; k < count; ++k) {
                std::string s;
                if (!cstr(p, i, next, s)) break;
                if (version_ <= 5) s = ansi_to_utf8(s);
                pool->push_back(std::move(s));
            }
            f.pool = std::move(pool);
            break;
        }
        case 0x87:
            if (Value* r = len >= 1 ? f.reg(p[data]) : nullptr) *r = st.empty() ? Value() : st.back();
            break;
        case 0x47: {
            // The right operand converts first.
            Value bv_ = pop(), av_ = pop();
            Value b = to_primitive(bv_);
            Value a = to_primitive(av_);
            // An operand whose valueOf gave an object converts again from the
            // original: by toString when joining strings, by valueOf for numbers.
            auto text = [&](const Value& prim, const Value& orig) -> std::string {
                if (!prim.is_object() || prim.o->kind == Object::Kind::Clip) return to_string(prim);
                Value fn = get_member(orig, "toString");
                Value r;
                if (fn.is_object() && fn.o->kind == Object::Kind::Function) {
                    std::vector<Value> none;
                    r = call(fn, orig, none);
                }
                if (r.is_string()) return r.s;
                return orig.o->kind == Object::Kind::Function ? "[type Function]" : "[type Object]";
            };
            if (a.is_string() || b.is_string()) {
                push(Value(text(a, av_) + text(b, bv_)));
            } else {
                double x = a.is_object() ? to_number(av_) : to_number(a);
                double y = b.is_object() ? to_number(bv_) : to_number(b);
                push(Value(x + y));
            }
            break;
        }
        case 0x48: {
            Value b = pop(), a = pop();
            push_cmp(compare(a, b, false));
            break;
        }
        case 0x67: {
            Value b = pop(), a = pop();
            push_cmp(compare(a, b, true));
            break;
        }
        case 0x49: {
            Value b = pop(), a = pop();
            if (a.is_object() && b.is_object() && a.o != b.o && a.o->kind != Object::Kind::Clip &&
                b.o->kind != Object::Kind::Clip) {
                // Two objects compare by their values (the right one converts first).
                Value pb = to_primitive(b);
                Value pa = to_primitive(a);
                if (!pa.is_object() && !pb.is_object()) {
                    push(Value(loose_equals(pa, pb)));
                    break;
                }
            }
            push(Value(loose_equals(a, b)));
            break;
        }
        case 0x66: {
            Value b = pop(), a = pop();
            push(Value(strict_equals(a, b)));
            break;
        }
        case 0x3F: {
            Value bv_ = pop(), av_ = pop();
            double a = to_number(av_), b = to_number(bv_);
            push(Value(std::fmod(a, b)));
            break;
        }
        case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: {
            double bd = to_number(pop()), ad = to_number(pop());
            int32_t a = to_int32(ad), b = to_int32(bd);
            double r = 0;
            switch (op) {
            case 0x60: r = a & b; break;
            case 0x61: r = a | b; break;
            case 0x62: r = a ^ b; break;
            case 0x63: r = static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)); break;
            case 0x64: r = a >> (b & 31); break;
            case 0x65: r = static_cast<double>(static_cast<uint32_t>(a) >> (b & 31)); break;
            }
            push(Value(r));
            break;
        }
        case 0x50: push(Value(to_number(pop()) + 1)); break;
        case 0x51: push(Value(to_number(pop()) - 1)); break;
        case 0x4A: push(Value(to_number(pop()))); break;
        case 0x4B: push(Value(to_string(pop()))); break;
        case 0x44: push(Value(type_of(pop()))); break;
        case 0x45: {
            Value v = pop();
            if (v.is_object() && v.o->kind == Object::Kind::Clip) push(Value(host_.target_path(v.o, false)));
            else push(Value());
            break;
        }
        case 0x3C: {
            Value v = pop();
            std::string name = to_string(pop());
            if (f.locals) f.locals->put(name, v);
            else if (f.target) set_member(Value(f.target), name, v);
            else global_->put(name, v);
            break;
        }
        case 0x41: {
            std::string name = to_string(pop());
            Object* where = f.locals ? f.locals : f.target;
            // One seen through the prototypes counts as defined too.
            if (where && !has_property(where, name)) where->put(name, Value());
            break;
        }
        case 0x3A: {
            std::string name = to_string(pop());
            Value obj = pop();
            bool ok = false;
            if (obj.is_object()) {
                if (obj.o->kind == Object::Kind::Array) {
                    auto* a = static_cast<Array*>(obj.o);
                    char* endp = nullptr;
                    unsigned long idx = std::strtoul(name.c_str(), &endp, 10);
                    if (!name.empty() && *endp == 0 && idx < a->items.size() && !is_hole(a->items[idx])) {
                        a->items[idx] = array_hole();
                        ok = true;
                    }
                }
                if (!ok) ok = obj.o->remove(name);
            }
            push(Value(ok));
            break;
        }
        case 0x3B: {
            std::string name = to_string(pop());
            bool ok = false;
            size_t cut = name.find_last_of(".:/");
            if (cut != std::string::npos && cut > 0) {
                Value base = get_variable_in(f, name.substr(0, cut));
                if (!base.is_object()) log_primitive_as_object(base);
                push(Value(base.is_object() && base.o->remove(name.substr(cut + 1))));
                break;
            }
            for (size_t k = f.scope.size(); k-- > 0 && !ok;) {
                Object* s = f.scope[k];
                if (static_cast<int>(k) == f.target_slot && f.target) s = f.target;
                if (s && s->find_own(name)) {
                    ok = s->remove(name);
                    break;
                }
            }
            push(Value(ok));
            break;
        }
        case 0x3D: {
            std::string name = to_string(pop());
            std::vector<Value> args;
            pop_args(args);
            Value fn = get_variable_in(f, name);
            Value self;
            if (fn.is_object() && fn.o->kind == Object::Kind::Function) {
                // Plain calls get the timeline as this.
                self = f.target ? Value(f.target) : Value();
                if (f.target == nullptr && !f.self.is_undefined()) self = f.self;
                push(call_with_home(static_cast<Function*>(fn.o), self, args, nullptr, nullptr));
            } else if (fn.is_object() && fn.o->handle == &kSuperMarker) {
                push(call_super(fn.o, "", args));
            } else {
                push(Value());
            }
            if (stop_if_base_left()) return;
            break;
        }
        case 0x52: {
            Value name = pop();
            Value obj = pop();
            std::vector<Value> args;
            pop_args(args);
            std::string m = name.is_undefined() ? std::string() : to_string(name);
            if (obj.is_object() && obj.o->handle == &kSuperMarker) {
                push(call_super(obj.o, m, args));
                break;
            }
            if (m.empty()) {
                // The object itself is the function.
                if (obj.is_object() && obj.o->kind == Object::Kind::Function)
                    push(call_with_home(static_cast<Function*>(obj.o), f.self, args, nullptr, nullptr));
                else push(Value());
                break;
            }
            push(call_method(obj, m, args));
            if (!obj.is_nullish() && stop_if_base_left()) return;
            break;
        }
        case 0x40: {
            std::string name = to_string(pop());
            std::vector<Value> args;
            pop_args(args);
            Value ctor = get_variable_in(f, name);
            push(ctor.is_object() ? construct(ctor.o, args) : Value());
            if (stop_if_base_left()) return;
            break;
        }
        case 0x53: {
            Value name = pop();
            Value obj = pop();
            std::vector<Value> args;
            pop_args(args);
            std::string m = name.is_undefined() ? std::string() : to_string(name);
            Value ctor = m.empty() ? obj : get_member(obj, m);
            push(ctor.is_object() ? construct(ctor.o, args) : Value());
            if (!obj.is_nullish() && stop_if_base_left()) return;
            break;
        }
        case 0x42: {
            // A count beyond the stack makes no array, and pops nothing more.
            Value count = st.empty() ? Value() : st.back();
            double n = to_number(count);
            if (std::isnan(n) || n > static_cast<double>(st.size() - (st.empty() ? 0 : 1))) {
                pop();
                push(Value());
                break;
            }
            std::vector<Value> items;
            pop_args(items);
            push(Value(new_array(std::move(items))));
            break;
        }
        case 0x43: {
            double n = to_number(pop());
            size_t count = n > 0 && !std::isnan(n) ? static_cast<size_t>(std::min(n, 65535.0)) : 0;
            Object* o = new_object();
            std::vector<std::pair<std::string, Value>> pairs;
            for (size_t k = 0; k < count && !st.empty(); ++k) {
                Value v = pop();
                std::string key = to_string(pop());
                pairs.emplace_back(std::move(key), std::move(v));
            }
            for (auto& kv : pairs) set_member(Value(o), kv.first, kv.second);
            push(Value(o));
            break;
        }
        case 0x4E: {
            std::string name = to_string(pop());
            Value obj = pop();
            push(get_member(obj, name));
            break;
        }
        case 0x4F: {
            Value v = pop();
            std::string name = to_string(pop());
            Value obj = pop();
            set_member(obj, name, v);
            break;
        }
        case 0x46: {
            std::string name = to_string(pop());
            enumerate(f, get_variable_in(f, name));
            break;
        }
        case 0x55: enumerate(f, pop()); break;
        case 0x54: {
            Value ctor = pop(), obj = pop();
            push(Value(ctor.is_object() && instance_of(obj, ctor.o)));
            break;
        }
        case 0x2B: {
            Value obj = pop(), ctor = pop();
            push(ctor.is_object() && instance_of(obj, ctor.o) ? obj : Value::null());
            break;
        }
        case 0x2C: {
            Value ctor = pop();
            std::vector<Value> ifs;
            pop_args(ifs);
            Value proto = ctor.is_object() ? get_member(ctor, "prototype") : Value();
            if (proto.is_object())
                for (auto& i : ifs)
                    if (i.is_object()) proto.o->interfaces.push_back(i.o);
            break;
        }
        case 0x69: {
            Value super_ctor = pop(), sub = pop();
            if (!sub.is_object() || !super_ctor.is_object()) break;
            Object* proto = new_object();
            Value sp = get_member(super_ctor, "prototype");
            proto->proto = sp.is_object() ? sp.o : nullptr;
            proto->put("constructor", super_ctor, DontEnum);
            proto->put("__constructor__", super_ctor, DontEnum);
            set_member(sub, "prototype", Value(proto));
            if (Property* pp = sub.o->find_own("prototype")) pp->flags |= DontEnum;
            break;
        }
        case 0x2A: throw ScriptThrow{pop()};
        case 0x3E:
            f.ret = pop();
            status = 1;
            return;
        case 0x9B: case 0x8E: {
            size_t i = data;
            define_function(f, i, end, p, next, op == 0x8E);
            next = i;
            if (next > end) next = end;
            break;
        }
        case 0x94: {
            Value obj = pop();
            if (len < 2) break;
            size_t body_end = std::min<size_t>(next + rd16(p + data), end);
            Object* o = obj.is_object() ? obj.o : to_object(obj);
            check_stack();
            if (o) {
                f.scope.push_back(o);
                int sub = 0;
                size_t j = 0;
                try {
                    execute(f, next, body_end, sub, j);
                } catch (...) {
                    f.scope.pop_back();
                    throw;
                }
                f.scope.pop_back();
                if (sub == 1) {
                    status = 1;
                    return;
                }
                if (sub == 2) {
                    if (j >= start && j < end) next = j;
                    else {
                        status = 2;
                        jump_out = j;
                        return;
                    }
                    break;
                }
            }
            next = body_end;
            break;
        }
        case 0x8F: {
            if (len < 7) break;
            uint8_t flags = p[data];
            size_t try_size = rd16(p + data + 1), catch_size = rd16(p + data + 3), fin_size = rd16(p + data + 5);
            bool in_reg = flags & 4;
            std::string catch_name;
            uint8_t catch_reg = 0;
            size_t i = data + 7;
            if (in_reg) catch_reg = i < next ? p[i] : 0;
            else cstr(p, i, next, catch_name);
            size_t t0 = next, t1 = std::min(t0 + try_size, end);
            size_t c1 = std::min(t1 + catch_size, end), f1 = std::min(c1 + fin_size, end);
            size_t stack_depth = st.size();
            check_stack();
            int sub = 0;
            size_t j = 0;
            bool thrown = false;
            Value exc;
            try {
                execute(f, t0, t1, sub, j);
            } catch (ScriptThrow& t) {
                thrown = true;
                exc = t.value;
                if (st.size() > stack_depth) st.resize(stack_depth);
            }
            if (thrown && (flags & 1)) {
                sub = 0;
                if (in_reg) {
                    if (Value* r = f.reg(catch_reg)) *r = exc;
                } else if (f.locals) {
                    f.locals->put(catch_name, exc);
                } else {
                    set_variable_in(f, catch_name, exc);
                }
                thrown = false;
                if (flags & 2) {
                    try {
                        execute(f, t1, c1, sub, j);
                    } catch (ScriptThrow& t) {
                        thrown = true;
                        exc = t.value;
                    }
                } else {
                    execute(f, t1, c1, sub, j);
                }
            }
            if (flags & 2) {
                Value saved_ret = f.ret;
                int fs = 0;
                size_t fj = 0;
                execute(f, c1, f1, fs, fj);
                if (fs != 0) {
                    sub = fs;
                    j = fj;
                    thrown = false;
                } else {
                    f.ret = saved_ret;
                }
            }
            if (thrown) throw ScriptThrow{exc};
            if (sub == 1) {
                status = 1;
                return;
            }
            if (sub == 2) {
                if (j >= start && j < end) {
                    next = j;
                    break;
                }
                status = 2;
                jump_out = j;
                return;
            }
            next = f1;
            break;
        }
        default: break;  // unknown actions are skipped by their length
        }
        if (next < start || next > end) {
            if (next == end) break;
            status = 2;
            jump_out = next;
            return;
        }
        pc = next;
    }
}

}  // namespace swf::avm1
