// The DLLs a Windows program (PE32 or PE32+ image) names in its import
// tables, read from the file's bytes: what Windows must find before the
// program's first instruction runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace release {

struct ImportedDlls {
    std::vector<std::string> names;    // as stored, in table order: the ordinary imports, then the delay-loaded
    std::string error;                 // why the image could not be read; empty when it could
};

ImportedDlls ReadImportedDlls(std::span<const uint8_t> image);

// The names in `dlls` that are not in `allowed` (compared without case).
std::vector<std::string> DllsOutside(const std::vector<std::string>& dlls, const std::vector<std::string>& allowed);

}  // namespace release
