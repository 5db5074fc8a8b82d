/*
 * Passes the saver's shell, ini and movie requests straight on to the system, the settings code or
 * the movie control's properties.
 */
#include "ports/saver_ports.h"

#include "settings/win32.h"

#include <shellapi.h>

namespace ports {

void SystemShell::Open(const std::string& address) {
    ShellExecuteA(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

std::string IniFilesPort::ModulePath() { return settings::RunningProgramPath(); }

std::unique_ptr<settings::IniFile> IniFilesPort::Open(const std::string& fileName) {
    return settings::OpenIniFile(fileName);
}

void MoviePort::SetBackgroundColor(std::uint32_t rrggbb) {
    // The mask clears the top byte, so the signed value is never negative: 0xFF112233 goes out as
    // 0x00112233.
    movie_.PutProperty(flash::kDispBackgroundColor, int32_t(rrggbb & 0xFFFFFF));
}

void MoviePort::SetQuality2(const std::string& quality) {
    movie_.PutProperty(flash::kDispQuality2, quality);
}

void MoviePort::SetMovie(const std::string& path) { movie_.PutProperty(flash::kDispMovie, path); }

// Writes the property for both states, whereas Play() calls the control's own method.
void MoviePort::SetPlaying(bool playing) { movie_.PutProperty(flash::kDispPlaying, playing); }

}  // namespace ports
