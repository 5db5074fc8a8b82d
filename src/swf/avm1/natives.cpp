#include "swf/avm1/natives.h"

#include "swf/avm1/interp.h"

namespace swf::avm1 {

uint16_t version_flags(int since) {
    switch (since) {
    case 6: return 0x80;
    case 7: return 0x400;
    case 8: return 0x1000;
    case 9: return 0x2000;
    case 10: return 0x4000;
    default: return 0;
    }
}

void declare(Interp& I, Object* on, std::span<const Native> rows) {
    for (const Native& row : rows) {
        if (row.since > I.version() && row.earlier == Native::Earlier::Undefined) {
            on->put(row.name, Value(), row.flags);
            continue;
        }
        const uint16_t hide = row.earlier == Native::Earlier::Hidden ? version_flags(row.since) : 0;
        const auto flags = static_cast<uint16_t>(row.flags | hide);
        if (row.kind == Native::Kind::Method) {
            on->put(row.name, Value(I.new_native(row.name, row.call)), flags);
            continue;
        }
        Property& p = on->put(row.name, Value(), flags);
        p.getter = I.new_native(row.name, row.call);
        if (row.set) p.setter = I.new_native(row.name, row.set);
    }
}

}  // namespace swf::avm1
