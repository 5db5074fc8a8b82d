/*
 * Builds a one-frame movie with seven lines of text, one below the other. Each line has a font
 * that carries a name and style but no glyphs, then a text field that refers to that font, then a
 * placement of the field, in that order.
 */
#include "device_text_movie.h"

#include <string>

namespace mkshow {

namespace w = swfwriter;

w::Bytes deviceTextMovie(int width, int height) {
    struct Line {
        const char* font;
        bool bold, italic;
        const char* text;
    };
    // UTF-8 written as byte escapes. The literal is split after \x9f because the letter e that
    // follows would be read as another hex digit.
    const char* const accents =
        "Gr\xc3\xbc\xc3\x9f" "e, na\xc3\xafve caf\xc3\xa9: \xc3\x86\xc3\x98\xc3\x85 \xc4\xb3 123 \xe2\x80\x93 "
        "\xe2\x80\x9cquotes\xe2\x80\x9d";
    const Line lines[] = {
        {"_sans", false, false, accents},
        {"_sans", true, false, "the quick brown fox jumps over the lazy dog"},
        {"_sans", false, true, accents},
        {"_serif", false, false, "the quick brown fox jumps over the lazy dog"},
        {"_serif", true, true, accents},
        {"_typewriter", false, false, accents},
        {"_typewriter", true, false, "the quick brown fox jumps over the lazy dog"},
    };
    constexpr int kSize = 28, kPitch = 44;  // pixels
    w::Movie m;
    m.frameSize = {0, width * 20, 0, height * 20};
    m.frameRate = 12;
    m.tags.push_back(w::setBackgroundColor({255, 255, 255}));
    uint16_t id = 1, depth = 1;
    int y = 20;
    for (const Line& l : lines) {
        w::FontDef f;
        // Fonts and fields share one id counter: the first line takes 1 and 2, the last 13 and 14.
        f.id = id++;
        f.name = l.font;
        f.bold = l.bold, f.italic = l.italic;
        f.hasLayout = false;
        m.tags.push_back(w::defineFont(f));
        w::EditTextDef e;
        e.id = id++;
        // Leaves 20 pixels on either side, so width must exceed 40. The last line spans 284 to 328
        // pixels down, so a lower stage cuts it off.
        e.bounds = {0, (width - 40) * 20, 0, kPitch * 20};
        e.fontId = f.id;
        e.fontHeight = kSize * 20;
        e.color = w::Color{0, 0, 0, 255};
        e.initialText = l.text;
        e.readOnly = e.noSelect = true;
        m.tags.push_back(w::defineEditText(e));
        w::Place p;
        p.depth = depth++;
        p.character = e.id;
        w::Matrix at;
        at.tx = 20 * 20, at.ty = y * 20;
        p.matrix = at;
        m.tags.push_back(w::placeObject2(p));
        y += kPitch;
    }
    m.tags.push_back(w::showFrame());
    return w::encodeMovie(m);
}

}  // namespace mkshow
