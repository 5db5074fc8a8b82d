// Reading the files a movie asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace swf::io {

// The whole of a regular file of at most max_bytes. Anything else (a
// folder, a device, a pipe, a socket) is refused without waiting on it:
// false, and out is left empty.
bool read_regular_file(const std::string& path, size_t max_bytes, std::vector<uint8_t>& out);

}  // namespace swf::io
