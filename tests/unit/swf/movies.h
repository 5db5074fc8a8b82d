// Small test movies built with the SWF writer, and a loader for them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "swf/format/parse.h"
#include "swf/player.h"
#include "swfwriter.h"

namespace swftest {

namespace w = swfwriter;

inline w::Tag square(uint16_t id, w::Color c, int32_t size = 200) {
    return w::defineShape(id, w::filledRect(0, 0, size, size, w::FillStyle::solid(c)), 3);
}

inline w::Bytes movie_bytes(std::vector<w::Tag> tags, uint8_t version = 8, bool compressed = false) {
    w::Movie m;
    m.version = version;
    m.frameSize = {0, 2000, 0, 2000};  // 100 x 100 px
    m.frameRate = 10;
    m.tags = std::move(tags);
    m.compressed = compressed;
    return w::encodeMovie(m);
}

inline std::unique_ptr<swf::Player> load(std::vector<w::Tag> tags, uint8_t version = 8) {
    std::string error;
    auto p = swf::Player::load(movie_bytes(std::move(tags), version), error);
    if (!p) throw std::runtime_error("load failed: " + error);
    return p;
}

inline std::unique_ptr<swf::format::Movie> parse(const w::Bytes& bytes, std::string& error,
                                                 const swf::format::ParseLimits& limits = {}) {
    return swf::format::parse_movie(bytes, error, limits);
}

inline w::Tag place(uint16_t id, uint16_t depth, int32_t x = 0, int32_t y = 0) {
    w::Place p;
    p.depth = depth;
    p.character = id;
    p.matrix = w::Matrix::translate(x, y);
    return w::placeObject2(p);
}

inline w::Tag move_to(uint16_t depth, int32_t x, int32_t y) {
    w::Place p;
    p.depth = depth;
    p.move = true;
    p.matrix = w::Matrix::translate(x, y);
    return w::placeObject2(p);
}

// Character ids of the root's children, in depth order.
inline std::vector<uint16_t> root_ids(const swf::Player& p) {
    std::vector<uint16_t> ids;
    for (const auto& n : p.display().children) ids.push_back(n.character_id);
    return ids;
}

}  // namespace swftest
