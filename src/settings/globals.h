// savGlobal: the values the show, the settings dialog and the preview share.
#pragma once

#include <string>
#include <string_view>

namespace savGlobal {

// The program file's name without directory and without its last four
// characters, and that name followed by ".ini". Rewritten before each use of
// the ini file.
extern std::string ProgramBaseName;
extern std::string IniFileName;

// The master volume as the mixer read it when a form was created: 0 without a
// mixer device, -1 when the line has no usable volume control.
extern int StartVolume;

struct ProgramNames {
    std::string BaseName;
    std::string IniFileName;
};

// The names for a program file path, touching no global (the preview keeps
// its own copy).
ProgramNames DeriveProgramNames(std::string_view modulePath);

// Sets ProgramBaseName and IniFileName from the program file path and returns
// IniFileName.
const std::string& DeriveIniFileName(std::string_view modulePath);

}  // namespace savGlobal
