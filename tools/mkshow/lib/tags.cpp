// Tag headers, the file header and the tags without structure of their own.
#include "swfwriter.h"

#include <stdexcept>

#include <zlib.h>

namespace swfwriter {

Bytes encodeTag(const Tag& t) {
    if (t.code > 0x3FF) throw std::invalid_argument("tag code out of range");
    BitWriter w;
    size_t length = t.body.size();
    if (length > 0xFFFFFFFFu) throw std::invalid_argument("tag body too long");
    if (length < 0x3F && !t.longHeader) {
        w.u16(static_cast<uint16_t>(t.code << 6 | length));
    } else {
        w.u16(static_cast<uint16_t>(t.code << 6 | 0x3F));
        w.u32(static_cast<uint32_t>(length));
    }
    w.bytes(t.body);
    return w.take();
}

Bytes encodeTags(const std::vector<Tag>& tags) {
    Bytes out;
    for (const Tag& t : tags) {
        Bytes b = encodeTag(t);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

int countFrames(const std::vector<Tag>& tags) {
    int n = 0;
    for (const Tag& t : tags) n += t.code == tag::ShowFrame;
    return n;
}

Bytes zlibCompress(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    out.resize(size);
    return out;
}

Bytes encodeFile(const Bytes& body, uint8_t version, bool compressed) {
    if (body.size() > 0xFFFFFFFFu - 8) throw std::invalid_argument("movie too long");
    BitWriter w;
    w.u8(compressed ? 'C' : 'F');
    w.u8('W');
    w.u8('S');
    w.u8(version);
    w.u32(static_cast<uint32_t>(body.size() + 8));
    w.bytes(compressed ? zlibCompress(body) : body);
    return w.take();
}

static std::vector<Tag> withEnd(const std::vector<Tag>& tags) {
    std::vector<Tag> out = tags;
    if (out.empty() || out.back().code != tag::End) out.push_back(end());
    return out;
}

Bytes encodeMovie(const Movie& m) {
    BitWriter w;
    writeRect(w, m.frameSize);
    w.fixed8(m.frameRate);
    int frames = m.frameCount ? *m.frameCount : countFrames(m.tags);
    if (frames > 0xFFFF) throw std::invalid_argument("too many frames");
    w.u16(static_cast<uint16_t>(frames));
    w.bytes(encodeTags(withEnd(m.tags)));
    return encodeFile(w.take(), m.version, m.compressed);
}

Tag rawTag(uint16_t code, Bytes body, bool longHeader) { return Tag{code, std::move(body), longHeader}; }

Tag end() { return Tag{tag::End, {}}; }
Tag showFrame() { return Tag{tag::ShowFrame, {}}; }
Tag protect() { return Tag{tag::Protect, {}}; }

Tag setBackgroundColor(Color c) {
    BitWriter w;
    writeRGB(w, c);
    return Tag{tag::SetBackgroundColor, w.take()};
}

Tag frameLabel(std::string_view name, bool namedAnchor) {
    BitWriter w;
    w.string(name);
    if (namedAnchor) w.u8(1);
    return Tag{tag::FrameLabel, w.take()};
}

Tag removeObject(uint16_t character, uint16_t depth) {
    BitWriter w;
    w.u16(character);
    w.u16(depth);
    return Tag{tag::RemoveObject, w.take()};
}

Tag removeObject2(uint16_t depth) {
    BitWriter w;
    w.u16(depth);
    return Tag{tag::RemoveObject2, w.take()};
}

Tag fileAttributes(uint32_t flags) {
    BitWriter w;
    w.u32(flags);
    return Tag{tag::FileAttributes, w.take()};
}

Tag exportAssets(const std::vector<std::pair<uint16_t, std::string>>& assets) {
    if (assets.size() > 0xFFFF) throw std::invalid_argument("too many assets");
    BitWriter w;
    w.u16(static_cast<uint16_t>(assets.size()));
    for (const auto& [id, name] : assets) {
        w.u16(id);
        w.string(name);
    }
    return Tag{tag::ExportAssets, w.take()};
}

Tag importAssets(std::string_view url, const std::vector<std::pair<uint16_t, std::string>>& assets, bool version2) {
    if (assets.size() > 0xFFFF) throw std::invalid_argument("too many assets");
    BitWriter w;
    w.string(url);
    if (version2) {
        w.u8(1);  // reserved, as Flash writes it
        w.u8(0);
    }
    w.u16(static_cast<uint16_t>(assets.size()));
    for (const auto& [id, name] : assets) {
        w.u16(id);
        w.string(name);
    }
    return Tag{version2 ? tag::ImportAssets2 : tag::ImportAssets, w.take()};
}

Tag defineSprite(const Sprite& s) {
    BitWriter w;
    w.u16(s.id);
    int frames = s.frameCount ? *s.frameCount : countFrames(s.tags);
    if (frames > 0xFFFF) throw std::invalid_argument("too many frames");
    w.u16(static_cast<uint16_t>(frames));
    w.bytes(encodeTags(withEnd(s.tags)));
    return Tag{tag::DefineSprite, w.take()};
}

}  // namespace swfwriter
