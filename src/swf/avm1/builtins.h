// Shared by the files that install the built-in objects.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "swf/avm1/internal.h"
#include "swf/avm1/interp.h"

namespace swf::avm1 {

using Args = std::vector<Value>;

inline const Value& arg(const Args& a, size_t i) {
    static const Value undef;
    return i < a.size() ? a[i] : undef;
}

inline Function* as_function(const Value& v) {
    return v.is_object() && v.o->kind == Object::Kind::Function ? static_cast<Function*>(v.o) : nullptr;
}

inline Array* as_array(const Value& v) {
    return v.is_object() && v.o->kind == Object::Kind::Array ? static_cast<Array*>(v.o) : nullptr;
}

// parseInt of a string: radix 2..36, or 0 to read "0x" as hex and
// all-octal digits as octal; NaN without digits.
double parse_int(const std::string& s, int radix);

// Names a for-in loop over o visits, in its order (the most recently
// made property first).
std::vector<std::string> enumerable_names(Interp& I, Object* o);

// A Sound's position follows the voice it started last: where that voice
// is now, or with ended, the sound's end. False when the voice is gone
// without an end (stopped).
bool sound_voice_moved(Interp& I, Object* sound, uint32_t voice, bool ended);

// Installs the built-ins on _global; one member per group of classes.
struct Builtins {
    Interp& I;
    Object* global;

    Function* def(Object* on, const char* name, NativeFn fn, uint16_t flags = DontEnum) {
        Function* f = I.new_native(name, std::move(fn));
        on->put(name, Value(f), flags);
        return f;
    }
    // A constructor with its prototype object, on _global or on a package.
    Function* ctor(const char* name, Object* proto, NativeFn call, NativeFn construct, Object* on = nullptr) {
        Function* f = I.new_native(name, std::move(call));
        f->construct = std::move(construct);
        f->put("prototype", Value(proto), DontEnum | DontDelete);
        proto->put("constructor", Value(f), DontEnum);
        (on ? on : global)->put(name, Value(f), DontEnum);
        I.pinned_.push_back(f);
        I.pinned_.push_back(proto);
        return f;
    }
    // The package object for a dotted name ("flash.geom"), made on first use
    // under _global as plain objects.
    Object* package(const std::string& dotted);
    Object* make_proto(Object* parent) {
        Object* p = I.heap_.make<Object>(Object::Kind::Plain, parent);
        I.pinned_.push_back(p);
        return p;
    }

    // The host's rows for a class, put on `on` (its prototype or object).
    void host_natives(Object* on, HostClass cls);
    // A global object with the listener methods of AsBroadcaster.
    Object* broadcaster(const char* name);

    void install();
    void object_and_function();
    void array();
    void string();
    void number_boolean_math();
    void date();
    void globals();
    void clips_and_host_objects();
    void system_object();
    // Host-facing classes, each in its own file.
    void text_objects();
    void xml();
    void loaders();
    // TextField.StyleSheet: CSS styles by name, parsed, loaded, turned into TextFormats.
    void style_sheet(Object* text_field);
    void bitmap_and_geom();
    void filters();
    // The prototype of flash.filters class `cls` (builtins_filters.cpp's order).
    static Object* filter_proto(Interp& I, size_t cls);
    void input_objects();
    void external_interface();
    // Records the built-ins ASnative numbers (after all the others are installed).
    void number_natives();
    // Sound: attachSound and the volume, pan and transform of its target.
    void sound();
    void connections();
    void clip_loader();
    // Calls fn(args) at the end of this frame, as loads and messages arrive;
    // `first`: before the other work already waiting for then.
    static void later(Interp& I, Function* fn, std::vector<Value> args, bool first = false);
    // loadVariables: the URL-encoded file's variables set on clip a frame later;
    // method 1 (GET) or 2 (POST) sends the clip's variables along.
    static void load_variables(Interp& I, const std::string& url, Object* clip, int method);
    // Tells the host of a load: method 0 plain, 1 GET (the variables go in
    // the URL), 2 POST (they are the body, of type mime).
    static void send_request(Interp& I, const std::string& url, int method, const std::string& mime,
                             const std::string& variables);
    // load, sendAndLoad, send, getBytesLoaded/Total, onData, onLoad of XML and
    // LoadVars; on_data is the default onData's work on the received text.
    void loading_methods(Object* proto, std::function<void(Interp&, const Value& self, const Value& data)> on_data);
};

}  // namespace swf::avm1
