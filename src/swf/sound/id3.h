// ID3 tags around an MP3 file's frames: version 2 (2.3, 2.4) in front,
// version 1 at the end. Text frames are kept as read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace swf::sound {

struct Id3 {
    // Frame id ("TIT2", "COMM", ...; for a version 1 tag the version 2 ids)
    // and text, in file order.
    std::vector<std::pair<std::string, std::u32string>> frames;
    size_t audio_begin = 0, audio_end = 0;  // the MP3 frames between the tags
    bool found = false;
};

Id3 read_id3(std::span<const uint8_t> file);

}  // namespace swf::sound
