// The built-in device font: stroked capitals, digits and common punctuation
// for text that names no embedded font.
#pragma once

#include <cstdint>
#include <vector>

namespace swf::render {

struct DevicePoint {
    int16_t x, y;  // 1000 units an em; y up is negative, baseline at 0
};

struct DeviceStroke {
    const DevicePoint* points;
    int count;
};

struct DeviceGlyph {
    std::vector<DevicePoint> points;
    std::vector<DeviceStroke> strokes;
};

// Null for characters it has no drawing for (space included).
const DeviceGlyph* device_glyph(uint32_t code);

}  // namespace swf::render
