// Key, Mouse and Selection: broadcasters whose state the host keeps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "swf/avm1/builtins.h"

namespace swf::avm1 {

Object* Builtins::broadcaster(const char* name) {
    Object* o = I.new_object();
    global->put(name, Value(o), DontEnum);
    I.pinned_.push_back(o);
    Object* bc = global->find_own("AsBroadcaster")->value.o;
    Args a{Value(o)};
    I.call_method(Value(bc), "initialize", a);
    return o;
}

void Builtins::input_objects() {
    Object* key = broadcaster("Key");
    static const std::pair<const char*, int> codes[] = {
        {"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40}, {"END", 35},
        {"ENTER", 13}, {"ESCAPE", 27}, {"HOME", 36}, {"INSERT", 45}, {"LEFT", 37}, {"PGDN", 34}, {"PGUP", 33},
        {"RIGHT", 39}, {"SHIFT", 16}, {"SPACE", 32}, {"TAB", 9}, {"UP", 38}, {"ALT", 18},
    };
    for (auto& c : codes) key->put(c.first, Value(c.second), DontEnum | DontDelete | ReadOnly);
    def(key, "isDown", [](Interp& I, const Value&, Args& a) -> Value {
        return Value(I.host().key_is_down(to_bounded_int(I.to_number(arg(a, 0)))));
    });
    def(key, "getCode", [](Interp& I, const Value&, Args&) -> Value { return Value(I.host().last_key_code()); });
    def(key, "getAscii", [](Interp& I, const Value&, Args&) -> Value { return Value(I.host().last_key_ascii()); });
    def(key, "isToggled", [](Interp&, const Value&, Args&) -> Value { return Value(false); });

    Object* mouse = broadcaster("Mouse");
    def(mouse, "show", [](Interp&, const Value&, Args&) -> Value { return Value(1); });
    def(mouse, "hide", [](Interp&, const Value&, Args&) -> Value { return Value(1); });

    // Buttons and clips show the hand over them unless told not to.
    for (const char* cls : {"MovieClip", "Button"})
        if (Object* proto = I.prototype_of(cls)) proto->put("useHandCursor", Value(true), DontEnum);
    // The rest of buttons' (getDepth, tabIndex) is the host's.
    if (Object* bp = I.prototype_of("Button")) host_natives(bp, HostClass::Button);

    Object* selection = broadcaster("Selection");
    host_natives(selection, HostClass::Selection);
}

}  // namespace swf::avm1
