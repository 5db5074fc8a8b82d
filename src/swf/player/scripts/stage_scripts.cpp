#include "swf/player/scripts/stage_scripts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>

#include "swf/avm1/internal.h"
#include "swf/player/shape_hit.h"
#include "swf/player/hit_test.h"
#include "swf/player/stage.h"

namespace swf::avm1 {

using player::Clip;
using player::global_matrix;
using Kind = player::DisplayNode::Kind;

namespace {

uint64_t serial_of(Object* o) { return o ? reinterpret_cast<uintptr_t>(o->handle) : 0; }

bool same_name(const std::string& a, const std::string& b, bool fold) {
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

using player::Box;

// Bounds of a clip's content through m (twips): shapes, texts and drawings
// of the clip and its descendants, each through its concatenated matrix.
void content_bounds(const Clip& c, const format::Matrix& m, Box& box, int nesting = 0) {
    if (auto s = std::get_if<std::shared_ptr<const format::Shape>>(&c.character); s && *s) box.add_rect((*s)->bounds, m);
    if (auto s = std::get_if<std::shared_ptr<const format::MorphShape>>(&c.character); s && *s)
        box.add_rect((*s)->start_bounds, m);
    if (auto s = std::get_if<std::shared_ptr<const format::StaticText>>(&c.character); s && *s) box.add_rect((*s)->bounds, m);
    if (auto s = std::get_if<std::shared_ptr<const format::EditText>>(&c.character); s && *s) box.add_rect((*s)->bounds, m);
    if (c.drawing && !c.drawing->empty()) box.add_rect(c.drawing->bounds(), m);
    if (nesting < 64)
        for (const auto& [d, k] : c.children) content_bounds(*k, m * k->place.matrix, box, nesting + 1);
}

// Bounds of a clip in the space m maps its own space to: Flash takes the
// box of its own-space bounds through m, wider than its content's when m turns.
void bounds(const Clip& c, const format::Matrix& m, Box& box) {
    Box own;
    content_bounds(c, format::Matrix{}, own);
    if (!own.empty()) box.add_box(own, m);
}

// Shapes, static texts and bitmaps have no script object: a name or depth
// that finds one gives its clip.
bool objectless(const Clip& k) {
    return k.kind == Kind::Shape || k.kind == Kind::Morph || k.kind == Kind::Text || k.kind == Kind::Bitmap;
}

// Whether (x, y) in c's own twips lies on its content (fills, not boxes).
bool covers(const Clip& c, double x, double y) { return player::clip_covers(c, x, y); }

// Scripts place clips at depths up to 2130690044.
constexpr int kMaxDepth = 2130690044 + 16384;
// A script's depth (0 is the first above the timeline's) as the display
// list's: numbers wrap to 32 bits as Flash's do; -1 when out of reach.
int list_depth(double script_depth) {
    const int64_t d = int64_t(to_int32(script_depth)) + 16384;
    return d < 0 || d > kMaxDepth ? -1 : static_cast<int>(d);
}
constexpr const char* kQualities[] = {"LOW", "MEDIUM", "HIGH", "BEST"};

// Scripts remove only clips at depths 0 to 2130690031.
constexpr int kMaxRemovableDepth = 2130690031 + 16384;

using Srt = Clip::ScriptSrt;

// Bit for bit: a matrix built from an infinite scale holds NaNs.
bool same_matrix(const format::Matrix& a, const format::Matrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The clip's scales and rotation: as a script set them, else from its matrix.
Srt srt_of(const Clip& c) {
    const format::Matrix& m = c.place.matrix;
    if (c.srt && same_matrix(c.srt->built, m)) return *c.srt;
    Srt s;
    s.xscale = std::sqrt(m.a * m.a + m.b * m.b) * 100;
    s.yscale = std::sqrt(m.c * m.c + m.d * m.d) * 100;
    const double angle = std::atan2(m.b, m.a);
    s.rotation = angle * 180 / M_PI;
    s.skew = std::atan2(-m.c, m.d) - angle;
    return s;
}

// Builds the matrix's scale and rotation from s, keeping its offset, and
// remembers s for reading back.
void set_srt(Clip& c, Srt s) {
    format::Matrix& m = c.place.matrix;
    const double r = s.rotation * M_PI / 180;
    m.a = s.xscale / 100 * std::cos(r);
    m.b = s.xscale / 100 * std::sin(r);
    m.c = -s.yscale / 100 * std::sin(r + s.skew);
    m.d = s.yscale / 100 * std::cos(r + s.skew);
    s.built = m;
    c.srt = s;
}

}  // namespace

StageScripts::StageScripts(player::Stage& stage) : stage_(stage), drag_(stage) {
    Limits limits;
    if (stage.movie().max_recursion) limits.max_call_depth = stage.movie().max_recursion;
    interp_ = std::make_unique<Interp>(*this, stage.movie().header.version, limits);
    input_ = std::make_unique<StageInput>(*this, stage);
}

StageScripts::~StageScripts() = default;

Object* StageScripts::object_of(Clip& c) {
    auto it = objects_.find(c.serial);
    if (it != objects_.end()) return it->second;
    Object* o = interp_->make_clip(reinterpret_cast<void*>(static_cast<uintptr_t>(c.serial)));
    objects_[c.serial] = o;
    remember_path(c);
    if (c.kind == Kind::EditText) init_text_object(c, o);
    if (c.kind == Kind::Button) o->proto = interp_->prototype_of("Button");
    return o;
}

Clip* StageScripts::clip_of(Object* o) {
    if (!o || o->kind != Object::Kind::Clip) return nullptr;
    if (Clip* c = stage_.find(serial_of(o))) return c;
    // A reference to a removed clip names whatever clip now has its path.
    auto it = dead_paths_.find(serial_of(o));
    if (it == dead_paths_.end()) return nullptr;
    const bool fold = stage_.movie().header.version <= 6;
    Clip* cur = &stage_.root();
    for (const std::string& name : it->second) {
        Clip* next = nullptr;
        for (auto& [d, k] : cur->children)
            if (d >= 0 && (k->kind == Kind::Sprite || k->kind == Kind::Button || k->kind == Kind::EditText) &&
                same_name(k->place.name, name, fold)) {
                next = k.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return cur;
}

Object* StageScripts::rebind(Object* clip) {
    if (!clip || clip->kind != Object::Kind::Clip || stage_.find(serial_of(clip))) return clip;
    Clip* c = clip_of(clip);
    return c ? object_of(*c) : clip;
}

void StageScripts::run(Clip& clip, const format::ActionBlock& block) {
    interp_->run(std::make_shared<const std::vector<uint8_t>>(block.bytes), object_of(clip), block.entry);
}

void StageScripts::placed(Clip& clip, const format::PlaceObject* place) {
    if (!place && clip.parent && clip.parent->timeline && clip.place.placed_frame >= 0 &&
        clip.place.placed_frame < static_cast<int>(clip.parent->timeline->frames.size())) {
        // Rebuilt by a seek: the tag that placed it has its name and clip actions.
        for (const auto& tag : clip.parent->timeline->frames[clip.place.placed_frame].tags)
            if (auto po = std::get_if<format::PlaceObject>(&tag); po && po->depth == clip.depth && po->has_character)
                place = po;
    }
    // A clip, button or field placed without a name is called by the next
    // instance number (a name given, even an empty one, takes none).
    if (clip.parent && clip.kind != Kind::Shape && clip.kind != Kind::Morph && clip.kind != Kind::Text &&
        !(place ? place->has_name : !clip.place.name.empty()))
        clip.place.name = "instance" + std::to_string(instance_counter_++);
    if (clip.kind == Kind::EditText) {
        text_placed(clip);
        return;
    }
    if (clip.kind != Kind::Sprite && clip.kind != Kind::Root) {
        if (clip.kind == Kind::Button) object_of(clip);
        return;
    }
    object_of(clip);
    if (place && !place->clip_actions.empty()) events_[clip.serial] = &place->clip_actions;
    // A symbol that may be linked to a class (Object.registerClass, perhaps
    // by an init action later in this frame) is looked up at construct time.
    bool has_class = false;
    for (const auto& [symbol, id] : placing_movie(clip).exports)
        if (id == clip.place.character_id) has_class = true;
    auto ev = events_.find(clip.serial);
    uint32_t flags = 0;
    if (ev != events_.end())
        for (const auto& e : *ev->second) flags |= e.events;
    if (flags & 0x200) stage_.queue_event(clip, player::ClipEvent::Initialize, player::kInitLevel);
    if ((flags & 0x40000) || has_class) stage_.queue_event(clip, player::ClipEvent::Construct, player::kConstructLevel);
    queue_load_event(clip);
}

void StageScripts::queue_load_event(Clip& clip) {
    // With clip actions the load event queues now, ahead of the clip's first
    // frame; without, after the pass over the timelines.
    if (events_.count(clip.serial)) stage_.queue_event(clip, player::ClipEvent::Load);
    else deferred_loads_.push_back(clip.serial);
}

const format::Movie& StageScripts::placing_movie(const Clip& c) const {
    return stage_.movie_of(c.parent ? *c.parent : c);
}

void StageScripts::pass_done() {
    if (deferred_loads_.empty()) return;
    std::vector<uint64_t> loads;
    loads.swap(deferred_loads_);
    for (uint64_t s : loads)
        if (Clip* c = stage_.find(s); c && !c->unloading) stage_.queue_event(*c, player::ClipEvent::Load);
}

void StageScripts::frame_starts(Clip& c) {
    interp_->frame_done();  // a new frame: the stack its blocks share starts empty
    bool wanted = false;
    if (auto ev = events_.find(c.serial); ev != events_.end())
        for (const auto& e : *ev->second) wanted = wanted || (e.events & 0x2);
    if (!wanted) {
        auto o = objects_.find(c.serial);
        wanted = o != objects_.end() && interp_->get_member(Value(o->second), "onEnterFrame").is_object();
    }
    if (wanted) stage_.queue_event(c, player::ClipEvent::EnterFrame);
}

bool StageScripts::has_unload_handlers(Clip& c) {
    if (auto ev = events_.find(c.serial); ev != events_.end())
        for (const auto& e : *ev->second)
            if (e.events & 0x4) return true;
    if (auto o = objects_.find(c.serial); o != objects_.end() && interp_->get_member(Value(o->second), "onUnload").is_object())
        return true;
    for (auto& [d, k] : c.children)
        if (has_unload_handlers(*k)) return true;
    return false;
}

void StageScripts::run_static(uint64_t serial, uint32_t flag) {
    auto ev = events_.find(serial);
    if (ev == events_.end()) return;
    const auto* events = ev->second;  // the movie's, stable
    for (const auto& e : *events) {
        if (!(e.events & flag)) continue;
        Clip* k = stage_.find(serial);
        if (!k) return;
        interp_->run(std::span<const uint8_t>(e.actions.bytes), object_of(*k));
    }
}

void StageScripts::dispatch(Clip& c, player::ClipEvent event) {
    uint32_t flag = 0;
    const char* method = nullptr;
    switch (event) {
        case player::ClipEvent::Construct: flag = 0x40000; break;
        case player::ClipEvent::Initialize: flag = 0x200; break;
        case player::ClipEvent::Load: flag = 0x1, method = "onLoad"; break;
        case player::ClipEvent::EnterFrame: flag = 0x2, method = "onEnterFrame"; break;
        case player::ClipEvent::Unload: flag = 0x4, method = "onUnload"; break;
        case player::ClipEvent::LoadInit: {
            auto it = load_inits_.find(c.serial);
            if (it == load_inits_.end()) return;
            Object* loader = it->second;
            load_inits_.erase(it);
            tell_loader(loader, "onLoadInit", {Value(object_of(c))});
            return;
        }
        default: return;
    }
    const uint64_t serial = c.serial;
    if (event != player::ClipEvent::Construct) run_static(serial, flag);
    Clip* k = stage_.find(serial);
    if (!k) return;
    if (event == player::ClipEvent::Construct) {
        // The class's prototype is in place for the construct handlers; its
        // constructor runs after them.
        std::string symbol;
        for (const auto& [name, id] : placing_movie(*k).exports)
            if (id == k->place.character_id && interp_->registered_class(name)) {
                symbol = name;
                break;
            }
        Object* ctor = symbol.empty() ? nullptr : interp_->registered_class(symbol);
        if (ctor && ctor->kind == Object::Kind::Function) {
            Value proto = interp_->get_member(Value(ctor), "prototype");
            if (proto.is_object()) object_of(*k)->proto = proto.o;
        }
        run_static(serial, flag);
        k = stage_.find(serial);
        if (k && ctor) interp_->apply_registered_class(object_of(*k), symbol);
        return;
    }
    if (method) {
        auto o = objects_.find(serial);
        if (o != objects_.end()) interp_->call_method_if_present(o->second, method);
    }
}

void StageScripts::removed(Clip& clip) {
    input_->removed(clip);
    drag_.removed(clip);
    events_.erase(clip.serial);
    fields_.erase(clip.serial);
    style_sheets_.erase(clip.serial);
    load_inits_.erase(clip.serial);
    objects_.erase(clip.serial);  // the object stays for scripts holding it, as a dead clip
    remember_path(clip);
}

void StageScripts::remember_path(const Clip& clip) {
    // The path a reference finds its clip by again is the one the clip had
    // when scripts first got hold of it: renaming it later does not move it.
    const Clip* level = &clip;
    while (level->parent) level = level->parent;
    if (!clip.parent || level != &stage_.root() || dead_paths_.count(clip.serial) || dead_paths_.size() >= 100000)
        return;
    std::vector<std::string> path;
    for (const Clip* p = &clip; p && p->parent; p = p->parent) path.push_back(p->place.name);
    std::reverse(path.begin(), path.end());
    dead_paths_[clip.serial] = std::move(path);
}

void StageScripts::fire(Clip& c, uint32_t flag, const char* method) {
    auto it = events_.find(c.serial);
    if (it != events_.end()) {
        const auto* events = it->second;  // the movie's, stable
        for (const auto& e : *events)
            if (e.events & flag) {
                // Unload runs now, while the clip is still there; the rest queue
                // behind the running script like frame actions.
                if (flag == 0x4) interp_->run(std::span<const uint8_t>(e.actions.bytes), object_of(c));
                else stage_.queue_actions(c, e.actions);
            }
    }
    if (method) {
        auto o = objects_.find(c.serial);
        if (o != objects_.end()) interp_->call_method_if_present(o->second, method);
    }
}

void StageScripts::tick_done() {
    drag_.follow(mouse_x_ * 20, mouse_y_ * 20);
    interp_->run_intervals();
    for (Clip* level : stage_.levels()) sync_texts(*level);
    if (interp_->heap().size() > std::max<size_t>(20000, last_heap_ * 2)) {
        std::vector<Object*> roots;
        for (auto& [s, o] : objects_) roots.push_back(o);
        for (auto& load : movie_loads_)
            if (load.loader) roots.push_back(load.loader);
        for (auto& [s, loader] : load_inits_) roots.push_back(loader);
        for (auto& [s, sheet] : style_sheets_) roots.push_back(sheet);
        interp_->collect(roots);
        last_heap_ = interp_->heap().size();
    }
}

void StageScripts::set_view(const format::Matrix& stage_to_device) { view_ = stage_to_device; }

void StageScripts::pointer_moved(double x_px, double y_px) {
    mouse_x_ = x_px;
    mouse_y_ = y_px;
    drag_.follow(mouse_x_ * 20, mouse_y_ * 20);
}

void StageScripts::mouse_event(uint32_t flag, double x_px, double y_px) {
    mouse_x_ = x_px;
    mouse_y_ = y_px;
    // Every clip hears it: its clip event, then its method.
    const char* name = flag == 0x8 ? "onMouseMove" : flag == 0x10 ? "onMouseDown" : "onMouseUp";
    std::vector<uint64_t> all;
    std::vector<Clip*> levels = stage_.levels();
    std::vector<Clip*> work(levels.rbegin(), levels.rend());
    while (!work.empty()) {
        Clip* c = work.back();
        work.pop_back();
        if (c->kind == Kind::Sprite || c->kind == Kind::Root) all.push_back(c->serial);
        for (auto it = c->children.rbegin(); it != c->children.rend(); ++it) work.push_back(it->second.get());
    }
    // Children before their parents, the topmost first.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (Clip* c = stage_.find(*it)) fire(*c, flag, name);
    Value mouse = interp_->get_variable("Mouse");
    if (mouse.is_object()) interp_->call_method_if_present(mouse.o, "broadcastMessage", {Value(name)});
}

void StageScripts::key_event(int code, bool down) {
    std::vector<uint64_t> all;
    for (auto& [s, e] : events_) all.push_back(s);
    for (uint64_t s : all)
        if (Clip* c = stage_.find(s)) fire(*c, down ? 0x40 : 0x80, nullptr);
    Value key = interp_->get_variable("Key");
    if (key.is_object())
        interp_->call_method_if_present(key.o, "broadcastMessage", {Value(down ? "onKeyDown" : "onKeyUp")});
}

void StageScripts::trace(const std::string& line) {
    // The log shows a carriage return (text fields' line end) as a line break.
    if (line.find('\r') == std::string::npos) {
        stage_.trace_lines.push_back(line);
        return;
    }
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\r') out.push_back(line[i]);
        else if (i + 1 >= line.size() || line[i + 1] != '\n') out.push_back('\n');
    }
    stage_.trace_lines.push_back(out);
}

void StageScripts::url_request(const std::string& url, const std::string& target, int method) {
    // Only a request: the host decides (the show opens nothing).
    UrlRequest r;
    r.url = url;
    r.target = target;
    // "blank" in any case, with or without its underscore, is the new window
    // (fscommand arguments stay as written).
    std::string window = target, scheme = url.substr(0, 10);
    for (std::string* t : {&window, &scheme})
        for (char& ch : *t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if ((window == "blank" || window == "_blank") && scheme != "fscommand:") r.target = "_blank";
    r.method = method == 1 ? "GET" : method == 2 ? "POST" : "";
    r.trace_lines = stage_.trace_lines.size();
    stage_.url_requests.push_back(std::move(r));
}

void StageScripts::fetch_request(const std::string& url, const std::string& method, const std::string& mime,
                                 const std::string& body) {
    UrlRequest r;
    r.url = url;
    r.fetch = true;
    r.method = method;
    r.mime = mime;
    r.body = body;
    r.trace_lines = stage_.trace_lines.size();
    stage_.url_requests.push_back(std::move(r));
}

bool StageScripts::read_file(const std::string& name, std::string& out) {
    std::vector<uint8_t> bytes;
    if (!stage_.files || !stage_.files(name, bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

double StageScripts::sound_duration_ms(const std::string& linkage) {
    const format::Movie& m = stage_.movie();
    for (const auto& [name, id] : m.exports) {
        if (!same_name(name, linkage, true)) continue;
        auto it = m.sounds.find(id);
        if (it == m.sounds.end() || it->second.rate == 0) return -1;
        return std::round(static_cast<double>(it->second.samples) * 1000.0 / it->second.rate);
    }
    return -1;
}

void StageScripts::stop_all_sounds() { stage_.sounds().stop_all(); }

bool StageScripts::exported_bitmap(const std::string& linkage, int& width, int& height, bool& opaque,
                                   std::vector<uint32_t>& pixels) {
    const format::Movie& m = stage_.movie();
    for (const auto& [name, id] : m.exports) {
        if (!same_name(name, linkage, true)) continue;
        auto b = m.get<format::Bitmap>(id);
        if (!b) return false;
        width = b->width, height = b->height, opaque = b->opaque;
        pixels = b->pixels;
        return true;
    }
    return false;
}

double StageScripts::timer_ms() {
    double rate = stage_.movie().header.frame_rate;
    return static_cast<double>(stage_.tick_count()) * 1000.0 / (rate > 0 ? rate : 12);
}

Object* StageScripts::root() { return object_of(stage_.root()); }

Object* StageScripts::root_of(Object* clip) {
    Clip* c = clip_of(clip);
    if (!c) return root();
    while (c->parent && !c->lock_root) c = c->parent;
    return object_of(*c);
}

Object* StageScripts::level(int n) {
    Clip* l = stage_.level(n);
    return l ? object_of(*l) : nullptr;
}

Object* StageScripts::parent(Object* clip) {
    Clip* c = clip_of(clip);
    return c && c->parent ? object_of(*c->parent) : nullptr;
}

Object* StageScripts::child(Object* clip, const std::string& name) {
    Clip* c = clip_of(clip);
    if (!c) return nullptr;
    bool fold = stage_.movie().header.version <= 6;
    // Removed clips still running their unload handlers sit below every depth.
    for (auto& k : c->parked)
        if (k->kind == Kind::Sprite && !k->place.name.empty() && same_name(k->place.name, name, fold)) return object_of(*k);
    for (auto& [d, k] : c->children) {
        if (k->place.name.empty() || !same_name(k->place.name, name, fold)) continue;
        // Named shapes and static texts are no objects: the name gives their clip.
        if (objectless(*k)) return object_of(*c);
        return object_of(*k);
    }
    return nullptr;
}

std::vector<std::string> StageScripts::child_names(Object* clip) {
    std::vector<std::string> out;
    Clip* c = clip_of(clip);
    if (!c) return out;
    for (const auto& [d, kp] : c->children) {
        const Clip& k = *kp;
        if (k.depth < 0 || k.place.name.empty()) continue;
        if (objectless(k)) continue;
        out.push_back(k.place.name);
    }
    return out;
}

std::string StageScripts::target_path(Object* clip, bool slashes) {
    Clip* c = clip_of(clip);
    if (!c) return "";
    std::vector<std::string> parts;
    Clip* top = c;
    for (; top->parent; top = top->parent) parts.push_back(top->place.name);
    // Level 0 is "/" in slash paths; other levels go by their names.
    std::string level = "_level" + std::to_string(top->depth);
    std::string out = slashes ? (top->depth ? level : "") : level;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += (slashes ? "/" : ".") + *it;
    if (slashes && out.empty()) out = "/";
    return out;
}

Value StageScripts::get_property(Object* clip, int index) {
    Clip* c = clip_of(clip);
    if (!c) return {};
    const format::Matrix& m = c->place.matrix;
    switch (index) {
    case PropX: return Value((m.tx + text_origin(*c, true)) / 20);
    case PropY: return Value((m.ty + text_origin(*c, false)) / 20);
    case PropXScale: return Value(srt_of(*c).xscale);
    case PropYScale: return Value(srt_of(*c).yscale);
    case PropCurrentFrame:
        if (auto sp = std::get_if<std::shared_ptr<const format::Sprite>>(&c->character); sp && *sp && (*sp)->frame_count == 0)
            return Value(0);
        return Value(c->timeline ? std::max(c->frame, 0) + 1 : 1);
    case PropTotalFrames:
    case PropFramesLoaded:
        // A sprite counts the frames its tag declares (zero included).
        if (auto sp = std::get_if<std::shared_ptr<const format::Sprite>>(&c->character); sp && *sp)
            return Value(static_cast<int>((*sp)->frame_count));
        return Value(c->frame_count());
    case PropAlpha: return Value(c->place.cxform.mul[3] * 100);
    case PropVisible: return Value(c->place.visible);
    case PropWidth:
    case PropHeight: {
        Box b;
        bounds(*c, m, b);
        if (b.empty()) return Value(0);
        // From the bounds in whole twips, as getBounds gives them.
        return Value(index == PropWidth ? (std::round(b.x1) - std::round(b.x0)) / 20
                                        : (std::round(b.y1) - std::round(b.y0)) / 20);
    }
    case PropRotation: return Value(srt_of(*c).rotation);
    case PropTarget: return Value(target_path(clip, true));
    // The root has no name until a script gives it one.
    case PropName: return Value(c->place.name);
    case PropDropTarget: {
        Clip* under = drag_.drop_target(*c);
        return Value(under ? target_path(object_of(*under), true) : std::string());
    }
    case PropUrl: return Value("");
    // _highquality is _quality seen as 0 (low), 1 or 2 (best).
    case PropHighQuality: return Value(quality_ == 0 ? 0 : quality_ == 3 ? 2 : 1);
    case PropFocusRect: {
        // The root holds the movie-wide setting, a number before SWF 6; from
        // SWF 6 on other clips have their own, null until a script sets it.
        int version = stage_.movie().header.version;
        if (version <= 5) return Value(focus_rect_ ? 1 : 0);
        if (!c->parent) return Value(focus_rect_);
        return c->focus_rect < 0 ? Value::null() : Value(c->focus_rect != 0);
    }
    case PropSoundBufTime: return Value(sound_buf_time_);
    case PropQuality: return Value(kQualities[quality_]);
    case PropXMouse:
    case PropYMouse: {
        // Flash works in the device's pixels: the clip's matrix to them has its
        // offset on whole pixels (halves to even), the inverse's offset is in
        // whole twips, and so is the result. A flat matrix gives the mouse's
        // device pixels as twips.
        const double sx = mouse_x_ * 20, sy = mouse_y_ * 20;
        const double dx = view_.a * sx + view_.c * sy + view_.tx, dy = view_.b * sx + view_.d * sy + view_.ty;
        format::Matrix g = view_ * global_matrix(*c);
        g.tx = std::nearbyint(g.tx);
        g.ty = std::nearbyint(g.ty);
        bool ok = false;
        format::Matrix inv = g.inverse(ok);
        if (!ok) return Value(std::round(index == PropXMouse ? dx : dy) / 20);
        auto whole = [](double v) { return std::floor(v + 0.5); };
        inv.tx = whole(inv.tx);
        inv.ty = whole(inv.ty);
        const double local = index == PropXMouse ? inv.a * dx + inv.c * dy + inv.tx : inv.b * dx + inv.d * dy + inv.ty;
        return Value(whole(local) / 20);
    }
    }
    return {};
}

void StageScripts::set_property(Object* clip, int index, const Value& v) {
    Clip* c = clip_of(clip);
    if (!c) return;
    format::Matrix& m = c->place.matrix;
    // A name and a quality are taken as strings, and _focusrect takes an object as false:
    // neither calls valueOf.
    const bool no_number = index == PropName || index == PropQuality || (index == PropFocusRect && v.is_object());
    double n = no_number ? 0 : interp_->to_number(v);
    bool ok = std::isfinite(n);
    // A transform a script set is the clip's own from now on: the timeline
    // no longer moves it.
    if (index == PropX || index == PropY || index == PropXScale || index == PropYScale || index == PropRotation ||
        index == PropWidth || index == PropHeight)
        c->script_transform = true;
    switch (index) {
    // Positions are whole twips in 32 bits: huge values wrap as Flash's do.
    case PropX:
    case PropY:
        if (c->kind == Kind::EditText) {
            // A field's position is its box's corner, in twips cut toward zero.
            if (std::isfinite(n)) (index == PropX ? m.tx : m.ty) = to_int32(std::trunc(n * 20)) - text_origin(*c, index == PropX);
            break;
        }
        if (!std::isnan(n)) (index == PropX ? m.tx : m.ty) = std::isinf(n) ? -2147483648.0 : to_int32(std::round(n * 20));
        break;
    // Scales and rotation take any number but NaN, infinities too; a
    // rotation wraps into -180..180 (an infinite one to NaN).
    case PropXScale:
    case PropYScale:
    case PropRotation: {
        if (std::isnan(n)) break;
        Srt s = srt_of(*c);
        if (index == PropXScale) s.xscale = n;
        else if (index == PropYScale) s.yscale = n;
        else {
            n = std::fmod(n, 360);
            if (n > 180) n -= 360;
            if (n < -180) n += 360;
            s.rotation = n;
        }
        set_srt(*c, s);
        break;
    }
    // Flash keeps the multiplier in 8.8 fixed point: fractions of 1/256 are
    // cut, and an infinity, having no such value, comes out 0.
    case PropAlpha:
        if (!std::isnan(n)) c->place.cxform.mul[3] = ok ? std::trunc(n / 100 * 256) / 256 : 0;
        break;
    // A Flash 4 property: set by number, so "false" (NaN) leaves it, as do
    // undefined and null.
    case PropVisible:
        if (v.is_nullish() || std::isnan(n)) break;
        c->place.visible = n != 0;
        if (!c->place.visible) input_->hidden(*c);
        break;
    case PropWidth:
    case PropHeight: {
        if (c->kind == Kind::EditText) {
            // A text field's size is its box's, not a scale.
            if (ok && n >= 0) resize_text_field(*c, index == PropWidth, n);
            break;
        }
        if (!ok || n < 0) break;
        Box b;
        bounds(*c, format::Matrix{}, b);
        if (b.empty()) break;
        double base = (index == PropWidth ? b.x1 - b.x0 : b.y1 - b.y0) / 20;
        if (base <= 0) break;
        Srt s = srt_of(*c);
        (index == PropWidth ? s.xscale : s.yscale) = n / base * 100;
        set_srt(*c, s);
        break;
    }
    // A NaN name comes out "0".
    case PropName: c->place.name = v.is_number() && std::isnan(v.n) ? "0" : interp_->to_string(v); break;
    // Whole seconds, cut toward zero; out of 32 bits (infinities too) it is
    // the lowest 32-bit number, as x86's conversion gives.
    case PropSoundBufTime:
        if (!std::isnan(n)) sound_buf_time_ = std::fabs(n) < 2147483648.0 ? static_cast<int>(n) : INT32_MIN;
        break;
    // 0 is low, 2 (and more) best, anything else but NaN high.
    case PropHighQuality:
        if (!std::isnan(n)) quality_ = n == 0 ? 0 : n >= 2 ? 3 : 2;
        break;
    // By name, in any case; other values leave it.
    case PropQuality: {
        const std::string name = interp_->to_string(v);
        for (int q = 0; q < 4; ++q)
            if (iequals(name, kQualities[q])) quality_ = q;
        break;
    }
    case PropFocusRect:
        if (stage_.movie().header.version >= 6 && c->parent) {
            c->focus_rect = v.is_nullish() ? -1 : interp_->to_boolean(v) ? 1 : 0;
        } else if (!v.is_nullish() && !std::isnan(n)) {
            // The movie-wide one goes by number (NaN leaves it); an object
            // turns it off.
            focus_rect_ = !v.is_object() && n != 0;
        }
        break;
    default: break;
    }
}

Clip* StageScripts::resolve_path(Clip& base, const std::string& path) {
    // Slash or dot paths: a leading slash (or _root / _levelN) starts at the
    // root, ".." and _parent go up, other parts name children.
    Clip* c = &base;
    size_t i = 0;
    if (!path.empty() && path[0] == '/') {
        c = clip_of(root_of(object_of(base)));
        i = 1;
    }
    bool fold = stage_.movie().header.version <= 6;
    while (c && i < path.size()) {
        size_t end = path.find_first_of("/.", i);
        if (path.compare(i, 2, "..") == 0) end = i + 2;
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(i, end - i);
        i = end + 1;
        if (part.empty()) continue;
        if (part == ".." || same_name(part, "_parent", fold)) {
            c = c->parent;
        } else if (same_name(part, "_root", fold)) {
            c = clip_of(root_of(object_of(*c)));
        } else if (int n = level_number(part); n >= 0) {
            c = stage_.level(n);
        } else {
            Object* o = child(object_of(*c), part);
            c = o ? clip_of(o) : nullptr;
        }
    }
    return c;
}

void StageScripts::goto_label(Object* clip, const std::string& label) {
    Clip* c = clip_of(clip);
    if (!c || !c->timeline) return;
    int target = c->timeline->find_label(label);
    if (target < 0) return;
    c->playing = false;
    stage_.goto_frame(*c, target);
}

void StageScripts::goto_frame(Object* clip, const Value& frame, bool play) {
    Clip* c = clip_of(clip);
    if (!c || !c->timeline) return;
    int target = -1;
    if (frame.is_string()) {
        std::string f = frame.s;
        // "path:frame" names another timeline.
        if (size_t colon = f.find_last_of(':'); colon != std::string::npos) {
            c = resolve_path(*c, f.substr(0, colon));
            f = f.substr(colon + 1);
            if (!c || !c->timeline) return;
        }
        double n = string_to_number(f, 6);
        target = std::isnan(n) ? c->timeline->find_label(f) : to_bounded_int(n) - 1;
        if (target < 0 && std::isnan(n)) return;
    } else {
        double n = interp_->to_number(frame);
        if (std::isnan(n)) return;
        target = to_bounded_int(n) - 1;
    }
    // A frame past the end is no jump at all.
    if (target >= c->frame_count()) return;
    c->playing = play;
    stage_.goto_frame(*c, std::max(target, 0));
}

void StageScripts::set_playing(Object* clip, bool play) {
    if (Clip* c = clip_of(clip)) c->playing = play;
}

void StageScripts::step_frame(Object* clip, int delta) {
    Clip* c = clip_of(clip);
    if (!c) return;
    c->playing = false;
    int f = c->frame + delta;
    if (f >= 0 && f < c->frame_count()) stage_.goto_frame(*c, f);
}

bool StageScripts::clip_alive(Object* clip) { return clip_of(clip) != nullptr; }

const char* StageScripts::clip_type(Object* clip) {
    Clip* c = clip_of(clip);
    return !c || c->kind == Kind::Sprite || c->kind == Kind::Root ? "movieclip" : "object";
}

double StageScripts::stage_width() { return stage_.movie().header.frame_size.width() / 20.0; }
double StageScripts::stage_height() { return stage_.movie().header.frame_size.height() / 20.0; }

Clip* StageScripts::new_clip(Clip& parent, int depth, uint16_t character, const std::string& name) {
    if (depth < 0) return nullptr;
    player::PlaceState s;
    s.character_id = character;
    s.name = name.empty() ? "instance" + std::to_string(instance_counter_++) : name;
    s.placed_frame = -1;  // not the timeline's: seeks keep it... unless the depth is taken
    auto it = parent.children.find(depth);
    if (it != parent.children.end()) {
        stage_.destroy_tree(*it->second);
        parent.children.erase(it);
    }
    auto child = stage_.create(parent, depth, s);
    if (!child) return nullptr;
    Clip& ref = *child;
    parent.children[depth] = std::move(child);
    return &ref;
}

Clip* StageScripts::fresh_child(Clip& parent, int depth, Kind kind, const std::string& name, bool steps) {
    if (depth < 0 || parent.nesting + 1 > 64) return nullptr;
    auto it = parent.children.find(depth);
    if (it != parent.children.end()) {
        stage_.destroy_tree(*it->second);
        parent.children.erase(it);
    }
    auto c = std::make_unique<Clip>();
    c->serial = stage_.next_serial_++;
    c->kind = kind;
    c->movie = parent.movie;
    c->depth = depth;
    c->place.name = name;
    c->place.placed_frame = -1;
    c->parent = &parent;
    c->nesting = parent.nesting + 1;
    c->created_tick = stage_.tick_;
    if (steps) stage_.register_clip(*c);
    else stage_.registry_[c->serial] = c.get();
    Clip& ref = *c;
    parent.children[depth] = std::move(c);
    return &ref;
}

Clip* StageScripts::empty_clip(Clip& parent, int depth, const std::string& name) {
    static const format::Timeline one_empty_frame{{format::Frame{}}};
    Clip* c = fresh_child(parent, depth, Kind::Sprite, name, true);
    if (!c) return nullptr;
    c->timeline = &one_empty_frame;
    c->frame = 0;
    return c;
}

// A Bitmap at the depth showing a BitmapData's pixels as they change; it has
// no script object of its own. Pixel snapping is not done.
void StageScripts::attach_bitmap(Clip& c, std::vector<Value>& args) {
    if (args.size() < 2 || (c.kind != Kind::Sprite && c.kind != Kind::Root)) return;
    std::shared_ptr<const player::BitmapSource> source = bitmap_source(args[0]);
    const double depth = interp_->to_number(args[1]);
    if (!source || std::isnan(depth)) return;
    const auto picture = source->picture();
    Clip* k = fresh_child(c, list_depth(depth), Kind::Bitmap, "", false);
    if (!k) return;
    format::FillStyle solid;
    solid.color = {0, 0, 0, 255};
    k->character = std::shared_ptr<const format::Shape>(player::rectangle_shape(picture->width, picture->height, solid));
    k->bitmap = std::move(source);
    k->bitmap_smooth = args.size() > 3 && interp_->to_boolean(args[3]);
}

// The drawing methods; false for other names.
bool StageScripts::draw(Clip& c, const std::string& name, std::vector<Value>& args) {
    static const char* const names[] = {"beginFill", "beginGradientFill", "lineGradientStyle", "lineStyle",
                                        "moveTo", "lineTo", "curveTo", "endFill", "clear"};
    if (std::find_if(std::begin(names), std::end(names), [&](const char* n) { return name == n; }) == std::end(names))
        return false;
    if (c.kind != Kind::Sprite && c.kind != Kind::Root) return true;
    if (!c.drawing) c.drawing = std::make_unique<player::Drawing>();
    player::Drawing& d = *c.drawing;
    auto num = [&](size_t i) { return i < args.size() ? interp_->to_number(args[i]) : NAN; };
    auto given = [&](size_t i) { return i < args.size() && !args[i].is_undefined(); };
    // Pixels to whole twips, held within what the records can carry.
    auto twips = [&](size_t i) {
        double v = num(i);
        if (std::isnan(v)) v = 0;
        return static_cast<int32_t>(std::clamp(std::round(v * 20), -1e9, 1e9));
    };
    auto colour = [&](size_t rgb_at, size_t alpha_at) {
        format::RGBA col;
        uint32_t rgb = to_uint32(given(rgb_at) ? num(rgb_at) : 0);
        col.r = (rgb >> 16) & 255, col.g = (rgb >> 8) & 255, col.b = rgb & 255;
        double a = given(alpha_at) ? num(alpha_at) : 100;
        if (std::isnan(a)) a = 0;
        col.a = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0, 100.0) * 2.55));
        return col;
    };
    if (name == "moveTo" || name == "lineTo") {
        if (args.size() < 2) return true;
        if (name == "moveTo") d.move_to(twips(0), twips(1));
        else d.line_to(twips(0), twips(1));
    } else if (name == "curveTo") {
        if (args.size() < 4) return true;
        d.curve_to(twips(0), twips(1), twips(2), twips(3));
    } else if (name == "beginFill") {
        if (!given(0)) {
            d.end_fill();
            return true;
        }
        format::FillStyle f;
        f.color = colour(0, 1);
        d.begin_fill(f);
    } else if (name == "beginGradientFill") {
        if (!given(0)) {
            d.end_fill();
            return true;
        }
        if (auto f = gradient_fill(c, args)) d.begin_fill(*f);
    } else if (name == "lineGradientStyle") {
        // Only a stroke already set takes the gradient.
        if (auto f = gradient_fill(c, args); f && d.current_line()) {
            format::LineStyle l = *d.current_line();
            l.has_fill = true;
            l.fill = *f;
            d.line_style(l);
        }
    } else if (name == "endFill") {
        d.end_fill();
    } else if (name == "lineStyle") {
        double w = num(0);
        if (!given(0) || std::isnan(w)) {
            d.line_style(std::nullopt);
            return true;
        }
        format::LineStyle l;
        l.width = static_cast<uint16_t>(std::lround(std::clamp(w, 0.0, 255.0) * 20));
        l.color = colour(1, 2);
        l.pixel_hinting = args.size() > 3 && interp_->to_boolean(args[3]);
        if (args.size() > 4 && args[4].is_string()) {
            const std::string& s = args[4].s;
            l.no_hscale = s == "none" || s == "horizontal";
            l.no_vscale = s == "none" || s == "vertical";
        }
        auto cap = args.size() > 5 && args[5].is_string() ? args[5].s : std::string();
        if (cap == "none") l.start_cap = l.end_cap = format::LineStyle::Cap::None;
        else if (cap == "square") l.start_cap = l.end_cap = format::LineStyle::Cap::Square;
        auto join = args.size() > 6 && args[6].is_string() ? args[6].s : std::string();
        if (join == "miter") l.join = format::LineStyle::Join::Miter;
        else if (join == "bevel") l.join = format::LineStyle::Join::Bevel;
        if (given(7)) {
            double ml = num(7);
            if (std::isfinite(ml)) l.miter_limit = std::clamp(ml, 1.0, 255.0);
        }
        d.line_style(l);
    } else if (name == "clear") {
        d.clear();
    }
    return true;
}

// A gradient as beginGradientFill and lineGradientStyle take it: (type,
// colours, alphas, ratios, matrix[, spread, interpolation, focal ratio]).
// Nothing when the call is malformed: too few or too many arguments (more
// than five before SWF 8), an unknown type, arrays of different lengths, a
// ratio outside -1..256 (exclusive; NaN counts as 0).
std::optional<format::FillStyle> StageScripts::gradient_fill(Clip& c, std::vector<Value>& args) {
    const size_t most = stage_.movie_of(c).header.version >= 8 ? 8 : 5;
    if (args.size() < 5 || args.size() > most) return std::nullopt;
    for (size_t i = 1; i <= 4; ++i)
        if (!args[i].is_object()) return std::nullopt;
    const std::string type = interp_->to_string(args[0]);
    format::FillStyle f;
    if (type == "linear") f.type = format::FillStyle::Type::LinearGradient;
    else if (type == "radial") f.type = format::FillStyle::Type::RadialGradient;
    else return std::nullopt;
    auto length = [&](size_t i) { return interp_->to_number(interp_->get_member(args[i], "length")); };
    const double n = length(1);
    if (!(n >= 0) || n != length(2) || n != length(3)) return std::nullopt;
    for (int i = 0; i < std::min(int(n), 255); ++i) {
        const std::string key = std::to_string(i);
        const uint32_t rgb = to_uint32(interp_->to_number(interp_->get_member(args[1], key)));
        double a = interp_->to_number(interp_->get_member(args[2], key));
        a = std::isnan(a) ? 0 : std::clamp(a, 0.0, 100.0);
        const double ratio = interp_->to_number(interp_->get_member(args[3], key));
        if (ratio <= -1 || ratio >= 256) return std::nullopt;  // NaN passes, as 0
        format::GradientRecord r;
        r.color = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(a / 100 * 255)};
        r.ratio = std::isnan(ratio) ? 0 : uint8_t(std::max(ratio, 0.0));
        f.gradient.records.push_back(r);
    }
    // The matrix: a box {matrixType: "box", x, y, w, h, r} in pixels, or
    // a, b, c, d, tx, ty mapping the gradient square (1638.4 px wide) to the
    // clip's pixels.
    auto member = [&](const char* name) { return interp_->to_number(interp_->get_member(args[4], name)); };
    format::Matrix& m = f.matrix;
    if (interp_->to_string(interp_->get_member(args[4], "matrixType")) == "box") {
        const double w = member("w"), h = member("h"), r = member("r");
        m.a = std::cos(r) * w / 1638.4, m.c = -std::sin(r) * w / 1638.4;
        m.b = std::sin(r) * h / 1638.4, m.d = std::cos(r) * h / 1638.4;
        m.tx = (member("x") + w / 2) * 20, m.ty = (member("y") + h / 2) * 20;
    } else {
        m.a = member("a"), m.b = member("b"), m.c = member("c"), m.d = member("d");
        m.tx = member("tx") * 20, m.ty = member("ty") * 20;
    }
    for (double* v : {&m.a, &m.b, &m.c, &m.d, &m.tx, &m.ty})
        if (!std::isfinite(*v)) *v = 0;
    if (args.size() > 5) {
        const std::string spread = interp_->to_string(args[5]);
        if (spread == "reflect") f.gradient.spread = format::Gradient::Spread::Reflect;
        else if (spread == "repeat") f.gradient.spread = format::Gradient::Spread::Repeat;
    }
    if (args.size() > 6 && interp_->to_string(args[6]) == "linearRGB")
        f.gradient.interpolation = format::Gradient::Interpolation::LinearRGB;
    if (args.size() > 7 && f.type == format::FillStyle::Type::RadialGradient) {
        const double focal = interp_->to_number(args[7]);
        if (std::isfinite(focal) && focal != 0) {
            f.type = format::FillStyle::Type::FocalGradient;
            // Kept as the file keeps it, in 1/256 steps (rounded toward 0).
            f.gradient.focal_point = std::trunc(std::clamp(focal, -1.0, 1.0) * 256) / 256;
        }
    }
    return f;
}

Value StageScripts::arg_member(std::vector<Value>& args, size_t i, const std::string& name) {
    if (i >= args.size() || !args[i].is_object()) return {};
    return interp_->get_member(args[i], name);
}

Value StageScripts::clip_method(Object* clip, const std::string& name, std::vector<Value>& args, bool& handled) {
    handled = true;
    Clip* c = clip_of(clip);
    if (!c) return {};
    auto num = [&](size_t i) { return i < args.size() ? interp_->to_number(args[i]) : NAN; };
    auto str = [&](size_t i) { return i < args.size() ? interp_->to_string(args[i]) : std::string(); };
    if (name == "createTextField" || name.rfind("TextField.", 0) == 0 || name.rfind("TextFormat.", 0) == 0 ||
        name.rfind("TextSnapshot.", 0) == 0)
        return text_method(*c, name, args);
    if (name == "getDepth") return Value(static_cast<double>(c->depth) - 16384);
    if (name == "attachBitmap") {
        attach_bitmap(*c, args);
        return {};
    }
    if (name == "getInstanceAtDepth") {
        double d = num(0);
        if (std::isnan(d)) return {};
        const int slot = list_depth(d);
        if (slot < 0) return {};
        auto it = c->children.find(slot);
        if (it == c->children.end()) return {};
        Clip& k = *it->second;
        return Value(objectless(k) ? object_of(*c) : object_of(k));
    }
    if (name == "getNextHighestDepth") {
        int d = 0;
        for (auto& [k, v] : c->children) d = std::max(d, static_cast<int>(k) - 16384 + 1);
        return Value(d);
    }
    if (name == "attachMovie" || name == "createEmptyMovieClip" || name == "duplicateMovieClip") {
        Clip* parent = c;
        uint16_t character = 0;
        std::string nm;
        double depth;
        if (name == "attachMovie") {
            // Linkage names match without regard to case.
            const format::Movie& movie = stage_.movie_of(*c);
            const auto& exports = movie.exports;
            auto it = exports.find(str(0));
            if (it == exports.end())
                it = std::find_if(exports.begin(), exports.end(),
                                  [&](const auto& e) { return same_name(e.first, str(0), true); });
            if (it == exports.end()) return {};
            // The main movie arrives a frame per tick; a loaded one is read whole.
            if (&movie == &stage_.movie() && movie.export_frames.at(it->first) > static_cast<int>(stage_.tick_count()))
                return {};
            character = it->second;
            nm = str(1);
            depth = num(2);
        } else if (name == "createEmptyMovieClip") {
            // An empty sprite: a character no one defines is placed as nothing,
            // so use the empty sprite the stage keeps for this.
            nm = str(0);
            depth = num(1);
        } else {
            if (!c->parent) return {};
            parent = c->parent;
            character = c->place.character_id;
            nm = str(0);
            depth = num(1);
        }
        if (std::isnan(depth)) return {};
        // A duplicate placed at its source's own depth replaces the source, so
        // everything taken from the source is copied before the new clip exists.
        const player::PlaceState source_place = c->place;
        const auto source_events = events_.find(c->serial);
        std::optional<decltype(source_events->second)> events_copy;
        if (source_events != events_.end()) events_copy = source_events->second;
        std::optional<player::Drawing> source_drawing;
        if (c->drawing) source_drawing = *c->drawing;
        Clip* k = nullptr;
        const player::TextFieldState* source_field = c->kind == Kind::EditText ? field_of(*c) : nullptr;
        if (name == "duplicateMovieClip" && character == 0 && source_field) {
            // A field made by createTextField is duplicated as a blank one of
            // its type: the rest of its settings and its size stay behind.
            const bool input = source_field->input;
            k = create_text_field(*parent, nm, list_depth(depth), 0, 0, 0, 0);
            if (player::TextFieldState* made = k ? field_of(*k) : nullptr) made->input = input;
        } else if (name == "createEmptyMovieClip" || (name == "duplicateMovieClip" && character == 0)) {
            // Clips made by createEmptyMovieClip have no character: their duplicates are empty too.
            k = empty_clip(*parent, list_depth(depth), nm);
        } else {
            k = new_clip(*parent, list_depth(depth), character, nm);
        }
        if (!k) return {};
        if (name == "duplicateMovieClip") {
            k->place.matrix = source_place.matrix;
            k->place.cxform = source_place.cxform;
            if (k->kind != Kind::EditText) k->place.visible = source_place.visible;  // a field's copy is shown
            if (events_copy) events_[k->serial] = *events_copy;
            if (source_drawing) k->drawing = std::make_unique<player::Drawing>(*source_drawing);
        }
        Object* o = object_of(*k);
        // The first frame's objects are there before the init object's
        // properties are set (a _height needs them) and the class's
        // constructor runs; its scripts wait in the queue. The init object's
        // properties go on after the class's prototype, so its setters see them.
        if (k->kind == Kind::Sprite && k->frame < 0) stage_.enter_frame(*k, 0, false);
        if (name == "attachMovie")
            interp_->apply_registered_class(o, str(0), args.size() > 3 && args[3].is_object() ? args[3].o : nullptr);
        // A duplicate is of its source's class: whichever linkage name of the character is registered.
        if (name == "duplicateMovieClip" && character != 0)
            for (const auto& [linkage, id] : placing_movie(*k).exports)
                if (id == character && interp_->registered_class(linkage)) {
                    interp_->apply_registered_class(o, linkage);
                    break;
                }
        if (k->kind == Kind::Sprite) {
            fire(*k, 0x200, nullptr);
            fire(*k, 0x1, "onLoad");
        }
        return Value(o);
    }
    if (name == "removeMovieClip") {
        if (!c->parent || c->depth < 16384 || c->depth > kMaxRemovableDepth) return {};
        Clip* p = c->parent;
        auto it = p->children.find(c->depth);
        if (it != p->children.end() && it->second.get() == c) stage_.remove_child(*p, c->depth);
        return {};
    }
    if (name == "swapDepths") {
        if (!c->parent || args.empty()) return {};
        Clip* p = c->parent;
        int d;
        Value with = args[0];
        if (with.is_string()) with = interp_->get_variable(with.s);  // a path names the other clip
        if (with.is_object() || args[0].is_string()) {
            Clip* o = with.is_object() ? clip_of(with.o) : nullptr;
            if (!o || o->parent != p) return {};
            d = o->depth;
        } else {
            double n = num(0);
            if (std::isnan(n)) return {};
            d = list_depth(n);
        }
        if (d < 0 || d == c->depth) return {};
        auto mine = std::move(p->children[c->depth]);
        p->children.erase(c->depth);
        auto other = p->children.find(d);
        if (other != p->children.end()) {
            auto o = std::move(other->second);
            p->children.erase(other);
            o->depth = c->depth;
            p->children[o->depth] = std::move(o);
        }
        // The timeline's placements no longer move the clip that asked; a
        // seek back treats both by the depth they now have.
        mine->depth = d;
        mine->script_transform = true;
        p->children[d] = std::move(mine);
        return {};
    }
    if (name == "getURL") {
        if (args.empty()) return {};
        std::string method = str(2);
        for (char& ch : method) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        url_request(str(0), str(1), method == "GET" ? 1 : method == "POST" ? 2 : 0);
        return {};
    }
    if (name == "call") {
        if (args.empty()) return {};
        int target = -1;
        if (args[0].is_string()) {
            std::string f = args[0].s;
            // "path:frame" runs another timeline's frame.
            if (size_t colon = f.find_last_of(':'); colon != std::string::npos) {
                c = resolve_path(*c, f.substr(0, colon));
                f = f.substr(colon + 1);
                if (!c) return {};
            }
            if (!c->timeline) return {};
            double n = string_to_number(f, 6);
            target = std::isnan(n) ? c->timeline->find_label(f) : to_bounded_int(n) - 1;
        } else if (c->timeline) {
            double n = num(0);
            if (!std::isnan(n)) target = to_bounded_int(n) - 1;
        }
        if (!c->timeline) return {};
        if (target >= 0 && target < static_cast<int>(c->timeline->frames.size()))
            for (const auto& a : c->timeline->frames[target].actions) run(*c, a);
        return {};
    }
    if (name == "getBytesLoaded" || name == "getBytesTotal") {
        // Loaded: what the file really holds (a header may claim more). A
        // compressed movie counts the bytes that came, not those inflated.
        const auto& movie = stage_.movie_of(*c);
        if (movie.header.signature[0] == 'C') return Value(double(movie.header.stored_length));
        double total = movie.header.file_length;
        if (name == "getBytesTotal" || movie.tags.empty()) return Value(total);
        double end = 0;
        for (const auto& t : movie.tags) end = std::max(end, double(t.offset) + t.length + (t.length >= 63 ? 6 : 2));
        return Value(std::min(total, end));
    }
    if (name == "getBounds" || name == "getRect") {
        Box b;
        format::Matrix m;
        Value space = args.empty() ? Value() : args[0];
        if (space.is_string()) space = interp_->get_variable(space.s);  // a path names the clip
        if (space.is_object()) {
            // In the space of another clip: ours to global, then global to theirs.
            Clip* other = clip_of(space.o);
            if (other) {
                format::Matrix g = global_matrix(*other);
                double det = g.a * g.d - g.b * g.c;
                if (det != 0) {
                    format::Matrix inv;
                    inv.a = g.d / det, inv.b = -g.b / det, inv.c = -g.c / det, inv.d = g.a / det;
                    inv.tx = -(inv.a * g.tx + inv.c * g.ty);
                    inv.ty = -(inv.b * g.tx + inv.d * g.ty);
                    m = inv * global_matrix(*c);
                }
            }
        }
        bounds(*c, m, b);
        Object* o = interp_->new_object();
        if (b.empty()) {
            for (const char* k : {"xMin", "xMax", "yMin", "yMax"}) o->put(k, Value(6710886.35));
        } else {
            // Bounds are whole twips in Flash.
            o->put("xMin", Value(std::round(b.x0) / 20));
            o->put("xMax", Value(std::round(b.x1) / 20));
            o->put("yMin", Value(std::round(b.y0) / 20));
            o->put("yMax", Value(std::round(b.y1) / 20));
        }
        return Value(o);
    }
    if (name == "localToGlobal" || name == "globalToLocal") {
        if (args.empty() || !args[0].is_object()) return {};
        format::Matrix g = global_matrix(*c);
        Value pt = args[0];
        double x = interp_->to_number(interp_->get_member(pt, "x")) * 20;
        double y = interp_->to_number(interp_->get_member(pt, "y")) * 20;
        double ox, oy;
        if (name == "localToGlobal") {
            ox = g.a * x + g.c * y + g.tx, oy = g.b * x + g.d * y + g.ty;
        } else {
            double det = g.a * g.d - g.b * g.c;
            if (det == 0) return {};
            x -= g.tx, y -= g.ty;
            ox = (g.d * x - g.c * y) / det, oy = (-g.b * x + g.a * y) / det;
        }
        interp_->set_member(pt, "x", Value(ox / 20));
        interp_->set_member(pt, "y", Value(oy / 20));
        return {};
    }
    if (name == "hitTest") {
        Box b;
        bounds(*c, global_matrix(*c), b);
        if (b.empty()) return Value(false);
        if (args.size() >= 2 && !args[0].is_object()) {
            double x = num(0) * 20, y = num(1) * 20;
            if (args.size() >= 3 && interp_->to_boolean(args[2])) {
                // The point is in the root's space: the root's own transform does not count.
                auto covers_point = [&](const Clip& k) {
                    format::Matrix g = k.place.matrix;
                    for (const Clip* p = k.parent; p && p->parent; p = p->parent) g = p->place.matrix * g;
                    if (!k.parent) g = format::Matrix{};
                    bool ok = false;
                    format::Matrix inv = g.inverse(ok);
                    return ok && covers(k, inv.a * x + inv.c * y + inv.tx, inv.b * x + inv.d * y + inv.ty);
                };
                // A clip masked by a script hits only where its mask covers too.
                const Clip* mask = c->mask ? stage_.find(c->mask) : nullptr;
                return Value(covers_point(*c) && (!mask || covers_point(*mask)));
            }
            return Value(b.contains(x, y));
        }
        Clip* other = args.empty() ? nullptr : (args[0].is_object() ? clip_of(args[0].o) : nullptr);
        if (!other) return Value(false);
        Box o;
        bounds(*other, global_matrix(*other), o);
        if (o.empty()) return Value(false);
        return Value(b.x0 <= o.x1 && o.x0 <= b.x1 && b.y0 <= o.y1 && o.y0 <= b.y1);
    }
    if (name == "Color.setRGB") {
        uint32_t rgb = to_uint32(num(0));
        auto& cx = c->place.cxform;
        cx.mul[0] = cx.mul[1] = cx.mul[2] = 0;
        cx.add[0] = (rgb >> 16) & 255, cx.add[1] = (rgb >> 8) & 255, cx.add[2] = rgb & 255;
        return {};
    }
    if (name == "Color.getRGB") {
        // The offsets as signed numbers, joined as 32-bit integers are.
        auto& cx = c->place.cxform;
        const int32_t r = static_cast<int32_t>(cx.add[0]), g = static_cast<int32_t>(cx.add[1]),
                      b = static_cast<int32_t>(cx.add[2]);
        return Value(static_cast<double>(static_cast<int32_t>(uint32_t(r) << 16) | static_cast<int32_t>(uint32_t(g) << 8) | b));
    }
    if (name == "Color.getTransform") {
        auto& cx = c->place.cxform;
        Object* o = interp_->new_object();
        const char* keys[8] = {"ra", "ga", "ba", "aa", "rb", "gb", "bb", "ab"};
        for (int i = 0; i < 4; ++i) {
            o->put(keys[i], Value(cx.mul[i] * 100));
            o->put(keys[i + 4], Value(cx.add[i]));
        }
        return Value(o);
    }
    if (name == "Color.setTransform") {
        // Only the object's own keys count. Flash keeps multipliers as 8.8
        // fixed point and offsets as 16-bit integers: values wrap there, and
        // what is not a finite number is 0.
        if (args.empty() || !args[0].is_object()) return {};
        auto& cx = c->place.cxform;
        const char* keys[8] = {"ra", "ga", "ba", "aa", "rb", "gb", "bb", "ab"};
        for (int i = 0; i < 8; ++i) {
            if (!args[0].o->find_own(keys[i])) continue;
            double n = interp_->to_number(interp_->get_member(args[0], keys[i]));
            if (!std::isfinite(n)) n = 0;
            if (i < 4) cx.mul[i] = static_cast<int16_t>(to_int32(n * 256 / 100)) / 256.0;
            else cx.add[i - 4] = static_cast<int16_t>(to_int32(n));
        }
        return {};
    }
    if (name == "blendMode.get" || name == "blendMode.set") {
        static const char* const modes[] = {"normal", "normal", "layer", "multiply", "screen", "lighten",
                                            "darken", "difference", "add", "subtract", "invert", "alpha",
                                            "erase", "overlay", "hardlight"};
        constexpr int count = static_cast<int>(std::size(modes));
        auto& mode = c->place.blend_mode;
        if (name == "blendMode.get") {
            int m = static_cast<int>(mode);
            return Value(m < count ? modes[m] : "normal");
        }
        const Value v = args.empty() ? Value() : args[0];
        if (v.is_nullish()) {
            mode = format::BlendMode::Normal;
        } else if (v.is_number()) {
            // Numbers count by their low byte.
            int m = std::isfinite(v.n) ? static_cast<int>(to_int32(v.n) & 0xFF) : 0;
            if (m >= 1 && m < count) mode = static_cast<format::BlendMode>(m == 1 ? 0 : m);
        } else if (v.is_string()) {
            for (int m = 1; m < count; ++m)
                if (v.s == modes[m]) mode = static_cast<format::BlendMode>(m == 1 ? 0 : m);
        }
        return {};
    }
    if (name == "setMask") {
        // One mask per clip; a clip given as mask is no longer drawn itself.
        if (Clip* old = stage_.find(c->mask)) old->is_mask = false;
        c->mask = 0;
        Value m = args.empty() ? Value() : args[0];
        if (m.is_string()) m = interp_->get_variable(m.s);
        Clip* mc = m.is_object() ? clip_of(m.o) : nullptr;
        if (mc && mc != c) {
            // Timeline masks given a script role stop masking by depth.
            c->place.clip_depth = 0;
            mc->place.clip_depth = 0;
            c->mask = mc->serial;
            mc->is_mask = true;
        }
        return Value(true);
    }
    if (name == "startDrag") {
        // The constraint counts only with all four edges (left, top, right, bottom).
        std::optional<player::DragBounds> box;
        if (args.size() >= 5) box = player::DragBounds{num(1) * 20, num(2) * 20, num(3) * 20, num(4) * 20};
        drag_.start(*c, !args.empty() && interp_->to_boolean(args[0]), box, mouse_x_ * 20, mouse_y_ * 20);
        return {};
    }
    // Whichever clip it is called on, the drag ends.
    if (name == "stopDrag") {
        drag_.stop();
        return {};
    }
    if (name == "loadMovie" || name == "unloadMovie") {
        load_movie(name == "loadMovie" ? str(0) : std::string(), object_of(*c), -1, nullptr);
        return {};
    }
    if (name == "getSWFVersion") return Value(stage_.movie_of(*c).header.version);
    if (name == "_lockroot.get") return Value(c->lock_root);
    if (name == "_lockroot.set") {
        c->lock_root = !args.empty() && interp_->to_boolean(args[0]);
        return {};
    }
    if (draw(*c, name, args)) return {};
    handled = false;
    return {};
}

}  // namespace swf::avm1
