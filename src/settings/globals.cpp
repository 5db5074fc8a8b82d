#include "settings/globals.h"

namespace savGlobal {

std::string ProgramBaseName;
std::string IniFileName;
int StartVolume = 0;

ProgramNames DeriveProgramNames(std::string_view modulePath) {
    std::string_view name = modulePath;
    std::size_t cut = name.find_last_of("\\:");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    // The last four characters go whatever they are: ".scr" or ".exe" with
    // its dot in the usual case.
    name.remove_suffix(name.size() < 4 ? name.size() : 4);
    std::string base(name);
    return {base, base + ".ini"};
}

const std::string& DeriveIniFileName(std::string_view modulePath) {
    ProgramNames names = DeriveProgramNames(modulePath);
    ProgramBaseName = std::move(names.BaseName);
    IniFileName = std::move(names.IniFileName);
    return IniFileName;
}

}  // namespace savGlobal
