// LoadVars, MovieClipLoader and the other loaders and connections.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "swf/avm1/amf.h"
#include "swf/avm1/builtins.h"
#include "swf/avm1/builtins_load.h"
#include "swf/avm1/builtins_xml.h"
#include "swf/avm1/internal.h"

namespace swf::avm1 {

namespace {

// A folder or file name Windows takes for a device, in any folder: CON, PRN,
// AUX, NUL, COM1-9, LPT1-9 (also COM¹-³, LPT¹-³), CONIN$, CONOUT$ and, on
// Windows 9x, CLOCK$; in any case, with any extension and with blanks or
// dots after the name.
bool device_name(const std::string& part) {
    std::string base = part.substr(0, part.find('.'));
    while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kPlain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* d : kPlain)
        if (base == d) return true;
    if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
    std::string digit = base.substr(3);
    // The superscript digits in UTF-8 and in the ANSI code page.
    static const char* const kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9",
                                          "\xC2\xB9", "\xC2\xB2", "\xC2\xB3", "\xB9", "\xB2", "\xB3"};
    for (const char* d : kDigits)
        if (digit == d) return true;
    return false;
}

// A step of dots and blanks other than "." and "..": Windows drops the dots
// and blanks at the end of a name, so what it names depends on the version.
bool dots_and_blanks(const std::string& step) {
    return !step.empty() && step.find_first_not_of(". ") == std::string::npos && step != "." && step != "..";
}

}  // namespace

bool local_file_name(const std::string& url, std::string* path, const std::string& from) {
    if (url.empty() || url.size() > 1024) return false;
    if (url.find('\0') != std::string::npos) return false;
    // Absolute paths, UNC names (\\server\share) and roots of drives.
    if (url[0] == '/' || url[0] == '\\') return false;
    // A colon starts a URL's scheme or names a drive.
    if (url.find(':') != std::string::npos) return false;
    // Steps in either separator, "." and empty ones dropped; a ".." may go
    // back up within the folder but never above it. No step may name a
    // Windows device.
    std::vector<std::string> steps;
    for (size_t i = 0, j; (j = from.find('/', i)) != std::string::npos; i = j + 1) steps.push_back(from.substr(i, j - i));
    size_t i = 0;
    while (i <= url.size()) {
        size_t j = url.find_first_of("/\\", i);
        if (j == std::string::npos) j = url.size();
        std::string step = url.substr(i, j - i);
        if (device_name(step) || dots_and_blanks(step)) return false;
        if (step == "..") {
            if (steps.empty()) return false;
            steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(std::move(step));
        }
        i = j + 1;
    }
    if (steps.empty()) return false;  // the folder itself
    if (path) {
        path->clear();
        for (const std::string& step : steps) *path += (path->empty() ? "" : "/") + step;
    }
    return true;
}

namespace {

// "GET" 1, "POST" 2 (in any case); anything else `fallback`.
int method_code(Interp& I, const Value& method, int fallback) {
    if (method.is_undefined()) return fallback;
    std::string m = I.to_string(method);
    for (char& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return m == "GET" ? 1 : m == "POST" ? 2 : fallback;
}

}  // namespace

namespace {

// %XX for every byte but letters, digits and those in `keep`; a space is '+'
// when `plus` says so.
std::string percent_escape(const std::string& s, const char* keep, bool plus) {
    static const char* hex = "0123456789ABCDEF";
    std::string o;
    for (unsigned char c : s) {
        if (std::isalnum(c) || (c && std::strchr(keep, c))) {
            o += static_cast<char>(c);
        } else if (c == ' ' && plus) {
            o += '+';
        } else {
            o += '%';
            o += hex[c >> 4];
            o += hex[c & 15];
        }
    }
    return o;
}

}  // namespace

std::string url_escape(const std::string& s) { return percent_escape(s, "", false); }

std::string form_escape(const std::string& s) { return percent_escape(s, "*-._", true); }

std::string url_unescape(const std::string& s) {
    auto hv = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string o;
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape cut short by the end of the text ends it.
        if (s[i] == '%' && i + 2 >= s.size()) break;
        if (s[i] == '%' && hv(s[i + 1]) >= 0 && hv(s[i + 2]) >= 0) {
            o += static_cast<char>(hv(s[i + 1]) * 16 + hv(s[i + 2]));
            i += 2;
        } else if (s[i] == '+') {
            o += ' ';
        } else {
            o += s[i];
        }
    }
    return o;
}

namespace {

bool valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
        if (n == 4 || (n == 1 && c < 0xC2) || i + n >= s.size()) return false;  // bad lead, overlong, cut short
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

std::string utf16_to_utf8(const std::string& s, bool big_endian) {
    std::string out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        auto unit = [&](size_t at) {
            unsigned a = static_cast<unsigned char>(s[at]), b = static_cast<unsigned char>(s[at + 1]);
            return big_endian ? (a << 8 | b) : (b << 8 | a);
        };
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < s.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        out += utf8_char(c);
    }
    return out;
}

}  // namespace

std::string loaded_text(const std::string& bytes) {
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
    if (bytes.rfind("\xFF\xFE", 0) == 0) return utf16_to_utf8(bytes.substr(2), false);
    if (bytes.rfind("\xFE\xFF", 0) == 0) return utf16_to_utf8(bytes.substr(2), true);
    return valid_utf8(bytes) ? bytes : ansi_to_utf8(bytes);
}

std::vector<std::pair<std::string, std::string>> decode_variables(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 0;
    while (i <= text.size()) {
        size_t amp = text.find('&', i);
        if (amp == std::string::npos) amp = text.size();
        std::string pair = text.substr(i, amp - i);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string name = url_unescape(pair.substr(0, eq));
            std::string value = eq == std::string::npos ? "" : url_unescape(pair.substr(eq + 1));
            if (!name.empty()) out.emplace_back(std::move(name), std::move(value));
        }
        i = amp + 1;
    }
    return out;
}

void Builtins::later(Interp& I, Function* fn, std::vector<Value> args, bool first) {
    Interp::Interval iv;
    iv.id = I.next_interval_++;
    iv.fn = Value(fn);
    iv.args = std::move(args);
    iv.period = 0;
    iv.next = I.host().timer_ms();
    iv.once = true;
    I.intervals_.insert(first ? I.intervals_.begin() : I.intervals_.end(), std::move(iv));
}

void Builtins::send_request(Interp& I, const std::string& url, int method, const std::string& mime,
                            const std::string& variables) {
    if (method == 2) return I.host().fetch_request(url, "POST", mime, variables);
    // GET carries the variables in the URL.
    std::string full = url;
    if (method == 1 && !variables.empty()) full += (url.find('?') == std::string::npos ? "?" : "&") + variables;
    I.host().fetch_request(full, "GET", "", "");
}

void Builtins::load_variables(Interp& I, const std::string& url, Object* clip, int method) {
    if (!clip) return;
    // GET and POST send the clip's variables along, form-encoded, as a for-in loop visits them.
    std::string vars;
    if (method == 1 || method == 2) {
        for (const std::string& n : enumerable_names(I, clip)) {
            if (!vars.empty()) vars += '&';
            vars += form_escape(n) + "=" + form_escape(I.to_string(I.get_member(Value(clip), n)));
        }
    }
    send_request(I, url, method, "application/x-www-form-urlencoded", vars);
    Function* deliver = I.new_native("deliver", [](Interp& I, const Value&, Args& a) -> Value {
        Value clip = arg(a, 0);
        std::string name = I.to_string(arg(a, 1)), text;
        if (!clip.is_object() || !I.host().clip_alive(clip.o)) return {};
        if (!I.host().read_file(name, text)) return {};
        for (auto& [n, v] : decode_variables(loaded_text(text))) I.set_member(clip, n, Value(v));
        I.call_method_if_present(clip.o, "onData");
        return {};
    });
    later(I, deliver, {Value(clip), Value(url)});
}

void Builtins::loading_methods(Object* proto,
                               std::function<void(Interp&, const Value& self, const Value& data)> on_data) {
    // The delivery runs a frame later, as the data of a real load arrives.
    Function* deliver = I.new_native("deliver", [](Interp& I, const Value&, Args& a) -> Value {
        Value target = arg(a, 0);
        if (!target.is_object()) return {};
        std::string name = I.to_string(arg(a, 1)), text;
        // An empty file arrives as no data at all, as a failed load does.
        Value data = I.host().read_file(name, text) && !text.empty() ? Value(loaded_text(text)) : Value();
        if (data.is_string()) {
            // The byte counts (of the file) stay once the data is in: onData cannot delete them.
            double size = static_cast<double>(text.size());
            for (const char* field : {"_bytesLoaded", "_bytesTotal"}) {
                I.set_member(target, field, Value(size));
                if (Property* p = target.o->find_own(field)) p->flags |= DontDelete;
            }
        }
        Args d{data};
        I.call_method(target, "onData", d);
        return {};
    });
    I.pinned_.push_back(deliver);
    auto start = [deliver](Interp& I, const Value& url, const Value& target) -> bool {
        if (!target.is_object()) return false;
        I.set_member(target, "loaded", Value(false));
        // The byte counts are the object's own from the start, the total not yet known.
        I.set_member(target, "_bytesLoaded", Value(0));
        I.set_member(target, "_bytesTotal", Value());
        later(I, deliver, {target, Value(I.to_string(url))});
        return true;
    };
    def(proto, "load", [start](Interp& I, const Value& self, Args& a) -> Value {
        if (a.empty() || !self.is_object()) return Value(false);
        send_request(I, I.to_string(a[0]), 0, "", "");
        return Value(start(I, a[0], self));
    });
    // The object itself (its toString) is what is sent, POST unless GET is asked.
    def(proto, "sendAndLoad", [start](Interp& I, const Value& self, Args& a) -> Value {
        if (a.size() < 2 || !self.is_object() || !a[1].is_object()) return Value(false);
        send_request(I, I.to_string(a[0]), method_code(I, arg(a, 2), 2), I.to_string(I.get_member(self, "contentType")),
                     I.to_string(self));
        return Value(start(I, a[0], a[1]));
    });
    def(proto, "send", [](Interp& I, const Value& self, Args& a) -> Value {
        if (a.empty() || !self.is_object()) return Value(false);
        I.host().url_request(I.to_string(a[0]), a.size() > 1 ? I.to_string(a[1]) : "", method_code(I, arg(a, 2), 2));
        return Value(true);
    });
    def(proto, "getBytesLoaded", [](Interp& I, const Value& self, Args&) -> Value {
        return I.get_member(self, "_bytesLoaded");
    });
    def(proto, "getBytesTotal", [](Interp& I, const Value& self, Args&) -> Value {
        return I.get_member(self, "_bytesTotal");
    });
    def(proto, "addRequestHeader", [](Interp&, const Value&, Args&) -> Value { return {}; });
    def(proto, "onData", [on_data](Interp& I, const Value& self, Args& a) -> Value {
        on_data(I, self, arg(a, 0));
        return {};
    });
    def(proto, "onLoad", [](Interp&, const Value&, Args&) -> Value { return {}; });
}

Value amf_copy(Interp& I, const Value& v) {
    std::vector<std::pair<Object*, Object*>> seen;
    auto copy = [&](auto& self, const Value& x, int depth) -> Value {
        if (!x.is_object()) return x;
        if (depth > 64) return Value();
        Object* o = x.o;
        for (auto& [from, to] : seen)
            if (from == o) return Value(to);
        if (o->kind == Object::Kind::Clip) return Value();  // display objects do not travel
        if (o->kind == Object::Kind::Date) {
            Object* d = I.heap().make<Object>(Object::Kind::Date, I.prototype_of("Date"));
            d->primitive = o->primitive;
            return Value(d);
        }
        if (xml_node(x)) {
            // Documents travel as their text.
            Args text{Value(I.to_string(x))};
            Value ctor = I.get_member(Value(I.global()), "XML");
            return ctor.is_object() ? I.construct(ctor.o, text) : Value();
        }
        if (Array* a = as_array(x)) {
            Array* out = I.new_array();
            seen.emplace_back(o, out);
            for (const Value& item : a->items) out->items.push_back(self(self, item, depth + 1));
            return Value(out);
        }
        // Objects, functions too, as their enumerable properties.
        Object* out = I.new_object();
        seen.emplace_back(o, out);
        for (Property* p : o->own_properties()) {
            if ((p->flags & DontEnum) || p->getter) continue;
            out->put(p->name, self(self, p->value, depth + 1));
        }
        return Value(out);
    };
    return copy(copy, v, 0);
}

namespace {

// A NetConnection's link to a server: its calls waiting for the frame's end.
struct RemoteCalls : NativeData {
    std::string url;  // empty: not connected to a server
    std::vector<AmfHeader> headers;
    std::vector<AmfCall> pending;
    int next_id = 1;
};

// The server link of a connection (made when `make`); null for other objects
// and, unless made, for connections without a server.
RemoteCalls* remote_calls(const Value& v, bool make) {
    if (!v.is_object()) return nullptr;
    if (!v.o->native_data && make) v.o->native_data = std::make_unique<RemoteCalls>();
    auto* rc = dynamic_cast<RemoteCalls*>(v.o->native_data.get());
    return rc && (make || !rc->url.empty()) ? rc : nullptr;
}

// The connection names of the LocalConnections of this player. Names with
// a leading underscore are global; others belong to the movie's domain.
std::string connection_key(const std::string& name) {
    std::string k = name[0] == '_' || name.find(':') != std::string::npos ? name : "localhost:" + name;
    for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
}

Object* status_event(Interp& I, const char* level, const char* code = nullptr) {
    Object* e = I.new_object();
    if (code) e->put("code", Value(code));
    e->put("level", Value(level));
    return e;
}

}  // namespace

void Builtins::connections() {
    // LocalConnection: messages between the connections of this player, sent
    // at the end of the frame; each sender hears "status" or "error".
    Object* channels = I.new_object();  // key -> receiving connection
    I.pinned_.push_back(channels);
    Object* lcp = make_proto(I.object_proto_);
    ctor("LocalConnection", lcp, [](Interp&, const Value&, Args&) -> Value { return {}; }, nullptr);
    const uint16_t fixed = DontEnum | DontDelete;
    def(lcp, "domain", [](Interp&, const Value&, Args&) -> Value { return Value("localhost"); }, fixed);
    def(lcp, "connect", [channels](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object() || !arg(a, 0).is_string() || a[0].s.empty()) return Value(false);
        const std::string& name = a[0].s;
        if (name.find(':') != std::string::npos) return Value(false);
        if (self.o->find_own("__channel")) return Value(false);  // connected already
        std::string key = connection_key(name);
        if (channels->find_own(key)) return Value(false);
        channels->put(key, self);
        self.o->put("__channel", Value(key), DontEnum);
        return Value(true);
    }, fixed);
    def(lcp, "close", [channels](Interp&, const Value& self, Args&) -> Value {
        if (!self.is_object()) return {};
        if (Property* p = self.o->find_own("__channel")) {
            std::string key = p->value.s;
            self.o->remove("__channel");
            if (Property* c = channels->find_own(key); c && c->value.o == self.o) channels->remove(key);
        }
        return {};
    }, fixed);
    Function* deliver = I.new_native("deliver", [channels](Interp& I, const Value&, Args& a) -> Value {
        Value sender = arg(a, 0), method = arg(a, 2), args = arg(a, 3);
        std::string key = I.to_string(arg(a, 1));
        Property* p = channels->find_own(key);
        bool ok = I.to_boolean(arg(a, 4)) && p && p->value.is_object();
        Value receiver = ok ? p->value : Value();
        Args status{Value(status_event(I, ok ? "status" : "error"))};
        I.call_method(sender, "onStatus", status);
        if (!ok) return {};
        Args call_args;
        if (Array* list = as_array(args)) call_args = list->items;
        try {
            I.call_method(receiver, I.to_string(method), call_args);
        } catch (const ScriptThrow&) {
            // The receiver's error stays there.
        }
        return {};
    });
    I.pinned_.push_back(deliver);
    def(lcp, "send", [channels, deliver](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object() || a.size() < 2 || !a[0].is_string() || a[0].s.empty() || !a[1].is_string() ||
            a[1].s.empty())
            return Value(false);
        // The object's own method names (and onStatus) are refused, in any case.
        static const char* reserved[] = {"send",   "connect",     "close", "allowDomain", "allowInsecureDomain",
                                         "domain", "onStatus"};
        for (const char* r : reserved)
            if (iequals(a[1].s, r)) return Value(false);
        std::string key = connection_key(a[0].s);
        Array* list = I.new_array();
        for (size_t i = 2; i < a.size(); ++i) list->items.push_back(amf_copy(I, a[i]));
        // Whether someone listened when it was sent: a later listener misses it.
        later(I, deliver, {self, Value(key), a[1], Value(list), Value(channels->find_own(key) != nullptr)});
        return Value(true);
    }, fixed);

    // NetConnection: connect(null) is the local connection Flash allows;
    // servers cannot be reached from here.
    Object* ncp = make_proto(I.object_proto_);
    ctor("NetConnection", ncp, [](Interp& I, const Value& self, Args&) -> Value {
        if (self.is_object()) I.set_member(self, "isConnected", Value(false));
        return {};
    }, nullptr);
    auto nc_close = [](Interp& I, const Value& self) {
        Value state = I.get_member(self, "__state");
        if (!state.is_string()) return;
        self.o->remove("__state");
        if (RemoteCalls* rc = remote_calls(self, false)) *rc = RemoteCalls();
        I.set_member(self, "isConnected", Value(false));
        Args closed{Value(status_event(I, "status", "NetConnection.Connect.Closed"))};
        I.call_method(self, "onStatus", closed);
        if (state.s == "remote") {
            // The server call never answered.
            Args none{Value()};
            I.call_method(self, "onStatus", none);
        }
    };
    def(ncp, "connect", [nc_close](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object()) return Value(false);
        nc_close(I, self);
        if (arg(a, 0).is_nullish()) {
            self.o->put("__state", Value("local"), DontEnum);
            I.set_member(self, "isConnected", Value(true));
            I.set_member(self, "uri", Value("null"));
            Args ok{Value(status_event(I, "status", "NetConnection.Connect.Success"))};
            I.call_method(self, "onStatus", ok);
            return Value(true);
        }
        self.o->put("__state", Value("remote"), DontEnum);
        I.set_member(self, "uri", Value(I.to_string(a[0])));
        if (RemoteCalls* rc = remote_calls(self, true)) {
            *rc = RemoteCalls();
            rc->url = I.to_string(a[0]);
        }
        return Value(true);
    });
    def(ncp, "close", [nc_close](Interp& I, const Value& self, Args&) -> Value {
        if (self.is_object()) nc_close(I, self);
        return {};
    });
    // Calls to a server queue up and leave together at the end of the frame,
    // as one AMF request the host is told of; no answer comes back here.
    Function* send_calls = I.new_native("sendCalls", [](Interp& I, const Value&, Args& a) -> Value {
        RemoteCalls* rc = remote_calls(arg(a, 0), false);
        if (!rc || rc->pending.empty()) return {};
        I.host().fetch_request(rc->url, "POST", "application/x-amf", amf0_request(rc->headers, rc->pending));
        rc->pending.clear();
        return {};
    });
    I.pinned_.push_back(send_calls);
    def(ncp, "call", [send_calls](Interp& I, const Value& self, Args& a) -> Value {
        RemoteCalls* rc = remote_calls(self, false);
        if (!rc || a.empty()) return {};
        Amf0Writer args(I);
        args.u8(0x0A);  // the arguments as a strict array
        args.u32(static_cast<uint32_t>(a.size() - std::min<size_t>(a.size(), 2)));
        for (size_t i = 2; i < a.size(); ++i) args.value(a[i]);
        // The request leaves before the frame's messages and loads are delivered.
        if (rc->pending.empty()) later(I, send_calls, {self}, true);
        rc->pending.push_back({I.to_string(a[0]), "/" + std::to_string(rc->next_id++), std::move(args.bytes)});
        return {};
    });
    def(ncp, "addHeader", [](Interp& I, const Value& self, Args& a) -> Value {
        RemoteCalls* rc = remote_calls(self, false);
        if (!rc || a.empty()) return {};
        Amf0Writer value(I);
        value.value(arg(a, 2));
        AmfHeader h{I.to_string(a[0]), I.to_boolean(arg(a, 1)), std::move(value.bytes)};
        auto same = std::find_if(rc->headers.begin(), rc->headers.end(), [&](const AmfHeader& x) { return x.name == h.name; });
        if (same != rc->headers.end()) *same = std::move(h);
        else rc->headers.push_back(std::move(h));
        return {};
    });

    // NetStream: streams come only from files next to the movie, and no
    // video is decoded here: a found stream starts and fills its buffer at
    // the end of the frame and its time stays 0; a missing one is not found.
    Object* nsp = make_proto(I.object_proto_);
    // The stream properties join the prototype a stream is made with (the
    // constructor's at the time) once a stream is made on a connected
    // NetConnection; a stream without one answers undefined.
    auto stream_props = std::make_shared<std::vector<std::pair<std::string, Function*>>>();
    for (auto [name, value] : {std::pair{"time", 0.0}, std::pair{"bufferLength", 0.0}, std::pair{"bufferTime", 0.1},
                               std::pair{"bytesLoaded", 0.0}, std::pair{"bytesTotal", 0.0},
                               std::pair{"currentFps", 0.0}, std::pair{"liveDelay", 0.0}}) {
        std::string key = std::string("__") + name;
        Function* g = I.new_native(name, [key, value = value](Interp& I, const Value& self, Args&) -> Value {
            if (!self.is_object() || !self.o->find_own("__connection")) return {};
            Value v = I.get_member(self, key);
            return v.is_undefined() ? Value(value) : v;
        });
        I.pinned_.push_back(g);
        stream_props->emplace_back(name, g);
    }
    ctor("NetStream", nsp, [stream_props](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object() || !arg(a, 0).is_object()) return {};
        if (!I.instance_of(a[0], I.get_member(Value(I.global()), "NetConnection").o)) return {};
        self.o->put("__connection", a[0], DontEnum);
        Object* proto = self.o->proto;
        if (!proto || !I.to_boolean(I.get_member(a[0], "isConnected"))) return {};
        for (auto& [name, getter] : *stream_props) {
            if (proto->find_own(name)) continue;
            Property& p = proto->put(name, Value(), DontEnum);
            p.getter = getter;
        }
        return {};
    }, nullptr);
    def(nsp, "setBufferTime", [](Interp& I, const Value& self, Args& a) -> Value {
        if (self.is_object() && !a.empty()) self.o->put("__bufferTime", Value(I.to_number(a[0])), DontEnum);
        return {};
    });
    Function* stream_status = I.new_native("streamStatus", [](Interp& I, const Value&, Args& a) -> Value {
        Value stream = arg(a, 0);
        std::string name = I.to_string(arg(a, 1)), bytes;
        bool found = I.host().read_file(name, bytes);
        if (found) {
            stream.o->put("__bytesLoaded", Value(static_cast<double>(bytes.size())), DontEnum);
            stream.o->put("__bytesTotal", Value(static_cast<double>(bytes.size())), DontEnum);
        }
        std::vector<Object*> events;
        if (found) {
            events = {status_event(I, "status", "NetStream.Play.Start"), status_event(I, "status", "NetStream.Buffer.Full")};
        } else {
            events = {status_event(I, "error", "NetStream.Play.StreamNotFound")};
        }
        for (Object* e : events) {
            Args ev{Value(e)};
            I.call_method(stream, "onStatus", ev);
        }
        return {};
    });
    I.pinned_.push_back(stream_status);
    def(nsp, "play", [stream_status](Interp& I, const Value& self, Args& a) -> Value {
        if (!self.is_object() || a.empty()) return {};
        later(I, stream_status, {self, Value(I.to_string(a[0]))});
        return {};
    });
    for (const char* name : {"pause", "seek", "close", "attachAudio", "attachVideo", "receiveAudio", "receiveVideo"})
        def(nsp, name, [](Interp&, const Value&, Args&) -> Value { return {}; });

    // SharedObject: the data lives as long as the player runs.
    Object* sop = make_proto(I.object_proto_);
    Function* so_ctor = ctor("SharedObject", sop, [](Interp&, const Value&, Args&) -> Value { return {}; }, nullptr);
    Object* stores = I.new_object();
    I.pinned_.push_back(stores);
    def(so_ctor, "getLocal", [stores, sop](Interp& I, const Value&, Args& a) -> Value {
        if (a.empty()) return Value::null();
        std::string name = I.to_string(a[0]);
        if (name.empty()) return Value::null();
        std::string key = name + "\n" + (arg(a, 1).is_undefined() ? "" : I.to_string(a[1]));
        if (Property* p = stores->find_own(key)) return p->value;
        Object* so = I.heap().make<Object>(Object::Kind::Plain, sop);
        so->put("data", Value(I.new_object()), DontEnum | DontDelete);
        stores->put(key, Value(so));
        return Value(so);
    });
    def(sop, "flush", [](Interp&, const Value& self, Args&) -> Value { return Value(self.is_object()); });
    def(sop, "clear", [](Interp& I, const Value& self, Args&) -> Value {
        if (Property* p = self.is_object() ? self.o->find_own("data") : nullptr) p->value = Value(I.new_object());
        return {};
    });
    def(sop, "getSize", [](Interp& I, const Value& self, Args&) -> Value {
        Value data = I.get_member(self, "data");
        return Value(data.is_object() ? static_cast<double>(data.o->own_properties().size()) : 0.0);
    });
    def(sop, "close", [](Interp&, const Value&, Args&) -> Value { return {}; });

    // FileReference and FileReferenceList: no dialog opens here; their
    // listeners work as with AsBroadcaster.
    Object* net = package("flash.net");
    auto broadcaster = [](Interp& I, const Value& self, Args&) -> Value {
        Value bc = I.get_member(Value(I.global()), "AsBroadcaster");
        Args target{self};
        if (self.is_object()) I.call_method(bc, "initialize", target);
        return {};
    };
    for (const char* cls : {"FileReference", "FileReferenceList"}) {
        Object* fp = make_proto(I.object_proto_);
        ctor(cls, fp, broadcaster, nullptr, net);
        for (const char* name : {"browse", "upload", "download"})
            def(fp, name, [](Interp&, const Value&, Args&) -> Value { return Value(false); });
        def(fp, "cancel", [](Interp&, const Value&, Args&) -> Value { return {}; });
    }
}

void Builtins::clip_loader() {
    // MovieClipLoader: its own first listener. The host loads before the
    // next frame and tells it each step: onLoadStart, onLoadProgress,
    // onLoadComplete, then onLoadInit after the movie's first frame; or
    // onLoadError.
    Object* mp = make_proto(I.object_proto_);
    ctor("MovieClipLoader", mp, [](Interp& I, const Value& self, Args&) -> Value {
        if (!self.is_object()) return {};
        Value bc = I.get_member(Value(I.global()), "AsBroadcaster");
        Args target{self};
        I.call_method(bc, "initialize", target);
        if (Array* l = as_array(I.get_member(self, "_listeners"))) l->items.push_back(self);
        return {};
    }, nullptr);
    // A target as the loader takes it: a clip, a path, or a level number
    // (level set, and the clip when the level holds a movie).
    struct Target {
        Object* clip = nullptr;
        int level = -1;
        bool named = false;  // a path or a number, found or not
    };
    auto target_of = [](Interp& I, const Value& t) {
        Target out;
        Value v = t;
        if (t.is_number()) {
            out.named = true;
            out.level = to_bounded_int(t.n);
            v = Value(I.host().level(out.level));
        } else if (t.is_string()) {
            out.named = true;
            out.level = level_number(t.s);
            v = I.get_variable(t.s);
        }
        if (v.is_object() && v.o->kind == Object::Kind::Clip && I.host().clip_alive(v.o)) out.clip = v.o;
        return out;
    };
    def(mp, "loadClip", [target_of](Interp& I, const Value& self, Args& a) -> Value {
        if (a.size() < 2 || !self.is_object()) return Value(false);
        Target t = target_of(I, a[1]);
        if (!t.clip && t.level < 0) return Value(false);
        return Value(I.host().load_movie(I.to_string(a[0]), t.clip, t.level, self.o));
    });
    def(mp, "unloadClip", [target_of](Interp& I, const Value&, Args& a) -> Value {
        Target t = target_of(I, arg(a, 0));
        if (!t.clip) return Value(false);
        return Value(I.host().load_movie("", t.clip, t.level, nullptr));
    });
    def(mp, "getProgress", [target_of](Interp& I, const Value&, Args& a) -> Value {
        // A path or a level gives an answer even when it names nothing.
        Target t = target_of(I, arg(a, 0));
        if (!t.clip && !t.named) return {};
        Object* p = I.new_object();
        for (auto [key, method] : {std::pair{"bytesLoaded", "getBytesLoaded"}, std::pair{"bytesTotal", "getBytesTotal"}}) {
            Args none;
            p->put(key, t.clip ? I.call_method(Value(t.clip), method, none) : Value());
        }
        return Value(p);
    });

    // MovieClip.loadVariables(url): the variables land on the clip a frame later.
    Object* clips = I.prototype_of("MovieClip");
    def(clips, "loadVariables", [](Interp& I, const Value& self, Args& a) -> Value {
        if (self.is_object() && self.o->kind == Object::Kind::Clip && !a.empty())
            load_variables(I, I.to_string(a[0]), self.o, method_code(I, arg(a, 1), 0));
        return {};
    });
}

void Builtins::loaders() {
    sound();
    connections();
    clip_loader();
    Object* lvp = make_proto(I.object_proto_);
    ctor("LoadVars", lvp, [](Interp&, const Value&, Args&) -> Value { return {}; }, nullptr);
    lvp->put("contentType", Value("application/x-www-form-urlencoded"), DontEnum);
    auto decode = [](Interp& I, const Value& self, const std::string& text) {
        for (auto& [name, value] : decode_variables(text)) I.set_member(self, name, Value(value));
    };
    def(lvp, "decode", [decode](Interp& I, const Value& self, Args& a) -> Value {
        if (a.empty()) return Value(false);
        if (!self.is_object()) return {};
        decode(I, self, I.to_string(a[0]));
        return {};
    });
    def(lvp, "toString", [](Interp& I, const Value& self, Args&) -> Value {
        if (!self.is_object()) return {};
        // The variables as a for-in loop visits them (newest first), each
        // name and value through _global.escape as the movie has it.
        Value escape = I.get_member(Value(I.global()), "escape");
        auto escaped = [&](const Value& v) {
            Args a{v};
            return I.to_string(as_function(escape) ? I.call(escape, Value(I.global()), a) : Value(url_escape(I.to_string(v))));
        };
        std::string out;
        for (const std::string& n : enumerable_names(I, self.o)) {
            if (!out.empty()) out += '&';
            out += escaped(Value(n)) + "=" + escaped(I.get_member(self, n));
        }
        return Value(out);
    });
    loading_methods(lvp, [](Interp& I, const Value& self, const Value& data) {
        if (data.is_undefined()) {
            I.set_member(self, "loaded", Value(false));
            Args a{Value(false)};
            I.call_method(self, "onLoad", a);
            return;
        }
        // Through the method, so a movie's own decode sees the text.
        Args text{data};
        I.call_method(self, "decode", text);
        I.set_member(self, "loaded", Value(true));
        Args a{Value(true)};
        I.call_method(self, "onLoad", a);
    });
}

}  // namespace swf::avm1
