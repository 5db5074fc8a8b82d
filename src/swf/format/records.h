// Readers for the small records shared by many tags (internal to format/).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "swf/format/codes.h"
#include "swf/format/movie.h"
#include "swf/format/parse.h"
#include "swf/io/reader.h"

namespace swf::format::detail {

Rect read_rect(io::Reader& r);
Matrix read_matrix(io::Reader& r);
ColorTransform read_cxform(io::Reader& r, bool with_alpha);
RGBA read_rgb(io::Reader& r);
RGBA read_rgba(io::Reader& r);
std::vector<Filter> read_filters(io::Reader& r);

// State shared by the tag readers while one movie is parsed.
struct Context {
    Context(Movie& m, const ParseLimits& l) : movie(m), limits(l) {}
    Movie& movie;
    ParseLimits limits;
    int64_t bitmap_pixels = 0;
    std::vector<uint8_t> jpeg_tables;
    std::map<uint16_t, std::shared_ptr<Font>> fonts;  // still mutable: DefineFontInfo may follow
    std::map<uint16_t, std::shared_ptr<Button>> buttons;  // DefineButtonCxform may follow

    size_t structure_bytes = 0;
    // Counts n items of type T against the structure budget; false once over.
    template <class T>
    bool charge(size_t n = 1) {
        structure_bytes += n * sizeof(T);
        return structure_bytes <= limits.max_structure_bytes;
    }
    bool over_budget() const { return structure_bytes > limits.max_structure_bytes; }

    std::shared_ptr<const Bitmap> bitmap(uint16_t id) const { return movie.get<Bitmap>(id); }
    std::shared_ptr<const Font> font(uint16_t id) const {
        auto it = fonts.find(id);
        return it == fonts.end() ? nullptr : it->second;
    }
};

// Each returns false when the tag is damaged (nothing is added then).
bool read_shape_tag(Context& cx, io::Reader& r, int version);
bool read_morph_tag(Context& cx, io::Reader& r, int version);
// SHAPE without styles (glyphs); adds a table with one solid fill.
bool read_glyph_shape(Context& cx, io::Reader& r, Shape& out);
bool read_bitmap_tag(Context& cx, io::Reader& r, uint16_t code);
bool read_font_tag(Context& cx, io::Reader& r, uint16_t code);
bool read_font_info_tag(Context& cx, io::Reader& r, uint16_t code);
bool read_text_tag(Context& cx, io::Reader& r, int version);
bool read_text_settings_tag(Context& cx, io::Reader& r);
bool read_edit_text_tag(Context& cx, io::Reader& r);
bool read_button_tag(Context& cx, io::Reader& r, int version);
bool read_button_cxform_tag(Context& cx, io::Reader& r);
bool read_sound_tag(Context& cx, io::Reader& r);
bool read_sound_style(io::Reader& r, SoundStyle& s);
bool read_stream_head(io::Reader& r, StreamHead& h);
bool read_button_sound_tag(Context& cx, io::Reader& r);

// Adds a character unless the id is taken (the first definition wins, as in Flash).
template <class T>
void define(Context& cx, std::shared_ptr<T> c) {
    uint16_t id = c->id;
    if (cx.movie.dictionary.emplace(id, Character(std::shared_ptr<const T>(std::move(c)))).second)
        cx.movie.defined_frames.emplace(id, static_cast<int>(cx.movie.timeline.frames.size()));
}

}  // namespace swf::format::detail
