#include "settings/ini.h"

#include "settings/errors.h"
#include "settings/integer.h"

namespace settings {

namespace {

void Write(IniFile& ini, const std::string& key, const std::string& value) {
    if (!ini.WriteString(kIniSection, key, value)) throw IniWriteError(ini.FileName());
}

}  // namespace

std::string ReadShowFolder(IniFile& ini) {
    return ini.ReadString(kIniSection, kShowFolderKey, "");
}

int ReadStoredVolume(IniFile& ini) {
    return TryStrToInt(ini.ReadString(kIniSection, kVolumeKey, "")).value_or(kNoStoredVolume);
}

void StoreVolume(IniFile& ini, int volume) { Write(ini, kVolumeKey, std::to_string(volume)); }

void MarkIniFile(IniFile& ini) { Write(ini, kMarkerKey, kMarkerValue); }

std::string ShowFilePath(std::string_view showFolder, std::string_view fileName) {
    std::string path(showFolder);
    path += fileName;
    return path;
}

}  // namespace settings
