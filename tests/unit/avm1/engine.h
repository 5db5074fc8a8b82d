// Helpers for the engine tests: bytecode from the writer's assembler, run
// on an interpreter whose host records trace lines.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "swf/avm1/interp.h"
#include "swf/player.h"
#include "swfwriter.h"

namespace avm1test {

namespace w = swfwriter;
using swf::avm1::Interp;
using swf::avm1::Object;
using swf::avm1::Value;

inline w::PushValue S(std::string s) { return w::PushValue::str(std::move(s)); }
inline w::PushValue I(int32_t v) { return w::PushValue::integer32(v); }
inline w::PushValue D(double v) { return w::PushValue::dbl(v); }
inline w::PushValue U() { return w::PushValue::undefined(); }
inline w::PushValue N() { return w::PushValue::null(); }
inline w::PushValue B(bool b) { return w::PushValue::boolean(b); }
inline w::PushValue R(uint8_t r) { return w::PushValue::reg(r); }

struct RootHost : swf::avm1::Host {
    std::vector<std::string> lines;
    Object* root_clip = nullptr;
    void trace(const std::string& line) override { lines.push_back(line); }
    Object* root() override { return root_clip; }
    std::string target_path(Object*, bool slashes) override { return slashes ? "/" : "_level0"; }
};

// An interpreter on a host of the test's own (a RootHost with more), for
// calling the built-in objects directly.
template <class H>
struct HostedScripts {
    H host;
    std::unique_ptr<Interp> interp;
    explicit HostedScripts(int version = 8) {
        interp = std::make_unique<Interp>(host, version);
        host.root_clip = interp->make_clip(nullptr);
    }
    Value make(const char* cls, std::vector<Value> a = {}) { return interp->construct(interp->get_variable(cls).o, a); }
    Value call(const Value& obj, const std::string& name, std::vector<Value> a = {}) {
        return interp->call(interp->get_member(obj, name), obj, a);
    }
};

struct Engine {
    RootHost host;
    std::unique_ptr<Interp> interp;
    explicit Engine(int version, swf::avm1::Limits limits = {}) {
        interp = std::make_unique<Interp>(host, version, limits);
        host.root_clip = interp->make_clip(nullptr);
    }
    // Runs the block on the root, as a frame of its own, and returns what it traced.
    std::vector<std::string> run(const w::Actions& a) {
        w::Bytes b = a.withEnd();
        return run_bytes(b);
    }
    std::vector<std::string> run_bytes(const std::vector<uint8_t>& b) {
        host.lines.clear();
        interp->frame_starts();
        interp->run(std::span<const uint8_t>(b.data(), b.size()), host.root_clip);
        return host.lines;
    }
};

// trace(value of the expression the actions leave on the stack)
inline w::Actions traced(w::Actions a) {
    a.op("Trace");
    return a;
}

// Pushes the value of a dotted path ("a.b.c"): a variable, then its members.
inline w::Actions& path(w::Actions& a, const std::string& dotted) {
    bool first = true;
    for (size_t pos = 0; pos <= dotted.size();) {
        size_t end = dotted.find('.', pos);
        if (end == std::string::npos) end = dotted.size();
        a.push(S(dotted.substr(pos, end - pos))).op(first ? "GetVariable" : "GetMember");
        first = false;
        pos = end + 1;
    }
    return a;
}

// A sprite of these tags, closed by a ShowFrame.
inline w::Tag sprite_of(uint16_t id, std::vector<w::Tag> tags) {
    w::Sprite s;
    s.id = id;
    s.tags = std::move(tags);
    s.tags.push_back(w::showFrame());
    return w::defineSprite(s);
}

// Places character at depth under that name, through m.
inline w::Tag place_named(uint16_t depth, uint16_t character, const std::string& name, w::Matrix m = {}) {
    w::Place p;
    p.depth = depth;
    p.character = character;
    p.name = name;
    p.matrix = m;
    return w::placeObject2(p);
}

// A player on a square 10 fps movie of these tags (200 x 200 px unless told).
inline std::unique_ptr<swf::Player> play_tags(std::vector<w::Tag> tags, uint8_t version = 8, int32_t side_twips = 4000) {
    w::Movie m;
    m.version = version;
    m.frameSize = {0, side_twips, 0, side_twips};
    m.frameRate = 10;
    m.tags = std::move(tags);
    std::string error;
    auto p = swf::Player::load(w::encodeMovie(m), error);
    if (!p) throw std::runtime_error(error);
    return p;
}

// A player on the movie (throws when it does not load).
inline std::unique_ptr<swf::Player> start_movie(const w::Movie& m, swf::PlayerLimits limits = {}) {
    std::string error;
    auto p = swf::Player::load(w::encodeMovie(m), error, {}, std::move(limits));
    if (!p) throw std::runtime_error(error);
    return p;
}

// A shape of one solid rectangle (twips).
inline w::Tag rect_shape(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, w::Color c) {
    return w::defineShape(id, w::filledRect(x0, y0, x1, y1, w::FillStyle::solid(c)), 3);
}

// A whole player on a one-frame movie whose frame runs the script, then
// stops; `before` are tags ahead of the script (definitions, placements).
inline std::unique_ptr<swf::Player> one_frame_player(w::Actions script, int version = 8,
                                                     std::vector<w::Tag> before = {}) {
    w::Movie m;
    m.version = static_cast<uint8_t>(version);
    m.frameSize = {0, 11000, 0, 8000};
    m.frameRate = 10;
    script.op("Stop");
    m.tags = std::move(before);
    m.tags.push_back(w::doAction(script));
    m.tags.push_back(w::showFrame());
    return start_movie(m);
}

}  // namespace avm1test
