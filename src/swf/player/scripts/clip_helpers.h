// Small rules the stage binding's files share: how script objects name
// clips, depths as scripts count them, bounds as scripts see them.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>

#include "swf/avm1/value.h"
#include "swf/avm1/object.h"
#include "swf/format/codes.h"
#include "swf/player/hit_test.h"
#include "swf/player/stage.h"

namespace swf::scripts {

using avm1::Object;
using avm1::Value;

using player::Clip;
namespace clip_event = format::clip_event;
using Kind = player::DisplayNode::Kind;

// The serial of the clip a script object stands for (0: none).
inline uint64_t serial_of(Object* o) { return o ? reinterpret_cast<uintptr_t>(o->handle) : 0; }

// Instance and linkage names; fold: without regard to ASCII case.
inline bool same_name(const std::string& a, const std::string& b, bool fold) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (fold) {
            x = static_cast<char>(std::tolower(static_cast<unsigned char>(x)));
            y = static_cast<char>(std::tolower(static_cast<unsigned char>(y)));
        }
        if (x != y) return false;
    }
    return true;
}

// Shapes, static texts and bitmaps have no script object: a name or depth
// that finds one gives its clip.
inline bool objectless(const Clip& k) {
    return k.kind == Kind::Shape || k.kind == Kind::Morph || k.kind == Kind::Text || k.kind == Kind::Bitmap;
}

// Scripts place clips at depths up to 2130690044.
constexpr int kMaxDepth = 2130690044 + 16384;
// Scripts remove only clips at depths 0 to 2130690031.
constexpr int kMaxRemovableDepth = 2130690031 + 16384;

// A script's depth (0 is the first above the timeline's) as the display
// list's: numbers wrap to 32 bits as Flash's do; -1 when out of reach.
inline int list_depth(double script_depth) {
    const int64_t d = int64_t(avm1::to_int32(script_depth)) + 16384;
    return d < 0 || d > kMaxDepth ? -1 : static_cast<int>(d);
}

// Bounds of a clip in the space m maps its own space to: Flash takes the
// box of its own-space bounds through m, wider than its content's when m turns.
void clip_bounds(const Clip& c, const format::Matrix& m, player::Box& box);

}  // namespace swf::scripts
