// Sound: a movie's exported sounds started, stopped and mixed per clip. The
// object links to its target (a clip, or none for the whole movie); the
// voices and the mixing are the host's.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "swf/avm1/builtins.h"
#include "swf/avm1/internal.h"

namespace swf::avm1 {

namespace {

struct SoundData : NativeData {
    Value target;          // a clip, a clip path, or undefined (the whole movie)
    std::string linkage;   // of the attached sound
    uint32_t loaded = 0;   // or the host's id of the one loadSound read
    double bytes = -1;     // of the loaded file; -1 none
    double duration = -1;  // of the attached sound, ms; -1 none
    uint32_t voice = 0;    // the last voice start() began
    double position = 0;   // ms, where the last voice was when last asked
    void trace(std::vector<Object*>& out) const override {
        if (target.o) out.push_back(target.o);
    }
};

// Volume, pan and transform belong to the target: every Sound made for one
// clip shares them. A clip made anew under the same path starts afresh.
struct SoundSettings {
    Object* clip = nullptr;  // compared and passed to the host only, never followed
    double volume = 100, pan = 0;
    double ll = 100, lr = 0, rr = 100, rl = 0;
};
using SoundSettingsMap = std::map<std::string, SoundSettings>;

// The target's clip now: null when it names none; `global` for no target
// (undefined or null).
Object* sound_clip(Interp& I, SoundData& d, bool& global) {
    global = d.target.is_nullish();
    if (global) return nullptr;
    Value clip = d.target.is_object() ? d.target : I.get_variable(I.to_string(d.target));
    if (!clip.is_object() || clip.o->kind != Object::Kind::Clip || !I.host().clip_alive(clip.o)) return nullptr;
    // A removed clip's reference stands for the clip now at its path: a new
    // clip, with settings of its own, which the Sound follows from then on
    // (while it waits for its unload handlers too).
    Object* now = I.host().rebind(clip.o);
    if (d.target.is_object()) d.target = Value(now);
    return now;
}

SoundData* sound_data(const Value& v) {
    if (!v.is_object() || !v.o->native_data) return nullptr;
    return dynamic_cast<SoundData*>(v.o->native_data.get());
}

SoundSettings* settings_of(Interp& I, SoundSettingsMap& all, Object* clip, bool global) {
    if (!clip && !global) return nullptr;
    SoundSettings& st = all[global ? std::string() : I.host().target_path(clip, false)];
    if (st.clip != clip) st = SoundSettings{clip};
    return &st;
}

SoundSettings* sound_settings(Interp& I, SoundSettingsMap& all, const Value& self) {
    SoundData* d = sound_data(self);
    if (!d) return nullptr;
    bool global = false;
    Object* clip = sound_clip(I, *d, global);
    return settings_of(I, all, clip, global);
}

// A target's mix as a 2x2 matrix from the inputs (left, right) to the
// outputs: [ll rl; lr rr], volume and pan folded in.
struct Gains {
    double ll = 1, lr = 0, rr = 1, rl = 0;
    Gains then(const Gains& outer) const {  // this first, then outer
        return {outer.ll * ll + outer.rl * lr, outer.lr * ll + outer.rr * lr, outer.lr * rl + outer.rr * rr,
                outer.ll * rl + outer.rl * rr};
    }
};

Gains gains_of(const SoundSettings& s) {
    const double v = s.volume / 100, left = s.pan > 0 ? (100 - s.pan) / 100 : 1, right = s.pan < 0 ? (100 + s.pan) / 100 : 1;
    return {v * left * s.ll / 100, v * right * s.lr / 100, v * right * s.rr / 100, v * left * s.rl / 100};
}

// Every target's voices follow its own settings, then those of the clips
// around it, then the movie's: nested clips multiply.
void push_gains(Interp& I, SoundSettingsMap& all) {
    const SoundSettings* movie = nullptr;
    if (auto it = all.find(std::string()); it != all.end()) movie = &it->second;
    for (auto& [path, st] : all) {
        if (path.empty() || !st.clip || !I.host().clip_alive(st.clip)) continue;
        Gains g = gains_of(st);
        for (Object* up = I.host().parent(st.clip); up; up = I.host().parent(up)) {
            auto it = all.find(I.host().target_path(up, false));
            if (it != all.end() && it->second.clip == up) g = g.then(gains_of(it->second));
        }
        if (movie) g = g.then(gains_of(*movie));
        I.host().sound_transform(st.clip, g.ll, g.lr, g.rr, g.rl);
    }
    if (movie) {
        Gains g = gains_of(*movie);
        I.host().sound_transform(nullptr, g.ll, g.lr, g.rr, g.rl);
    }
}

void set_position(Object* sound, SoundData& d, double ms) {
    d.position = std::round(ms);
    sound->put("position", Value(d.position), DontEnum);
}

// Starts the Sound's attached or loaded sound for its target.
void start_sound(Interp& I, SoundSettingsMap& shared, const Value& self, double offset, double loops) {
    SoundData* d = sound_data(self);
    bool global = false;
    Object* clip = sound_clip(I, *d, global);
    if (!clip && !global) return;
    settings_of(I, shared, clip, global);
    push_gains(I, shared);
    if (!(offset > 0)) offset = 0;
    if (!(loops >= 1)) loops = 1;
    const int n = int(std::min(loops, 65535.0));
    d->voice = d->loaded ? I.host().sound_start_loaded(d->loaded, clip, offset, n)
                         : I.host().sound_start(d->linkage, clip, offset, n);
    if (d->voice) set_position(self.o, *d, std::min(offset * 1000, d->duration));
    I.sound_started(d->voice, self.o);
}

}  // namespace

bool sound_voice_moved(Interp& I, Object* sound, uint32_t voice, bool ended) {
    SoundData* d = sound_data(Value(sound));
    const bool followed = d && d->voice == voice && d->duration >= 0;
    if (ended) {
        if (followed) {
            d->voice = 0;
            set_position(sound, *d, d->duration);
        }
        return true;
    }
    const double ms = I.host().sound_position_ms(voice);
    if (followed && ms >= 0) set_position(sound, *d, ms);
    return ms >= 0;
}

void Builtins::sound() {
    Object* sp = make_proto(I.object_proto_);
    ctor("Sound", sp, [](Interp& I, const Value& self, Args& a) -> Value {
        // Runs on the new object (also for subclasses calling super()).
        if (!self.is_object() || self.o->native_data) return {};
        auto d = std::make_unique<SoundData>();
        d->target = arg(a, 0);
        self.o->put("checkPolicyFile", Value(false), DontEnum);
        // A target that is no clip stands for the clip path it converts to
        // (its toString runs now, and may throw).
        if (d->target.is_object() && d->target.o->kind != Object::Kind::Clip) d->target = Value(I.to_string(d->target));
        self.o->native_data = std::move(d);
        return {};
    }, nullptr);
    // One row per method, in the prototype's order; `from_swf6` hides it from older movies.
    std::vector<Native> rows;
    auto method = [&](const char* name, NativeFn fn, bool from_swf6 = false) {
        rows.push_back(Native::method(name, std::move(fn), DontEnum | DontDelete, from_swf6 ? 6 : 0));
    };
    auto shared = std::make_shared<SoundSettingsMap>();
    method("attachSound", [](Interp& I, const Value& self, Args& a) -> Value {
        SoundData* d = sound_data(self);
        if (!d || a.empty()) return {};
        // A sound for a clip needs the clip there now (a path names it anew each time).
        bool global = false;
        Object* clip = sound_clip(I, *d, global);
        if (!clip && !global) return {};
        std::string linkage = I.to_string(a[0]);
        double ms = I.host().sound_duration_ms(linkage, clip);
        if (ms < 0) return {};
        d->linkage = linkage;
        d->loaded = 0;
        d->duration = ms;
        d->position = 0;
        self.o->put("duration", Value(ms), DontEnum);
        self.o->put("position", Value(0), DontEnum);
        return {};
    });
    // start(secondOffset, loops): the attached sound from that far in, that many times.
    method("start", [shared](Interp& I, const Value& self, Args& a) -> Value {
        SoundData* d = sound_data(self);
        if (!d || (d->linkage.empty() && !d->loaded)) return {};
        double offset = a.size() > 0 ? I.to_number(a[0]) : 0;
        double loops = a.size() > 1 ? I.to_number(a[1]) : 1;
        start_sound(I, *shared, self, offset, loops);
        return {};
    });
    // stop([name]): that sound, or every sound of the target (of the whole movie without one).
    method("stop", [](Interp& I, const Value& self, Args& a) -> Value {
        SoundData* d = sound_data(self);
        if (!d) return {};
        bool global = false;
        Object* clip = sound_clip(I, *d, global);
        if (!clip && !global) return {};
        I.host().sound_stop(clip, a.empty() ? std::string() : I.to_string(a[0]));
        return {};
    });
    for (const char* name : {"setDuration", "setPosition"})
        method(name, [](Interp&, const Value&, Args&) -> Value { return {}; }, true);
    // loadSound(url, isStreaming): an MP3 file beside the movie, read and
    // decoded now; a streaming sound plays as it arrives, so at once. A
    // file of the movie's folder is there at once: onID3 and onLoad are
    // called before loadSound returns.
    method("loadSound", [shared](Interp& I, const Value& self, Args& a) -> Value {
        SoundData* d = sound_data(self);
        if (!d || a.empty()) return {};
        Host::LoadedSound got = I.host().sound_load(I.to_string(a[0]));
        d->linkage.clear();
        d->loaded = got.id;
        d->duration = got.id ? got.duration_ms : -1;
        d->bytes = got.id ? double(got.bytes) : -1;
        d->position = 0;
        if (got.id) {
            self.o->put("duration", Value(d->duration), DontEnum);
            self.o->put("position", Value(0), DontEnum);
        }
        if (got.id3_found) {
            // A plain record without a prototype (it converts to nothing):
            // each frame by its id, a repeated frame as an array in file
            // order, and the common ones also by name (the last of them).
            Object* id3 = I.new_object();
            id3->proto = nullptr;
            static const std::pair<const char*, const char*> names[] = {
                {"COMM", "comment"}, {"TALB", "album"}, {"TCON", "genre"}, {"TIT2", "songname"},
                {"TPE1", "artist"},  {"TRCK", "track"}, {"TYER", "year"}};
            std::map<std::string, std::vector<Value>> seen;
            for (const auto& [frame, text] : got.id3) {
                Value v(utf8_encode(std::vector<uint32_t>(text.begin(), text.end())));
                auto& all = seen[frame];
                all.push_back(v);
                for (const auto& [f, name] : names)
                    if (frame == f) id3->put(name, v);
                id3->put(frame, all.size() == 1 ? v : Value(I.new_array(all)));
            }
            self.o->put("id3", Value(id3), DontEnum);
        }
        if (got.id && I.to_boolean(arg(a, 1))) start_sound(I, *shared, self, 0, 1);
        if (got.id3_found) I.call_method_if_present(self.o, "onID3", {Value(true)});
        I.call_method_if_present(self.o, "onLoad", {Value(got.id != 0)});
        return {};
    }, true);
    method("getDuration", [](Interp&, const Value& self, Args&) -> Value {
        SoundData* d = sound_data(self);
        return d && d->duration >= 0 ? Value(d->duration) : Value();
    }, true);
    method("getPosition", [](Interp& I, const Value& self, Args&) -> Value {
        SoundData* d = sound_data(self);
        if (!d || d->duration < 0) return {};
        if (d->voice) {
            double ms = I.host().sound_position_ms(d->voice);
            if (ms >= 0) d->position = std::round(ms);
            else d->voice = 0;
        }
        return Value(d->position);
    }, true);
    for (const char* name : {"getBytesLoaded", "getBytesTotal"})
        method(name, [](Interp&, const Value& self, Args&) -> Value {
            SoundData* d = sound_data(self);
            return d && d->bytes >= 0 ? Value(d->bytes) : Value();
        }, true);
    for (auto [get, set, field] : {std::tuple{"getVolume", "setVolume", &SoundSettings::volume},
                                   std::tuple{"getPan", "setPan", &SoundSettings::pan}}) {
        method(get, [shared, field = field](Interp& I, const Value& self, Args&) -> Value {
            SoundSettings* st = sound_settings(I, *shared, self);
            return st ? Value(st->*field) : Value();
        });
        method(set, [shared, field = field](Interp& I, const Value& self, Args& a) -> Value {
            SoundSettings* st = sound_settings(I, *shared, self);
            if (st && !a.empty()) {
                st->*field = I.to_number(a[0]);
                push_gains(I, *shared);
            }
            return {};
        });
    }
    static const std::pair<const char*, double SoundSettings::*> parts[] = {
        {"ll", &SoundSettings::ll}, {"lr", &SoundSettings::lr}, {"rr", &SoundSettings::rr}, {"rl", &SoundSettings::rl}};
    method("getTransform", [shared](Interp& I, const Value& self, Args&) -> Value {
        SoundSettings* st = sound_settings(I, *shared, self);
        if (!st) return {};
        Object* t = I.new_object();
        for (auto& [key, field] : parts) t->put(key, Value(st->*field));
        return Value(t);
    });
    method("setTransform", [shared](Interp& I, const Value& self, Args& a) -> Value {
        SoundSettings* st = sound_settings(I, *shared, self);
        if (!st || !arg(a, 0).is_object()) return {};
        for (auto& [key, field] : parts) {
            Value v = I.get_member(a[0], key);
            if (!v.is_undefined()) st->*field = I.to_number(v);
        }
        push_gains(I, *shared);
        return {};
    });
    declare(I, sp, rows);
}

}  // namespace swf::avm1
