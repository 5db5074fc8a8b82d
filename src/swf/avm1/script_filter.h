// The filters of flash.filters objects made by scripts, and the records a
// clip's `filters` property keeps them as.
#pragma once

#include <vector>

#include "swf/avm1/value.h"
#include "swf/format/types.h"
#include "swf/render/filter.h"

namespace swf::avm1 {

class Interp;

// False when v is no filter object the player can apply.
bool script_filter(const Value& v, render::Filter& out);

// `filters = list`: the records of the filter objects in an array (other
// items, and filters no record can hold, are left out).
std::vector<format::Filter> filter_records(Interp& I, const Value& list);

// `filters` read: a new array of new filter objects, one per record.
Value filter_objects(Interp& I, const std::vector<format::Filter>& records);

}  // namespace swf::avm1
