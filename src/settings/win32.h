// The settings code's Win32 side: the running program's path, the ini file
// over the private-profile functions and the show folder's files. Shell
// code only (the definitions are in *_win32.cpp).
#pragma once

#include "settings/ini.h"
#include "settings/show_settings.h"

#include <memory>
#include <string>

namespace settings {

// GetModuleFileNameA of the running program.
std::string RunningProgramPath();

// savGlobal::DeriveIniFileName for the running program.
const std::string& DeriveIniFileName();

// The ini file by the name given; a bare name lives in the Windows directory.
std::unique_ptr<IniFile> OpenIniFile(const std::string& fileName);

// The files as the system has them: existence by GetFileAttributesA (a
// folder is no file), reading through CreateFileA with shared read access.
ShowFolderFiles& SystemFiles();

}  // namespace settings
