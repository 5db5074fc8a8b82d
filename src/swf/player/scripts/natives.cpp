// The declaration tables: what MovieClip, Button, Color, Stage and
// Selection scripts call, one row per method or property, in the order
// Flash makes them. TextField's table is with the text fields (stage_text.cpp).
// A MovieClip method is a StageScripts member `Value m(Clip&, Args&)`
// written in its subject's file; its row here names it.
#include <vector>

#include "swf/player/scripts/clip_helpers.h"
#include "swf/player/scripts/stage_scripts.h"

namespace swf::scripts {

using namespace avm1;

namespace {

using Args = std::vector<Value>;
using ClipMethod = Value (StageScripts::*)(Clip&, Args&);

// The cast is unchecked, so the interpreter's host must be a StageScripts. The rows below reach
// the player through it, either directly or by way of on_clip.
StageScripts& scripts_of(Interp& I) { return static_cast<StageScripts&>(I.host()); }

// A method on the clip `this` stands for; undefined when it stands for none.
template <ClipMethod M>
Value on_clip(Interp& I, const Value& self, Args& a) {
    StageScripts& s = scripts_of(I);
    // Scripts choose `this`, so it may be a plain value or an object with no clip. The is_object
    // test has to come before self.o is used, and clip_of may still come back null.
    Clip* c = self.is_object() ? s.clip_of(self.o) : nullptr;
    // M is a template argument, so each method gets its own plain function that a row can hold
    // without a capture. The argument vector is handed on by reference, not copied.
    return c ? (s.*M)(*c, a) : Value();
}

template <ClipMethod M>
Native clip_method(const char* name, int since = 0) {
    // DontEnum keeps the method out of a script's for..in over the object. A row that names no
    // version passes 0, which leaves it visible in every version.
    return Native::method(name, on_clip<M>, DontEnum, since);
}

template <ClipMethod Get, ClipMethod Set>
Native clip_property(const char* name, int since = 0) {
    // Both directions go through on_clip, so without a clip a read gives undefined and a write
    // does nothing. The setter finds the assigned value in its argument vector.
    return Native::property(name, on_clip<Get>, on_clip<Set>, DontEnum, since);
}

// A Color's methods act on its target: a clip, or the path of one.
template <ClipMethod M>
Value on_color_target(Interp& I, const Value& self, Args& a) {
    // The target is read again on each call, so a script that assigns a new target redirects an
    // existing Color, and a path is looked up afresh each time.
    Value t = I.get_member(self, "target");
    Object* clip = nullptr;
    if (t.is_object() && t.o->kind == Object::Kind::Clip) {
        clip = t.o;
    } else if (!t.is_nullish()) {
        // Whatever is neither a clip nor nullish is turned into a string and looked up as a
        // variable path, such as "_root.box". Null and undefined are kept out, or their string
        // forms would be looked up as names.
        Value v = I.get_variable(I.to_string(t));
        if (v.is_object() && v.o->kind == Object::Kind::Clip) clip = v.o;
    }
    // The clip found takes the place of the Color as `this`, so the color methods can be ordinary
    // Clip& methods. With no clip, undefined goes in and on_clip answers undefined without calling
    // M.
    return on_clip<M>(I, clip ? Value(clip) : Value(), a);
}

// tabIndex: a text field's is the stage's, other objects keep a plain value.
Native tab_index(uint16_t flags) {
    // Finds the clip by its serial on the stage and gives null if it is not there. The lambda
    // captures nothing, so both handlers can hold a copy that stays valid after this function
    // returns.
    auto live = [](Interp& I, const Value& self) -> Clip* {
        if (!self.is_object() || self.o->kind != Object::Kind::Clip) return nullptr;
        return scripts_of(I).stage().find(serial_of(self.o));
    };
    return Native::property(
        "tabIndex",
        [live](Interp& I, const Value& self, Args&) -> Value {
            Clip* c = live(I, self);
            return c ? scripts_of(I).input().tab_index(*c) : Value();
        },
        [live](Interp& I, const Value& self, Args& a) -> Value {
            // StageInput keeps the value by the clip's serial, and undefined removes it. For a
            // clip or button 3.7 is kept as 3 and NaN as -2147483648, while on a text field -1
            // reads back as 4294967295.
            if (Clip* c = live(I, self)) scripts_of(I).input().set_tab_index(*c, a.empty() ? Value() : a[0]);
            return {};
        },
        flags);
}

// A missing argument is converted as undefined, since a[0] must not be read from an empty vector.
std::string string_arg(Interp& I, const Args& a) { return I.to_string(a.empty() ? Value() : a[0]); }

// The SWF version each method came with, as the player's own tables mark
// them (below it the method is hidden).
const std::vector<Native>& movie_clip_rows() {
    using S = StageScripts;
    // Built on the first call and then kept, because natives() hands out a view of it. getBounds
    // and getRect share get_bounds, which StageInput::tab also calls for its automatic order, so a
    // change there reaches all three.
    static const std::vector<Native> rows = {
        clip_method<&S::duplicate_movie_clip>("duplicateMovieClip"),
        clip_method<&S::attach_movie>("attachMovie"),
        clip_method<&S::create_empty_movie_clip>("createEmptyMovieClip", 6),
        clip_method<&S::remove_movie_clip>("removeMovieClip"),
        clip_method<&S::swap_depths>("swapDepths"),
        clip_method<&S::get_depth>("getDepth", 6),
        clip_method<&S::get_bounds>("getBounds"),
        clip_method<&S::get_bounds>("getRect", 8),
        clip_method<&S::hit_test>("hitTest"),
        clip_method<&S::local_to_global>("localToGlobal"),
        clip_method<&S::global_to_local>("globalToLocal"),
        clip_method<&S::start_drag>("startDrag"),
        clip_method<&S::stop_drag>("stopDrag"),
        clip_method<&S::get_next_highest_depth>("getNextHighestDepth", 7),
        clip_method<&S::get_bytes_loaded>("getBytesLoaded"),
        clip_method<&S::get_bytes_total>("getBytesTotal"),
        clip_method<&S::load_movie_into>("loadMovie"),
        clip_method<&S::unload_movie>("unloadMovie"),
        clip_method<&S::get_url>("getURL"),
        clip_method<&S::create_text_field>("createTextField"),
        clip_method<&S::set_mask>("setMask", 6),
        clip_method<&S::get_instance_at_depth>("getInstanceAtDepth", 7),
        clip_method<&S::attach_bitmap>("attachBitmap", 8),
        clip_method<&S::begin_fill>("beginFill", 6),
        clip_method<&S::begin_gradient_fill>("beginGradientFill", 6),
        clip_method<&S::line_style>("lineStyle", 6),
        clip_method<&S::line_gradient_style>("lineGradientStyle", 8),
        clip_method<&S::move_to>("moveTo", 6),
        clip_method<&S::line_to>("lineTo", 6),
        clip_method<&S::curve_to>("curveTo", 6),
        clip_method<&S::end_fill>("endFill", 6),
        clip_method<&S::clear_drawing>("clear", 6),
        // blendMode reads as a name and is set by name or number.
        Native::property("blendMode", on_clip<&S::get_blend_mode>, on_clip<&S::set_blend_mode>, DontEnum, 8),
        clip_property<&S::get_lock_root, &S::set_lock_root>("_lockroot"),
        clip_property<&S::get_scroll_rect, &S::set_scroll_rect>("scrollRect", 8),
        clip_property<&S::get_scale9_grid, &S::set_scale9_grid>("scale9Grid", 8),
        clip_property<&S::get_cache_as_bitmap, &S::set_cache_as_bitmap>("cacheAsBitmap", 8),
        clip_property<&S::get_opaque_background, &S::set_opaque_background>("opaqueBackground", 8),
        // The version of the movie the clip shows (a loaded one has its own).
        Native::method("getSWFVersion",
                       [](Interp& I, const Value& self, Args&) -> Value {
                           // Called on something that is no clip, this answers with the
                           // interpreter's own version; a clip object whose clip can't be found
                           // gives undefined instead.
                           if (!self.is_object() || self.o->kind != Object::Kind::Clip) return Value(I.version());
                           Clip* c = scripts_of(I).clip_of(self.o);
                           return c ? scripts_of(I).swf_version(*c) : Value();
                       }),
        tab_index(DontEnum),
        // filters reads as copies and is set as copies.
        clip_property<&S::get_filters, &S::set_filters>("filters", 8),
    };
    return rows;
}

const std::vector<Native>& button_rows() {
    // getDepth runs the same method as a clip's but carries no version mark here, so a button has
    // it below version 6 too.
    static const std::vector<Native> rows = {
        clip_method<&StageScripts::get_depth>("getDepth"),
        tab_index(0),  // enumerated, unlike a clip's
        clip_property<&StageScripts::get_filters, &StageScripts::set_filters>("filters", 8),
    };
    return rows;
}

const std::vector<Native>& color_rows() {
    using S = StageScripts;
    // These go through on_color_target because `this` is the Color, not the clip it colors.
    static const std::vector<Native> rows = {
        Native::method("setRGB", on_color_target<&S::color_set_rgb>),
        Native::method("getRGB", on_color_target<&S::color_get_rgb>),
        Native::method("setTransform", on_color_target<&S::color_set_transform>),
        Native::method("getTransform", on_color_target<&S::color_get_transform>),
    };
    return rows;
}

const std::vector<Native>& stage_rows() {
    // `this` is ignored, as the state belongs to the one StageScripts. Width and height have no
    // setter and are taken from stage_size at each read.
    static const std::vector<Native> rows = {
        Native::property(
            "align", [](Interp& I, const Value&, Args&) { return scripts_of(I).stage_align(); },
            [](Interp& I, const Value&, Args& a) {
                scripts_of(I).set_stage_align(string_arg(I, a));
                return Value();
            }),
        Native::property(
            "scaleMode", [](Interp& I, const Value&, Args&) { return scripts_of(I).stage_scale_mode(); },
            [](Interp& I, const Value&, Args& a) {
                scripts_of(I).set_stage_scale_mode(string_arg(I, a));
                return Value();
            }),
        Native::property(
            "displayState", [](Interp& I, const Value&, Args&) { return scripts_of(I).stage_display_state(); },
            [](Interp& I, const Value&, Args& a) {
                scripts_of(I).set_stage_display_state(string_arg(I, a));
                return Value();
            }),
        Native::property(
            "width", [](Interp& I, const Value&, Args&) { return Value(scripts_of(I).stage_size().width); },
            nullptr),
        Native::property(
            "height", [](Interp& I, const Value&, Args&) { return Value(scripts_of(I).stage_size().height); },
            nullptr),
    };
    return rows;
}

const std::vector<Native>& selection_rows() {
    // The three index methods give -1 unless a text field has the focus, and also while the focus
    // events run. The caret is the moving end: for a selection dragged from 5 back to 2, begin is
    // 2, end is 5 and caret is 2.
    static const std::vector<Native> rows = {
        Native::method("getFocus", [](Interp& I, const Value&, Args&) { return scripts_of(I).input().focus_path(); }),
        Native::method("setFocus",
                       [](Interp& I, const Value&, Args& a) {
                           // No argument at all leaves the focus alone and gives false. An
                           // explicit null or undefined, or a path that resolves to either, clears
                           // the focus and gives true.
                           return a.empty() ? Value(false) : scripts_of(I).input().set_focus_to(a[0]);
                       }),
        Native::method("getBeginIndex",
                       [](Interp& I, const Value&, Args&) { return scripts_of(I).input().selection_begin(); }),
        Native::method("getEndIndex", [](Interp& I, const Value&, Args&) { return scripts_of(I).input().selection_end(); }),
        Native::method("getCaretIndex", [](Interp& I, const Value&, Args&) { return scripts_of(I).input().caret_index(); }),
        Native::method("setSelection",
                       [](Interp& I, const Value&, Args& a) {
                           // The whole vector is passed on so that a missing bound can be told
                           // from a given one: with 0 to 5 selected in a five-character text,
                           // setSelection(3) gives 3 to 5. Negative numbers and NaN become 0, and
                           // larger ones stop at the text's length.
                           scripts_of(I).input().set_selection(a);
                           return Value();
                       }),
    };
    return rows;
}

}  // namespace

// The span only points at the rows, so each table it views has to outlive its users; those in this
// file are function statics for that reason. A new HostClass needs a case here to get its rows.
std::span<const Native> StageScripts::natives(HostClass cls) {
    switch (cls) {
    case HostClass::MovieClip: return movie_clip_rows();
    case HostClass::Button: return button_rows();
    case HostClass::TextField: return text_field_natives();
    case HostClass::TextFormat: return text_format_natives();
    case HostClass::Color: return color_rows();
    case HostClass::Stage: return stage_rows();
    case HostClass::Selection: return selection_rows();
    }
    // A class without a case gets an empty span, that is, no native members.
    return {};
}

}  // namespace swf::scripts
