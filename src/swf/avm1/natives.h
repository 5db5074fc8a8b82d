// Built-in methods and properties declared one row each: a name, the native
// function(s), the property flags and the first SWF version that sees it.
// The engine puts a class's rows on its prototype (or object) in row order,
// which is also the order enumeration and ASSetPropFlags see them in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "swf/avm1/object.h"

namespace swf::avm1 {

// The classes whose natives the host declares (their work is the stage's).
enum class HostClass : uint8_t { MovieClip, Button, TextField, TextFormat, Color, Stage, Selection };

struct Native {
    enum class Kind : uint8_t { Method, Property };
    // Before `since`: hidden from the movie by the version bits of the
    // property flags (Hidden), or a plain undefined slot of the same name,
    // as the older player's prototype has it (Undefined).
    enum class Earlier : uint8_t { Hidden, Undefined };

    Kind kind = Kind::Method;
    const char* name = "";
    NativeFn call;  // the method, or the property's getter
    NativeFn set;   // the property's setter; empty: none
    uint16_t flags = DontEnum;
    int since = 0;  // first SWF version; 0: every version
    Earlier earlier = Earlier::Hidden;

    static Native method(const char* name, NativeFn fn, uint16_t flags = DontEnum, int since = 0) {
        return {Kind::Method, name, std::move(fn), {}, flags, since};
    }
    static Native property(const char* name, NativeFn get, NativeFn set, uint16_t flags = DontEnum, int since = 0,
                           Earlier earlier = Earlier::Hidden) {
        return {Kind::Property, name, std::move(get), std::move(set), flags, since, earlier};
    }
};

// The ASSetPropFlags bits that hide a property from movies older than `since`.
uint16_t version_flags(int since);

// The player's built-ins by number, as ASnative(class, index) names them:
// each row gives the functions of one class from index `first` on, found by
// name on the object at `holder` (a dotted path from _global; empty: _global
// itself). Accessor rows take two indices per name, the getter and the setter.
struct NumberedNatives {
    int cls;
    int first;
    const char* holder;
    const char* names;  // comma-separated
    bool accessors = false;
};
std::span<const NumberedNatives> numbered_natives();

// Puts the rows on `on` (a prototype or a class object) as native functions.
void declare(Interp& I, Object* on, std::span<const Native> rows);

}  // namespace swf::avm1
