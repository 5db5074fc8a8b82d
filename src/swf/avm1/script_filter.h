// The filter a flash.filters object made by a script stands for.
#pragma once

#include "swf/avm1/value.h"
#include "swf/render/filter.h"

namespace swf::avm1 {

// False when v is no filter object the player can apply.
bool script_filter(const Value& v, render::Filter& out);

}  // namespace swf::avm1
