/*
 * Asks Windows for the system directory and builds a library's path from it with the two string
 * helpers.
 */
#include "settings/system_library.h"

#include <windows.h>

namespace settings {

std::optional<std::string> SystemLibraryFullPath(std::string_view libraryName) {
    char buffer[kSystemDirectoryBufferSize];
    UINT count = GetSystemDirectoryA(buffer, kSystemDirectoryBufferSize);
    // A failed call returns 0, which gives an empty directory and thus the bare name.
    auto directory = SystemDirectoryText(buffer, count);
    if (!directory) return std::nullopt;
    return SystemLibraryPath(*directory, libraryName);
}

}  // namespace settings
