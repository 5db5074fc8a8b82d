// Where a Windows 9x service library is loaded from: the system directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace settings {

// GetSystemDirectoryA's buffer, in characters.
inline constexpr unsigned kSystemDirectoryBufferSize = 260;

// The directory text from GetSystemDirectoryA's buffer and returned count;
// nothing when the directory did not fit the buffer (count >= its size).
std::optional<std::string> SystemDirectoryText(const char* buffer, unsigned returnedCount);

// Directory + "\" (unless it ends with one) + name; an empty directory gives
// the bare name, for the system's usual library search.
std::string SystemLibraryPath(std::string_view systemDirectory, std::string_view libraryName);

// Win32 only: the path of `libraryName` in the system directory, nothing when
// the system directory does not fit its buffer.
std::optional<std::string> SystemLibraryFullPath(std::string_view libraryName);

}  // namespace settings
