// Judging a drawn stage against a reference picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corpus_test.h"

namespace conformance {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight (not premultiplied) RGBA rows
};

// Pixels with a channel (alpha included) more than tolerance away.
long long outliers(const Image& got, const Image& expected, long long tolerance);

// "" when got matches expected under every check, else why not (size first).
std::string picture_mismatch(const Image& got, const Image& expected, const std::vector<ImageCheck>& checks);

}  // namespace conformance
