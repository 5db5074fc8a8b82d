// A parsed movie: header, dictionary of characters, timelines of control tags.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "swf/format/bitmap.h"
#include "swf/format/shape.h"
#include "swf/format/sound.h"
#include "swf/format/text.h"
#include "swf/format/types.h"

namespace swf::format {

struct Header {
    char signature[3] = {'F', 'W', 'S'};  // FWS or CWS
    uint8_t version = 0;
    uint32_t file_length = 0;  // uncompressed length as the header states it
    uint32_t stored_length = 0;  // bytes of the file as it came (compressed, for CWS)
    Rect frame_size;           // twips
    double frame_rate = 12;    // frames per second (8.8 in the file; 0 is kept as 0)
    uint16_t frame_count = 0;  // as the header states it
    bool longer_than_stated = false;  // the file holds bytes past the length its header states
};

// Bytecode of one DoAction / DoInitAction / button action / clip action.
struct ActionBlock {
    std::vector<uint8_t> bytes;
    // Where the block's own code starts in bytes. A DoAction after another of
    // its frame starts its bytes at the first one's code (tag headers
    // included): a jump counts over the file, so it can land back in an
    // earlier block.
    size_t entry = 0;
};

struct PlaceObject {
    uint8_t version = 1;  // PlaceObject 1..3
    uint16_t depth = 0;
    bool move = false;    // modifies the object at depth (PlaceObject2/3 flag)
    bool has_character = false, has_matrix = false, has_cxform = false, has_ratio = false;
    bool has_name = false, has_clip_depth = false, has_filters = false, has_blend_mode = false;
    bool has_cache_as_bitmap = false, has_visible = false, has_clip_actions = false;
    uint16_t character_id = 0;
    Matrix matrix;
    ColorTransform cxform;
    uint16_t ratio = 0;
    std::string name;
    uint16_t clip_depth = 0;
    std::vector<Filter> filters;
    BlendMode blend_mode = BlendMode::Normal;
    bool cache_as_bitmap = false;
    bool visible = true;
    int32_t opaque_background = -1;  // PlaceObject3 (SWF 11): 0xRRGGBB; -1 none
    std::string class_name;
    // CLIPACTIONS: event flags and bytecode per record, kept for the action engine.
    struct ClipAction {
        uint32_t events = 0;
        uint8_t key_code = 0;
        ActionBlock actions;
    };
    std::vector<ClipAction> clip_actions;
};

struct RemoveObject {
    uint8_t version = 1;       // RemoveObject 1..2
    uint16_t depth = 0;
    uint16_t character_id = 0;  // version 1 only
};

// A DoAction or DoInitAction at its place among the frame's tags: the index
// into the frame's actions or init_actions.
struct FrameScript {
    uint32_t index = 0;
    bool init = false;
};

// An ImportAssets at its place in the main timeline: the index into the
// movie's imports, whose library's init actions run there.
struct ImportPoint {
    uint32_t index = 0;
};

// Tags that change a timeline as it plays, in file order within a frame.
using ControlTag = std::variant<PlaceObject, RemoveObject, FrameScript, ImportPoint, StartSound>;

struct Frame {
    std::vector<ControlTag> tags;
    std::vector<ActionBlock> actions;  // DoAction tags of the frame, in order
    // DoInitAction tags of the frame: run once, before the frame's actions.
    struct InitAction {
        uint16_t sprite_id = 0;
        ActionBlock actions;
    };
    std::vector<InitAction> init_actions;
    std::string label;                 // FrameLabel, empty if none
    // The SoundStreamBlock of the frame (its codec's own bytes); empty if none.
    std::vector<uint8_t> stream_block;
};

struct Timeline {
    std::vector<Frame> frames;  // ShowFrame-terminated frames (a trailing unterminated frame is kept)
    bool last_unterminated = false;  // the last frame has no ShowFrame
    bool ended = false;              // an End tag closed the tag list
    std::optional<StreamHead> stream{};  // SoundStreamHead(2): the timeline's stream sound
    // Frame index (0-based) of a label, or -1.
    int find_label(const std::string& label) const;
};

struct Sprite {
    uint16_t id = 0;
    uint16_t frame_count = 0;  // as the tag states it
    Timeline timeline;
};

struct ButtonRecord {
    enum State : uint8_t { Up = 1, Over = 2, Down = 4, HitTest = 8 };
    uint8_t states = 0;
    uint16_t character_id = 0;
    uint16_t depth = 0;
    Matrix matrix;
    ColorTransform cxform;  // DefineButton2 per record, or DefineButtonCxform
    std::vector<Filter> filters;
    BlendMode blend_mode = BlendMode::Normal;
};

struct ButtonAction {
    // BUTTONCONDACTION condition bits as in the file (bit 0 IdleToOverUp ...
    // bit 8 OverDownToIdle, key code in bits 9..15). DefineButton 1's actions
    // have OverDownToOverUp (bit 3).
    uint16_t conditions = 0;
    ActionBlock actions;
};

struct Button {
    uint16_t id = 0;
    uint8_t version = 1;  // DefineButton 1..2
    bool track_as_menu = false;
    std::vector<ButtonRecord> records;
    std::vector<ButtonAction> actions;
};

// What the dictionary holds. Characters are shared and immutable after parse,
// so the display tree can point into them and renderers may cache by address.
using Character = std::variant<std::shared_ptr<const Shape>, std::shared_ptr<const MorphShape>,
                               std::shared_ptr<const Bitmap>, std::shared_ptr<const Font>,
                               std::shared_ptr<const StaticText>, std::shared_ptr<const EditText>,
                               std::shared_ptr<const Button>, std::shared_ptr<const Sprite>>;

// One tag as found in the file, for --info listings.
struct TagInfo {
    uint16_t code = 0;
    uint32_t length = 0;
    uint32_t offset = 0;     // of the tag header in the uncompressed stream
    int depth = 0;           // 0 main timeline, 1 inside a sprite
    std::string note;        // "skipped: ...", "damaged: ..." or empty
};

struct Movie;

// An ImportAssets or ImportAssets2 tag: characters another movie exports,
// taken under ids of this movie.
struct Import {
    std::string url;
    std::vector<std::pair<uint16_t, std::string>> assets;  // id here, name exported there
    int frame = 0;  // 0-based frame of the main timeline that holds the tag
    // The exporting movie once bound (null until then, or when it could not
    // be read): the imported characters keep their own ids inside it.
    std::shared_ptr<const Movie> library;
};

struct Movie {
    Header header;
    std::optional<RGBA> background;  // first SetBackgroundColor
    std::map<uint16_t, Character> dictionary;
    Timeline timeline;
    std::vector<TagInfo> tags;
    std::vector<std::string> warnings;  // damaged tags skipped, movie cut short, ...
    // ExportAssets names: a name exported again names the later character,
    // but is known from the frame (0-based, of the main timeline) that first
    // exported it: a movie streams in, and scripts cannot attach what has not
    // arrived yet.
    std::map<std::string, uint16_t> exports;
    std::map<std::string, int> export_frames;
    // The frame (0-based, of the main timeline) each character's definition
    // comes in: placing it before that frame arrived places nothing.
    std::map<uint16_t, int> defined_frames;
    uint16_t max_recursion = 0;  // ScriptLimits: call depth that stops a script; 0 = the player's own
    std::map<uint16_t, SoundInfo> sounds;     // DefineSound by id
    // The first tag, FileAttributes, declares ActionScript 3: Flash then runs
    // the movie in its ActionScript 3 machine, whatever the SWF version, and
    // never runs its AVM1 bytecode. The parse keeps none of that code
    // (DoAction, DoInitAction, button and clip actions) for such a movie.
    bool actionscript3 = false;
    // DoABC tags of the main timeline: ActionScript 3 code, which only an
    // ActionScript 3 movie runs (an AVM1 movie ignores them).
    int abc_tags = 0;
    std::map<uint16_t, ButtonSounds> button_sounds;  // DefineButtonSound by button id
    std::map<uint16_t, Rect> scaling_grids;          // DefineScalingGrid by sprite or button id
    std::vector<Import> imports;
    // Ids bound to a library's character: the library that defines it, whose
    // dictionary the character's own references (placements, fonts) use.
    std::map<uint16_t, const Movie*> imported;

    // Where the last tag the file holds ends in the uncompressed stream (0: no tags).
    uint32_t tags_end() const {
        uint32_t end = 0;
        for (const auto& t : tags) end = std::max(end, t.offset + t.length + (t.length >= 63 ? 6u : 2u));
        return end;
    }

    template <class T>
    std::shared_ptr<const T> get(uint16_t id) const {
        auto it = dictionary.find(id);
        if (it == dictionary.end()) return nullptr;
        if (auto p = std::get_if<std::shared_ptr<const T>>(&it->second)) return *p;
        return nullptr;
    }
};

// Why the player cannot run this parsed movie, as a sentence to show in its
// place; empty when it can. (What parse_movie refuses, it says in its error.)
std::string unplayable_reason(const Movie& movie);

// Tag names for listings ("DefineShape", ...); "Unknown" for codes we do not know.
const char* tag_name(uint16_t code);

}  // namespace swf::format
