#include "swf/io/inflate.h"

#include <zlib.h>

#include <algorithm>

namespace swf::io {

InflateResult inflate_zlib(std::span<const uint8_t> in, size_t max_out, std::vector<uint8_t>& out) {
    out.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return InflateResult::Corrupt;
    zs.next_in = const_cast<Bytef*>(in.data());
    InflateResult result = InflateResult::Ok;
    size_t in_left = in.size();
    uint8_t chunk[16384];
    for (;;) {
        if (zs.avail_in == 0 && in_left > 0) {
            uInt n = static_cast<uInt>(std::min<size_t>(in_left, 1u << 30));
            zs.avail_in = n;
            in_left -= n;
        }
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        int rc = ::inflate(&zs, Z_NO_FLUSH);
        size_t got = sizeof chunk - zs.avail_out;
        if (out.size() + got > max_out) {
            size_t room = max_out - out.size();
            out.insert(out.end(), chunk, chunk + room);
            result = InflateResult::TooLarge;
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && in_left == 0) {
            result = InflateResult::Truncated;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            result = InflateResult::Corrupt;
            break;
        }
    }
    inflateEnd(&zs);
    return result;
}

}  // namespace swf::io
