#include "swf/sound/id3.h"

#include <cstring>

namespace swf::sound {

namespace {

uint32_t syncsafe(const uint8_t* p) { return uint32_t(p[0] & 0x7f) << 21 | uint32_t(p[1] & 0x7f) << 14 | uint32_t(p[2] & 0x7f) << 7 | (p[3] & 0x7f); }
uint32_t plain32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Text after its encoding byte: 0 Latin-1, 1 UTF-16 with a byte order mark,
// 2 UTF-16 big-endian, 3 UTF-8. Ends at the first terminator.
std::u32string text(std::span<const uint8_t> b) {
    std::u32string out;
    if (b.empty()) return out;
    const uint8_t enc = b[0];
    b = b.subspan(1);
    if (enc == 1 || enc == 2) {
        bool little = false;
        size_t i = 0;
        if (enc == 1 && b.size() >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff))) {
            little = b[0] == 0xff;
            i = 2;
        }
        for (; i + 1 < b.size(); i += 2) {
            char32_t u = little ? char32_t(b[i] | b[i + 1] << 8) : char32_t(b[i] << 8 | b[i + 1]);
            if (u == 0) break;
            if (u >= 0xd800 && u < 0xdc00 && i + 3 < b.size()) {
                char32_t lo = little ? char32_t(b[i + 2] | b[i + 3] << 8) : char32_t(b[i + 2] << 8 | b[i + 3]);
                if (lo >= 0xdc00 && lo < 0xe000) {
                    u = 0x10000 + ((u - 0xd800) << 10) + (lo - 0xdc00);
                    i += 2;
                }
            }
            out.push_back(u);
        }
        return out;
    }
    for (size_t i = 0; i < b.size() && b[i]; ++i) {
        uint8_t c = b[i];
        if (enc != 3 || c < 0x80) {
            out.push_back(c);
            continue;
        }
        int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
        char32_t u = c & (0x3f >> extra);
        for (int k = 0; k < extra && i + 1 < b.size(); ++k) u = u << 6 | (b[++i] & 0x3f);
        out.push_back(u);
    }
    return out;
}

void read_v2(std::span<const uint8_t> f, Id3& tags) {
    if (f.size() < 10 || std::memcmp(f.data(), "ID3", 3) != 0) return;
    const uint8_t major = f[3], flags = f[5];
    size_t end = std::min(f.size(), size_t(10) + syncsafe(&f[6]));
    tags.found = true;
    tags.audio_begin = end + ((flags & 0x10) && end + 10 <= f.size() ? 10 : 0);
    if (major < 3 || major > 4) return;
    size_t at = 10;
    if (flags & 0x40 && at + 4 <= end) at += major == 4 ? syncsafe(&f[at]) : plain32(&f[at]) + 4;
    while (at + 10 <= end && f[at] != 0) {
        std::string id(reinterpret_cast<const char*>(&f[at]), 4);
        size_t size = major == 4 ? syncsafe(&f[at + 4]) : plain32(&f[at + 4]);
        at += 10;
        if (size > end - at) break;
        auto body = f.subspan(at, size);
        if (id[0] == 'T' && id != "TXXX") {
            tags.frames.emplace_back(id, text(body));
        } else if (id == "COMM" && body.size() >= 4) {
            // Encoding, language, a short description, then the text.
            std::vector<uint8_t> rest{body[0]};
            size_t i = 4;
            const bool wide = body[0] == 1 || body[0] == 2;
            while (i < body.size() && !(body[i] == 0 && (!wide || (i + 1 < body.size() && body[i + 1] == 0)))) i += wide ? 2 : 1;
            i += wide ? 2 : 1;
            if (i < body.size()) rest.insert(rest.end(), body.begin() + std::ptrdiff_t(i), body.end());
            tags.frames.emplace_back(id, text(rest));
        }
        at += size;
    }
}

void read_v1(std::span<const uint8_t> f, Id3& tags) {
    if (f.size() < 128 || std::memcmp(&f[f.size() - 128], "TAG", 3) != 0) return;
    const uint8_t* t = &f[f.size() - 128];
    tags.found = true;
    tags.audio_end = f.size() - 128;
    if (!tags.frames.empty()) return;  // version 2 says it all
    auto field = [&](const char* id, size_t at, size_t n) {
        std::vector<uint8_t> b{0};
        b.insert(b.end(), t + at, t + at + n);
        auto s = text(b);
        while (!s.empty() && s.back() == U' ') s.pop_back();
        if (!s.empty()) tags.frames.emplace_back(id, s);
    };
    field("TIT2", 3, 30);
    field("TPE1", 33, 30);
    field("TALB", 63, 30);
    field("TYER", 93, 4);
    field("COMM", 97, 30);
}

}  // namespace

Id3 read_id3(std::span<const uint8_t> file) {
    Id3 tags;
    tags.audio_end = file.size();
    read_v2(file, tags);
    read_v1(file, tags);
    if (tags.audio_begin > tags.audio_end) tags.audio_begin = tags.audio_end;
    return tags;
}

}  // namespace swf::sound
