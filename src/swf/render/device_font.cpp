#include "swf/render/device_font.h"

#include <array>
#include <cstdlib>
#include <memory>

namespace swf::render {

namespace {

// Each drawing: strokes split by '|', each a list of "x,y" points on a grid
// 4 wide and 6 high (y up from the baseline).
struct Source {
    char ch;
    const char* drawing;
};

constexpr Source kSources[] = {
    {'A', "0,0 2,6 4,0|1,3 3,3"},
    {'B', "0,0 0,6 3,6 4,5 4,4 3,3 0,3|3,3 4,2 4,1 3,0 0,0"},
    {'C', "4,5 3,6 1,6 0,5 0,1 1,0 3,0 4,1"},
    {'D', "0,0 0,6 2,6 4,4 4,2 2,0 0,0"},
    {'E', "4,6 0,6 0,0 4,0|0,3 3,3"},
    {'F', "4,6 0,6 0,0|0,3 3,3"},
    {'G', "4,5 3,6 1,6 0,5 0,1 1,0 3,0 4,1 4,3 2,3"},
    {'H', "0,0 0,6|4,0 4,6|0,3 4,3"},
    {'I', "1,6 3,6|2,6 2,0|1,0 3,0"},
    {'J', "4,6 4,1 3,0 1,0 0,1"},
    {'K', "0,0 0,6|4,6 0,2|1,3 4,0"},
    {'L', "0,6 0,0 4,0"},
    {'M', "0,0 0,6 2,3 4,6 4,0"},
    {'N', "0,0 0,6 4,0 4,6"},
    {'O', "1,0 0,1 0,5 1,6 3,6 4,5 4,1 3,0 1,0"},
    {'P', "0,0 0,6 3,6 4,5 4,4 3,3 0,3"},
    {'Q', "1,0 0,1 0,5 1,6 3,6 4,5 4,1 3,0 1,0|2,2 4,0"},
    {'R', "0,0 0,6 3,6 4,5 4,4 3,3 0,3|2,3 4,0"},
    {'S', "4,5 3,6 1,6 0,5 0,4 1,3 3,3 4,2 4,1 3,0 1,0 0,1"},
    {'T', "0,6 4,6|2,6 2,0"},
    {'U', "0,6 0,1 1,0 3,0 4,1 4,6"},
    {'V', "0,6 2,0 4,6"},
    {'W', "0,6 1,0 2,4 3,0 4,6"},
    {'X', "0,0 4,6|0,6 4,0"},
    {'Y', "0,6 2,3 4,6|2,3 2,0"},
    {'Z', "0,6 4,6 0,0 4,0"},
    {'0', "1,0 0,1 0,5 1,6 3,6 4,5 4,1 3,0 1,0|0,1 4,5"},
    {'1', "1,5 2,6 2,0|1,0 3,0"},
    {'2', "0,5 1,6 3,6 4,5 4,4 0,0 4,0"},
    {'3', "0,5 1,6 3,6 4,5 4,4 3,3 1,3|3,3 4,2 4,1 3,0 1,0 0,1"},
    {'4', "3,0 3,6 0,2 4,2"},
    {'5', "4,6 0,6 0,3 3,3 4,2 4,1 3,0 0,0"},
    {'6', "4,5 3,6 1,6 0,5 0,1 1,0 3,0 4,1 4,2 3,3 0,3"},
    {'7', "0,6 4,6 1,0"},
    {'8', "1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3 1,3 0,2 0,1 1,0 3,0 4,1 4,2 3,3"},
    {'9', "0,1 1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,4 1,3 4,3"},
    {'.', "2,0"},
    {',', "2,1 1,-1"},
    {'!', "2,6 2,2|2,0"},
    {'?', "0,5 1,6 3,6 4,5 4,4 2,3 2,2|2,0"},
    {'-', "1,3 3,3"},
    {'+', "1,3 3,3|2,2 2,4"},
    {':', "2,4|2,1"},
    {';', "2,4|2,1 1,-1"},
    {'/', "0,0 4,6"},
    {'\\', "0,6 4,0"},
    {'\'', "2,6 2,5"},
    {'"', "1,6 1,5|3,6 3,5"},
    {'(', "3,6 2,5 2,1 3,0"},
    {')', "1,6 2,5 2,1 1,0"},
    {'=', "1,2 3,2|1,4 3,4"},
    {'_', "0,0 4,0"},
    {'*', "2,5 2,1|0,4 4,2|0,2 4,4"},
    {'#', "1,0 1,6|3,0 3,6|0,2 4,2|0,4 4,4"},
    {'%', "0,0 4,6|0,6 0,5|4,1 4,0"},
    {'&', "4,0 1,5 2,6 3,5 0,2 0,1 1,0 2,0 4,2"},
    {'<', "4,5 0,3 4,1"},
    {'>', "0,5 4,3 0,1"},
    {'@', "3,2 3,4 1,4 1,2 4,2 4,5 3,6 1,6 0,5 0,1 1,0 4,0"},
};

constexpr int kUnitX = 120, kUnitY = 110;

std::unique_ptr<DeviceGlyph> build(const char* s) {
    auto g = std::make_unique<DeviceGlyph>();
    std::vector<int> starts{0};
    const char* p = s;
    while (*p) {
        if (*p == '|') {
            starts.push_back(int(g->points.size()));
            ++p;
            continue;
        }
        if (*p == ' ') {
            ++p;
            continue;
        }
        char* end = nullptr;
        long x = std::strtol(p, &end, 10);
        if (end == p || *end != ',') break;
        p = end + 1;
        long y = std::strtol(p, &end, 10);
        if (end == p) break;
        p = end;
        g->points.push_back({int16_t(60 + x * kUnitX), int16_t(-y * kUnitY)});
    }
    starts.push_back(int(g->points.size()));
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        if (starts[i + 1] > starts[i])
            g->strokes.push_back({g->points.data() + starts[i], starts[i + 1] - starts[i]});
    return g;
}

struct Table {
    std::array<std::unique_ptr<DeviceGlyph>, 128> glyphs;
    Table() {
        for (const Source& s : kSources) glyphs[size_t(s.ch)] = build(s.drawing);
    }
};

}  // namespace

const DeviceGlyph* device_glyph(uint32_t code) {
    static const Table table;
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    if (code >= 128) return table.glyphs[size_t('?')].get();
    return table.glyphs[code].get();
}

}  // namespace swf::render
