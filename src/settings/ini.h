// The ini file (section "Data") and the show folder's file names.
//
// The ini file is opened by its bare name (IniFileName), which the system's
// private-profile functions resolve to the Windows directory. Each user opens
// an IniFile, does its reads and writes and releases it; nothing is cached.
#pragma once

#include <string>
#include <string_view>

namespace settings {

class IniFile {
public:
    virtual ~IniFile() = default;
    // The file name the object was opened with, as given.
    virtual const std::string& FileName() const = 0;
    // A missing file, section or key gives `fallback`.
    virtual std::string ReadString(const std::string& section, const std::string& key,
                                   const std::string& fallback) = 0;
    // False when the system refused the write.
    virtual bool WriteString(const std::string& section, const std::string& key,
                             const std::string& value) = 0;
};

inline constexpr const char* kIniSection = "Data";
inline constexpr const char* kShowFolderKey = "Path";
inline constexpr const char* kVolumeKey = "Volume";
inline constexpr const char* kMarkerKey = "Path2";
inline constexpr const char* kMarkerValue = "THIS FILE";
inline constexpr int kNoStoredVolume = -1;

// "Path": the show folder, empty when missing.
std::string ReadShowFolder(IniFile& ini);
// "Volume": an integer; -1 when missing, empty or not an integer.
int ReadStoredVolume(IniFile& ini);
// Writes "Volume" in decimal; throws IniWriteError when refused.
void StoreVolume(IniFile& ini, int volume);
// Writes "Path2" = "THIS FILE"; throws IniWriteError when refused.
void MarkIniFile(IniFile& ini);

// The show folder's files.
inline constexpr const char* kMovieFile = "Movie.swf";
inline constexpr const char* kShowSettingsFile = "Data.dat";
inline constexpr const char* kPreviewPictureFile = "Preview.bmp";
inline constexpr const char* kPreviewIconFile = "Icon.ico";
inline constexpr const char* kNotesFile = "Settings.txt";

// The folder is a plain prefix: no separator is inserted, so "C:\Shows\Sea"
// gives "C:\Shows\SeaMovie.swf", and an empty folder gives the bare name.
std::string ShowFilePath(std::string_view showFolder, std::string_view fileName);

}  // namespace settings
