// The SWF container: header, optional zlib body, the tag stream of the main
// timeline and of sprites, and the small shared records.
#include "swf/format/parse.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "swf/format/codes.h"
#include "swf/format/records.h"
#include "swf/io/inflate.h"

namespace swf::format {

namespace detail {

Rect read_rect(io::Reader& r) {
    r.align();
    unsigned n = r.ubits(5);
    Rect rc;
    rc.x_min = r.sbits(n);
    rc.x_max = r.sbits(n);
    rc.y_min = r.sbits(n);
    rc.y_max = r.sbits(n);
    r.align();
    return rc;
}

Matrix read_matrix(io::Reader& r) {
    r.align();
    Matrix m;
    if (r.bit()) {
        unsigned n = r.ubits(5);
        m.a = r.fbits(n);
        m.d = r.fbits(n);
    }
    if (r.bit()) {
        unsigned n = r.ubits(5);
        m.b = r.fbits(n);
        m.c = r.fbits(n);
    }
    unsigned n = r.ubits(5);
    m.tx = r.sbits(n);
    m.ty = r.sbits(n);
    r.align();
    return m;
}

ColorTransform read_cxform(io::Reader& r, bool with_alpha) {
    r.align();
    ColorTransform c;
    bool has_add = r.bit();
    bool has_mul = r.bit();
    unsigned n = r.ubits(4);
    int channels = with_alpha ? 4 : 3;
    if (has_mul)
        for (int k = 0; k < channels; ++k) c.mul[k] = r.sbits(n) / 256.0;
    if (has_add)
        for (int k = 0; k < channels; ++k) c.add[k] = r.sbits(n);
    r.align();
    return c;
}

RGBA read_rgb(io::Reader& r) {
    RGBA c;
    c.r = r.u8();
    c.g = r.u8();
    c.b = r.u8();
    return c;
}

RGBA read_rgba(io::Reader& r) {
    RGBA c = read_rgb(r);
    c.a = r.u8();
    return c;
}

std::vector<Filter> read_filters(io::Reader& r) {
    std::vector<Filter> out;
    unsigned count = r.u8();
    for (unsigned i = 0; i < count && r.ok(); ++i) {
        Filter f;
        f.type = r.u8();
        size_t size = 0;
        switch (f.type) {
            case 0: size = 23; break;  // drop shadow
            case 1: size = 9; break;   // blur
            case 2: size = 15; break;  // glow
            case 3: size = 27; break;  // bevel
            case 4:
            case 7: {  // gradient glow / bevel: colours and ratios first
                unsigned n = r.u8();
                f.data.push_back(static_cast<uint8_t>(n));
                size = 5 * n + 19;
                break;
            }
            case 5: {  // convolution
                unsigned mx = r.u8(), my = r.u8();
                f.data.push_back(static_cast<uint8_t>(mx));
                f.data.push_back(static_cast<uint8_t>(my));
                size = 8 + 4 * mx * my + 5;
                break;
            }
            case 6: size = 80; break;  // colour matrix
            default: r.fail(); return out;
        }
        auto b = r.bytes(size);
        f.data.insert(f.data.end(), b.begin(), b.end());
        if (r.ok()) out.push_back(std::move(f));
    }
    return out;
}

}  // namespace detail

using namespace detail;

int Timeline::find_label(const std::string& label) const {
    // Labels match without regard to case, as in Flash.
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string& l = frames[i].label;
        if (l.size() != label.size()) continue;
        bool same = true;
        for (size_t k = 0; k < l.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(l[k])) == std::tolower(static_cast<unsigned char>(label[k]));
        if (same) return static_cast<int>(i);
    }
    return -1;
}

namespace {

bool read_place(io::Reader& r, int version, PlaceObject& p, int swf_version) {
    p.version = static_cast<uint8_t>(version);
    if (version == 1) {
        p.has_character = true;
        p.character_id = r.u16();
        p.depth = r.u16();
        p.has_matrix = true;
        p.matrix = read_matrix(r);
        if (r.ok() && !r.at_end()) {
            p.has_cxform = true;
            p.cxform = read_cxform(r, false);
        }
        return r.ok();
    }
    uint8_t f1 = r.u8();
    uint8_t f2 = version >= 3 ? r.u8() : 0;
    p.has_clip_actions = f1 & 0x80;
    p.has_clip_depth = f1 & 0x40;
    p.has_name = f1 & 0x20;
    p.has_ratio = f1 & 0x10;
    p.has_cxform = f1 & 0x08;
    p.has_matrix = f1 & 0x04;
    p.has_character = f1 & 0x02;
    p.move = f1 & 0x01;
    bool has_background = f2 & 0x40;
    p.has_visible = f2 & 0x20;
    bool has_image = f2 & 0x10;
    bool has_class = f2 & 0x08;
    p.has_cache_as_bitmap = f2 & 0x04;
    p.has_blend_mode = f2 & 0x02;
    p.has_filters = f2 & 0x01;
    p.depth = r.u16();
    if (has_class || (has_image && p.has_character)) p.class_name = r.cstring();
    if (p.has_character) p.character_id = r.u16();
    if (p.has_matrix) p.matrix = read_matrix(r);
    if (p.has_cxform) p.cxform = read_cxform(r, true);
    if (p.has_ratio) p.ratio = r.u16();
    if (p.has_name) p.name = r.cstring();
    if (p.has_clip_depth) p.clip_depth = r.u16();
    if (p.has_filters) p.filters = read_filters(r);
    if (p.has_blend_mode) {
        uint8_t b = r.u8();
        p.blend_mode = b <= 1 || b > 14 ? BlendMode::Normal : static_cast<BlendMode>(b);
    }
    if (p.has_cache_as_bitmap) p.cache_as_bitmap = r.u8() != 0;
    if (p.has_visible) p.visible = r.u8() != 0;
    if (has_background) {
        const RGBA c = read_rgba(r);  // its alpha does not count: the background is opaque
        p.opaque_background = int32_t(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    }
    if (!r.ok()) return false;
    if (p.has_clip_actions) {
        bool wide = swf_version >= 6;
        r.u16();
        if (wide) r.u32(); else r.u16();
        for (int guard = 0; r.ok() && guard < 4096; ++guard) {
            uint32_t events = wide ? r.u32() : r.u16();
            if (events == 0 || !r.ok()) break;
            PlaceObject::ClipAction ca;
            ca.events = events;
            uint32_t size = r.u32();
            io::Reader body = r.sub(size);
            if (!r.ok()) break;
            if (wide && (events & clip_event::KeyPress)) ca.key_code = body.u8();
            auto rest = body.bytes(body.remaining());
            ca.actions.bytes.assign(rest.begin(), rest.end());
            p.clip_actions.push_back(std::move(ca));
        }
        // A cut-short clip action list keeps the records read whole.
        return true;
    }
    return true;
}

// The most bytes of a frame's earlier DoActions a later one keeps for jumps
// back into them (a jump reaches 32 KB back).
constexpr size_t kMaxEarlierActions = 32768 + 64;

class TagParser {
public:
    TagParser(Context& cx) : cx_(cx) {}

    // Reads tags into timeline until End or the end of the data. depth 0 is
    // the main timeline; definitions are honoured only there.
    void run(io::Reader& r, Timeline& timeline, int depth, size_t base_offset) {
        Frame frame;
        bool frame_open = false;
        size_t first_action_pos = 0;  // where the frame's first DoAction's code starts in r
        while (!r.at_end()) {
            size_t tag_start = r.pos();
            uint16_t head = r.u16();
            uint16_t code = head >> 6;
            uint32_t length = head & 0x3f;
            if (length == 0x3f) length = r.u32();
            if (!cx_.charge<TagInfo>() || !cx_.charge<ControlTag>()) {
                cx_.movie.warnings.push_back("movie too large to keep in memory; it ends at offset " +
                                             std::to_string(base_offset + tag_start));
                break;
            }
            TagInfo info;
            info.code = code;
            info.length = length;
            info.offset = static_cast<uint32_t>(base_offset + tag_start);
            info.depth = depth;
            if (!r.ok() || length > r.remaining()) {
                info.note = "damaged: length past the end; the movie ends here";
                cx_.movie.warnings.push_back(std::string(tag_name(code)) + " at " +
                                             std::to_string(info.offset) + ": length past the end");
                cx_.movie.tags.push_back(info);
                break;
            }
            io::Reader body = r.sub(length);
            size_t body_offset = base_offset + r.pos() - length;
            if (code == tag::End) {
                cx_.movie.tags.push_back(info);
                timeline.ended = true;
                break;
            }
            // Listed before a sprite's inner tags.
            size_t info_index = cx_.movie.tags.size();
            cx_.movie.tags.push_back(info);
            bool ok = true;
            bool known = true;
            switch (code) {
                case tag::ShowFrame:
                    ok = cx_.charge<Frame>();
                    if (!ok) break;
                    timeline.frames.push_back(std::move(frame));
                    frame = Frame{};
                    frame_open = false;
                    break;
                case tag::PlaceObject:
                case tag::PlaceObject2:
                case tag::PlaceObject3: {
                    PlaceObject p;
                    ok = read_place(body, code == tag::PlaceObject ? 1 : code == tag::PlaceObject2 ? 2 : 3, p, cx_.movie.header.version);
                    if (cx_.movie.actionscript3) p.clip_actions.clear();
                    if (ok) frame.tags.emplace_back(std::move(p));
                    frame_open = true;
                    break;
                }
                case tag::RemoveObject:
                case tag::RemoveObject2: {
                    RemoveObject rm;
                    rm.version = code == tag::RemoveObject ? 1 : 2;
                    if (code == tag::RemoveObject) rm.character_id = body.u16();
                    rm.depth = body.u16();
                    ok = body.ok();
                    if (ok) frame.tags.emplace_back(rm);
                    frame_open = true;
                    break;
                }
                case tag::DoAction: {
                    if (cx_.movie.actionscript3) {
                        info.note = "not run: an ActionScript 3 movie";
                        break;
                    }
                    const size_t code_pos = r.pos() - length;
                    auto b = body.bytes(body.remaining());
                    frame.tags.emplace_back(FrameScript{static_cast<uint32_t>(frame.actions.size()), false});
                    ActionBlock block;
                    if (frame.actions.empty()) first_action_pos = code_pos;
                    else if (code_pos - first_action_pos <= kMaxEarlierActions) {
                        auto e = r.peek_at(first_action_pos, code_pos - first_action_pos);
                        block.bytes.assign(e.begin(), e.end());
                        block.entry = block.bytes.size();
                    }
                    block.bytes.insert(block.bytes.end(), b.begin(), b.end());
                    frame.actions.push_back(std::move(block));
                    frame_open = true;
                    break;
                }
                case tag::DoInitAction: {
                    if (cx_.movie.actionscript3) {
                        info.note = "not run: an ActionScript 3 movie";
                        break;
                    }
                    Frame::InitAction ia;
                    ia.sprite_id = body.u16();
                    auto b = body.bytes(body.remaining());
                    ia.actions.bytes.assign(b.begin(), b.end());
                    ok = body.ok();
                    if (ok) {
                        frame.tags.emplace_back(FrameScript{static_cast<uint32_t>(frame.init_actions.size()), true});
                        frame.init_actions.push_back(std::move(ia));
                    }
                    frame_open = true;
                    break;
                }
                case tag::StartSound:
                case tag::StartSound2: {
                    StartSound st;
                    if (code == tag::StartSound) st.sound_id = body.u16();
                    else st.class_name = body.cstring();
                    ok = read_sound_style(body, st.style);
                    if (ok) frame.tags.emplace_back(std::move(st));
                    frame_open = true;
                    break;
                }
                case tag::SoundStreamHead:
                case tag::SoundStreamHead2: {
                    StreamHead h;
                    ok = read_stream_head(body, h);
                    if (ok) timeline.stream = h;
                    break;
                }
                case tag::SoundStreamBlock: {
                    auto b = body.bytes(body.remaining());
                    ok = cx_.charge<uint8_t>(b.size());
                    if (ok) frame.stream_block.assign(b.begin(), b.end());
                    frame_open = true;
                    break;
                }
                case tag::ImportAssets:
                case tag::ImportAssets2: {
                    if (depth != 0) {
                        known = false;
                        info.note = "ignored inside a sprite";
                        break;
                    }
                    Import im;
                    im.url = body.cstring();
                    if (code == tag::ImportAssets2) body.skip(2);  // reserved
                    unsigned n = body.u16();
                    for (unsigned i = 0; i < n && body.ok(); ++i) {
                        uint16_t id = body.u16();
                        std::string name = body.cstring();
                        if (body.ok()) im.assets.emplace_back(id, std::move(name));
                    }
                    ok = body.ok();
                    if (!ok) break;
                    im.frame = static_cast<int>(timeline.frames.size());
                    frame.tags.emplace_back(ImportPoint{static_cast<uint32_t>(cx_.movie.imports.size())});
                    cx_.movie.imports.push_back(std::move(im));
                    frame_open = true;
                    break;
                }
                case tag::FrameLabel:
                    frame.label = body.cstring();
                    ok = body.ok() || !frame.label.empty();
                    break;
                default:
                    if (depth == 0) {
                        ok = definition(code, body, body_offset, known);
                    } else {
                        known = false;
                        info.note = "ignored inside a sprite";
                    }
                    break;
            }
            if (!ok) {
                info.note = "damaged: skipped";
                cx_.movie.warnings.push_back(std::string(tag_name(code)) + " at " +
                                             std::to_string(info.offset) + ": damaged, skipped");
            } else if (!known && info.note.empty()) {
                info.note = "skipped";
            }
            cx_.movie.tags[info_index].note = info.note;
        }
        if (frame_open || !frame.tags.empty() || !frame.actions.empty() || !frame.label.empty()) {
            timeline.frames.push_back(std::move(frame));
            timeline.last_unterminated = true;
        }
    }

private:
    bool definition(uint16_t code, io::Reader& body, size_t body_offset, bool& known) {
        switch (code) {
            case tag::DefineShape: return read_shape_tag(cx_, body, 1);
            case tag::DefineShape2: return read_shape_tag(cx_, body, 2);
            case tag::DefineShape3: return read_shape_tag(cx_, body, 3);
            case tag::DefineShape4: return read_shape_tag(cx_, body, 4);
            case tag::DefineMorphShape: return read_morph_tag(cx_, body, 1);
            case tag::DefineMorphShape2: return read_morph_tag(cx_, body, 2);
            case tag::DefineBits:
            case tag::DefineBitsJPEG2:
            case tag::DefineBitsJPEG3:
            case tag::DefineBitsJPEG4:
            case tag::DefineBitsLossless:
            case tag::DefineBitsLossless2: return read_bitmap_tag(cx_, body, code);
            case tag::JPEGTables: {
                auto b = body.bytes(body.remaining());
                if (cx_.jpeg_tables.empty()) cx_.jpeg_tables.assign(b.begin(), b.end());
                return true;
            }
            case tag::DefineFont:
            case tag::DefineFont2:
            case tag::DefineFont3: return read_font_tag(cx_, body, code);
            case tag::DefineFontInfo:
            case tag::DefineFontInfo2: return read_font_info_tag(cx_, body, code);
            case tag::DefineText: return read_text_tag(cx_, body, 1);
            case tag::DefineText2: return read_text_tag(cx_, body, 2);
            case tag::CSMTextSettings: return read_text_settings_tag(cx_, body);
            case tag::DefineEditText: return read_edit_text_tag(cx_, body);
            case tag::DefineButton: return read_button_tag(cx_, body, 1);
            case tag::DefineButton2: return read_button_tag(cx_, body, 2);
            case tag::DefineButtonCxform: return read_button_cxform_tag(cx_, body);
            case tag::SetBackgroundColor: {
                RGBA c = read_rgb(body);
                if (!body.ok()) return false;
                if (!cx_.movie.background) cx_.movie.background = c;
                return true;
            }
            case tag::ScriptLimits: {  // recursion depth, then the timeout (ours is fixed)
                uint16_t depth = body.u16();
                if (!body.ok()) return false;
                cx_.movie.max_recursion = depth;
                return true;
            }
            case tag::DefineScalingGrid: {
                const uint16_t id = body.u16();
                const Rect grid = read_rect(body);
                if (!body.ok()) return false;
                cx_.movie.scaling_grids[id] = grid;
                return true;
            }
            case tag::DefineSprite: return sprite(body, body_offset);
            case tag::DefineSound: return read_sound_tag(cx_, body);
            case tag::DefineButtonSound: return read_button_sound_tag(cx_, body);
            case tag::ExportAssets: {
                unsigned n = body.u16();
                for (unsigned i = 0; i < n && body.ok(); ++i) {
                    uint16_t id = body.u16();
                    std::string name = body.cstring();
                    if (!body.ok()) break;
                    cx_.movie.exports.insert_or_assign(name, id);
                    cx_.movie.export_frames.emplace(name, static_cast<int>(cx_.movie.timeline.frames.size()));
                }
                return body.ok();
            }
            case tag::DoABCDefine:
            case tag::DoABC:
                ++cx_.movie.abc_tags;
                known = false;
                return true;
            default: known = false; return true;
        }
    }

    bool sprite(io::Reader& body, size_t body_offset) {
        auto s = std::make_shared<Sprite>();
        s->id = body.u16();
        s->frame_count = body.u16();
        if (!body.ok()) return false;
        size_t inner = body.pos();
        io::Reader rest = body.sub(body.remaining());
        run(rest, s->timeline, 1, body_offset + inner);
        define(cx_, std::move(s));
        return true;
    }

    Context& cx_;
};

}  // namespace

namespace {

const char* const kNotAMovie = "This file is not a Flash movie.";

// Whether the tags that r stands before begin with a FileAttributes tag whose
// ActionScript3 flag is set. Flash reads the flag there only, as the file's
// own header: the tag is the first one or not there at all.
bool declares_actionscript3(const io::Reader& tags) {
    io::Reader r = tags;
    uint16_t head = r.u16();
    uint32_t length = head & 0x3f;
    if (length == 0x3f) length = r.u32();
    if (!r.ok() || head >> 6 != tag::FileAttributes || length < 1) return false;
    return r.u8() & 0x08;
}

}  // namespace

std::string unplayable_reason(const Movie& movie) {
    if (movie.actionscript3 && movie.abc_tags > 0)
        return "This movie needs ActionScript 3, which this player does not run yet.";
    return "";
}

std::unique_ptr<Movie> parse_movie(std::span<const uint8_t> file, std::string& error, const ParseLimits& limits) {
    if (file.size() < 8) {
        error = kNotAMovie;
        return nullptr;
    }
    auto movie = std::make_unique<Movie>();
    Header& h = movie->header;
    std::memcpy(h.signature, file.data(), 3);
    h.version = file[3];
    h.file_length = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uint32_t>(file[7]) << 24);
    h.stored_length = static_cast<uint32_t>(std::min<size_t>(file.size(), UINT32_MAX));
    std::string sig(reinterpret_cast<const char*>(file.data()), 3);
    std::vector<uint8_t> inflated;
    std::span<const uint8_t> body;
    if (sig == "FWS") {
        body = file.subspan(8);
        if (h.file_length >= 8 && h.file_length - 8 < body.size()) {
            body = body.first(h.file_length - 8);
            h.longer_than_stated = true;
        }
    } else if (sig == "CWS") {
        size_t want = h.file_length >= 8 ? h.file_length - 8 : 0;
        size_t cap = std::min(want, limits.max_uncompressed);
        auto res = io::inflate_zlib(file.subspan(8), cap, inflated);
        if (res == io::InflateResult::TooLarge && want > limits.max_uncompressed) {
            error = "This movie is too large to play (over " + std::to_string(limits.max_uncompressed >> 20) +
                    " MiB unpacked).";
            return nullptr;
        }
        if (inflated.empty()) {
            error = "This movie is damaged: its compressed data cannot be read.";
            return nullptr;
        }
        h.longer_than_stated = res == io::InflateResult::TooLarge;
        if (res == io::InflateResult::Truncated || res == io::InflateResult::Corrupt)
            movie->warnings.push_back("compressed data ends early; the movie is cut short");
        body = inflated;
    } else if (sig == "ZWS") {
        error = "This movie is LZMA-compressed (a newer format), which this player does not read yet.";
        return nullptr;
    } else {
        error = kNotAMovie;
        return nullptr;
    }
    io::Reader r(body);
    h.frame_size = read_rect(r);
    h.frame_rate = r.u16() / 256.0;
    h.frame_count = r.u16();
    if (!r.ok()) {
        error = "This movie is damaged: its header is cut short.";
        return nullptr;
    }
    movie->actionscript3 = declares_actionscript3(r);
    Context cx(*movie, limits);
    TagParser tp(cx);
    io::Reader tags = r.sub(r.remaining());
    tp.run(tags, movie->timeline, 0, 8 + r.pos() - tags.size());
    if (movie->timeline.frames.empty()) movie->timeline.frames.emplace_back();
    return movie;
}

const char* tag_name(uint16_t code) { return code_name(kTagNames, code); }

}  // namespace swf::format
