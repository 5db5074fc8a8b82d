// PlaceObject 1/2/3 and DefineButton 1/2.
#include "swfwriter.h"

#include <stdexcept>

namespace swfwriter {

Tag placeObject(uint16_t character, uint16_t depth, const Matrix& m, std::optional<CXForm> cx) {
    BitWriter w;
    w.u16(character);
    w.u16(depth);
    writeMatrix(w, m);
    if (cx) writeCXForm(w, *cx);
    return Tag{tag::PlaceObject, w.take()};
}

static void writeEventFlags(BitWriter& w, uint32_t flags, uint8_t swfVersion) {
    if (swfVersion >= 6) {
        w.u32(flags);
    } else {
        if (flags > 0xFFFF) throw std::invalid_argument("event needs SWF 6");
        w.u16(static_cast<uint16_t>(flags));
    }
}

static void writeClipActions(BitWriter& w, const std::vector<ClipAction>& actions, uint8_t swfVersion) {
    uint32_t all = 0;
    for (const ClipAction& a : actions) all |= a.events;
    w.u16(0);
    writeEventFlags(w, all, swfVersion);
    for (const ClipAction& a : actions) {
        writeEventFlags(w, a.events, swfVersion);
        Bytes code = a.actions.withEnd();
        bool key = (a.events & clipevent::KeyPress) != 0;
        w.u32(static_cast<uint32_t>(code.size() + (key ? 1 : 0)));
        if (key) w.u8(a.keyCode);
        w.bytes(code);
    }
    writeEventFlags(w, 0, swfVersion);
}

static uint8_t placeFlags(const Place& p) {
    return static_cast<uint8_t>((p.clipActions.empty() ? 0 : 0x80) | (p.clipDepth ? 0x40 : 0) |
                                (p.name ? 0x20 : 0) | (p.ratio ? 0x10 : 0) | (p.cxform ? 0x08 : 0) |
                                (p.matrix ? 0x04 : 0) | (p.character ? 0x02 : 0) | (p.move ? 0x01 : 0));
}

// The fields PlaceObject2 and 3 share after the depth (and class name).
static void writePlaceBody(BitWriter& w, const Place& p) {
    if (p.character) w.u16(*p.character);
    if (p.matrix) writeMatrix(w, *p.matrix);
    if (p.cxform) writeCXFormWithAlpha(w, *p.cxform);
    if (p.ratio) w.u16(*p.ratio);
    if (p.name) w.string(*p.name);
    if (p.clipDepth) w.u16(*p.clipDepth);
}

Tag placeObject2(const Place& p, uint8_t swfVersion) {
    BitWriter w;
    w.u8(placeFlags(p));
    w.u16(p.depth);
    writePlaceBody(w, p);
    if (!p.clipActions.empty()) writeClipActions(w, p.clipActions, swfVersion);
    return Tag{tag::PlaceObject2, w.take()};
}

Tag placeObject3(const Place& p, uint8_t swfVersion) {
    BitWriter w;
    w.u8(placeFlags(p));
    w.u8(static_cast<uint8_t>((p.className ? 0x08 : 0) | (p.cacheAsBitmap ? 0x04 : 0) | (p.blendMode ? 0x02 : 0) |
                              (p.filters ? 0x01 : 0)));
    w.u16(p.depth);
    if (p.className) w.string(*p.className);
    writePlaceBody(w, p);
    if (p.filters) w.bytes(*p.filters);
    if (p.blendMode) w.u8(*p.blendMode);
    if (p.cacheAsBitmap) w.u8(*p.cacheAsBitmap);
    if (!p.clipActions.empty()) writeClipActions(w, p.clipActions, swfVersion);
    return Tag{tag::PlaceObject3, w.take()};
}

static void writeButtonRecords(BitWriter& w, const std::vector<ButtonRecord>& records, int version) {
    for (const ButtonRecord& r : records) {
        if (r.states == 0 || r.states > 0x0F) throw std::invalid_argument("button record needs states");
        bool hasBlend = version == 2 && r.blendMode.has_value();
        w.u8(static_cast<uint8_t>((hasBlend ? 0x20 : 0) | r.states));
        w.u16(r.character);
        w.u16(r.depth);
        writeMatrix(w, r.matrix);
        if (version == 2) {
            writeCXFormWithAlpha(w, r.cxform);
            if (hasBlend) w.u8(*r.blendMode);
        }
    }
    w.u8(0);
}

Tag defineButton(uint16_t id, const std::vector<ButtonRecord>& records, const Actions& actions) {
    BitWriter w;
    w.u16(id);
    writeButtonRecords(w, records, 1);
    w.bytes(actions.withEnd());
    return Tag{tag::DefineButton, w.take()};
}

Tag defineButton2(uint16_t id, const std::vector<ButtonRecord>& records,
                  const std::vector<ButtonCondAction>& actions, bool trackAsMenu) {
    BitWriter chars;
    writeButtonRecords(chars, records, 2);
    Bytes charBytes = chars.take();
    BitWriter w;
    w.u16(id);
    w.u8(trackAsMenu ? 1 : 0);
    // ActionOffset counts from its own first byte to the first condition.
    size_t actionOffset = actions.empty() ? 0 : 2 + charBytes.size();
    if (actionOffset > 0xFFFF) throw std::invalid_argument("button records too long");
    w.u16(static_cast<uint16_t>(actionOffset));
    w.bytes(charBytes);
    for (size_t i = 0; i < actions.size(); ++i) {
        Bytes code = actions[i].actions.withEnd();
        size_t size = 4 + code.size();
        if (size > 0xFFFF) throw std::invalid_argument("button actions too long");
        w.u16(i + 1 == actions.size() ? 0 : static_cast<uint16_t>(size));
        w.u16(actions[i].conditions);
        w.bytes(code);
    }
    return Tag{tag::DefineButton2, w.take()};
}

}  // namespace swfwriter
