/*
 * Turns the buffer and count of a system-directory query into text, and joins that text to a
 * library name.
 */
#include "settings/system_library.h"

namespace settings {

std::optional<std::string> SystemDirectoryText(const char* buffer, unsigned returnedCount) {
    // A count this large is the size needed, not a text length.
    if (returnedCount >= kSystemDirectoryBufferSize) return std::nullopt;
    return std::string(buffer, returnedCount);
}

std::string SystemLibraryPath(std::string_view systemDirectory, std::string_view libraryName) {
    std::string path(systemDirectory);
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += libraryName;
    return path;
}

}  // namespace settings
