#include "image_compare.h"

#include <algorithm>
#include <cstdlib>

namespace conformance {

long long outliers(const Image& got, const Image& expected, long long tolerance) {
    long long n = 0;
    size_t size = std::min(got.rgba.size(), expected.rgba.size());
    for (size_t i = 0; i + 3 < size; i += 4) {
        int d = 0;
        for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(got.rgba[i + k]) - int(expected.rgba[i + k])));
        if (d > tolerance) ++n;
    }
    return n;
}

std::string picture_mismatch(const Image& got, const Image& expected, const std::vector<ImageCheck>& checks) {
    if (got.width != expected.width || got.height != expected.height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + " vs " +
               std::to_string(expected.width) + "x" + std::to_string(expected.height);
    for (const ImageCheck& c : checks) {
        long long n = outliers(got, expected, c.tolerance);
        if (n > c.max_outliers)
            return std::to_string(n) + " pixels off by more than " + std::to_string(c.tolerance) + " (allowed " +
                   std::to_string(c.max_outliers) + ")";
    }
    return "";
}

}  // namespace conformance
