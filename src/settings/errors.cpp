#include "settings/errors.h"

namespace settings {

ConvertError::ConvertError(const std::string& text)
    : std::runtime_error("'" + text + "' is not a valid integer value") {}

IniWriteError::IniWriteError(const std::string& iniFileName)
    : std::runtime_error("Unable to write to " + iniFileName) {}

FileError::FileError(unsigned systemError)
    : std::runtime_error(FileErrorText(systemError)), systemError_(systemError) {}

std::string FileErrorText(unsigned systemError) {
    switch (systemError) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    default: return "I/O error " + std::to_string(systemError);
    }
}

}  // namespace settings
