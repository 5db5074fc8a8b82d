// A small timeline host for the trace tests: the main timeline and its
// sprites with frame scripts, names, clip events and the clip properties
// the engine asks for. No drawing; it exists so the corpus trace tests can
// measure the engine on its own.
#pragma once

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "swf/avm1/interp.h"
#include "swf/format/movie.h"

namespace trace_host {

struct Clip {
    swf::avm1::Object* obj = nullptr;
    const swf::format::Timeline* timeline = nullptr;  // null: not a sprite
    int frame = -1;  // 0-based, -1 before the first
    bool playing = true;
    std::string name;
    int depth = 0;
    uint16_t character = 0;
    Clip* parent = nullptr;
    std::map<int, std::unique_ptr<Clip>> children;
    double x = 0, y = 0, xscale = 100, yscale = 100, rotation = 0, alpha = 100;
    bool visible = true;
    bool removed = false;
    bool script_placed = false;  // attachMovie / duplicate / createEmpty: goto does not remove it
    std::vector<swf::format::PlaceObject::ClipAction> events;
};

class Stage : public swf::avm1::Host {
public:
    explicit Stage(const swf::format::Movie& movie);
    ~Stage() override;

    // One frame: timelines advance, scripts and events run.
    void tick();
    void mouse_move(double x, double y);
    void mouse_button(bool down);
    void key(int code, bool down);

    std::vector<std::string> lines;

    // Host
    void trace(const std::string& line) override { lines.push_back(line); }
    double timer_ms() override { return time_ms_; }
    swf::avm1::Object* root() override { return root_->obj; }
    swf::avm1::Object* parent(swf::avm1::Object* clip) override;
    swf::avm1::Object* child(swf::avm1::Object* clip, const std::string& name) override;
    swf::avm1::Value get_property(swf::avm1::Object* clip, int index) override;
    void set_property(swf::avm1::Object* clip, int index, const swf::avm1::Value& v) override;
    void goto_frame(swf::avm1::Object* clip, const swf::avm1::Value& frame, bool play) override;
    void set_playing(swf::avm1::Object* clip, bool play) override;
    void step_frame(swf::avm1::Object* clip, int delta) override;
    std::string target_path(swf::avm1::Object* clip, bool slashes) override;
    swf::avm1::Value clip_method(swf::avm1::Object* clip, const std::string& name, std::vector<swf::avm1::Value>& args,
                                 bool& handled) override;
    bool clip_alive(swf::avm1::Object* clip) override;
    bool key_is_down(int code) override { return code >= 0 && code < 256 && keys_[code]; }
    int last_key_code() override { return last_key_; }
    double stage_width() override;
    double stage_height() override;

private:
    Clip* of(swf::avm1::Object* o);
    Clip* place(Clip* parent, const swf::format::PlaceObject& po);
    Clip* make_child(Clip* parent, int depth, uint16_t character, const std::string& name);
    void remove(Clip* c);
    void apply_frame(Clip* c, int frame, bool run_scripts);
    void jump(Clip* c, int frame);
    void advance(Clip* c);
    void queue_frame_actions(Clip* c);
    void event(Clip* c, uint32_t flag, const char* method);
    void each_clip(Clip* c, std::vector<Clip*>& out);
    void run_queue();

    const swf::format::Movie& movie_;
    std::unique_ptr<swf::avm1::Interp> interp_;
    std::unique_ptr<Clip> root_;
    std::map<swf::avm1::Object*, Clip*> clips_;
    struct Queued {
        Clip* clip;
        const swf::format::ActionBlock* block;
        std::vector<uint8_t> owned;
    };
    std::vector<Queued> queue_;
    std::vector<std::unique_ptr<Clip>> graveyard_;
    double time_ms_ = 0;
    double mouse_x_ = 0, mouse_y_ = 0;
    bool keys_[256] = {};
    int last_key_ = 0;
    int instance_counter_ = 1;
    std::set<const void*> init_done_;
};

}  // namespace trace_host
