// Movies whose files come from memory: the folder a player reads its
// loads and imports from, and the names it asked for.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine.h"
#include "swf/player.h"

namespace avm1test {

struct Folder {
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> asked;
    swf::FileReader reader() {
        return [this](const std::string& name, std::vector<uint8_t>& out) {
            asked.push_back(name);
            auto it = files.find(name);
            if (it == files.end()) return false;
            out = it->second;
            return true;
        };
    }
};

// A 200 x 200 px, 10 fps movie of these tags.
inline std::vector<uint8_t> movie_bytes(std::vector<w::Tag> tags, uint8_t version = 8, bool compressed = false) {
    w::Movie m;
    m.version = version;
    m.compressed = compressed;
    m.frameSize = {0, 4000, 0, 4000};
    m.frameRate = 10;
    m.tags = std::move(tags);
    return w::encodeMovie(m);
}

inline std::unique_ptr<swf::Player> play(Folder& folder, std::vector<w::Tag> tags, uint8_t version = 8) {
    std::string error;
    auto p = swf::Player::load(movie_bytes(std::move(tags), version), error, folder.reader());
    if (!p) throw std::runtime_error(error);
    return p;
}

// Appends trace(label + " " + path1 + " " + ...) with each path read as a variable.
inline w::Actions& trace_vars(w::Actions& a, const std::string& label, const std::vector<std::string>& paths) {
    a.push(S(label));
    for (const auto& p : paths) a.push(S(" ")).op("Add2").push(S(p)).op("GetVariable").op("Add2");
    return a.op("Trace");
}

// Appends target.method(args...) with its result dropped.
inline w::Actions& call(w::Actions& a, const std::string& target, const std::string& method,
                        const std::vector<w::PushValue>& args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) a.push(*it);
    a.push(I(static_cast<int32_t>(args.size()))).push(S(target)).op("GetVariable").push(S(method)).op("CallMethod");
    return a.op("Pop");
}

// Appends target.name = v.
inline w::Actions& set(w::Actions& a, const std::string& target, const std::string& name, w::PushValue v) {
    return a.push(S(target)).op("GetVariable").push(S(name)).push(v).op("SetMember");
}

}  // namespace avm1test
