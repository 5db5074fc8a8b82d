// The show settings file "Data.dat": 24 lines of text read once, line by
// line, by the show window and by the settings dialog.
//
// One reader serves both. It knows the layout of the 24 lines and hands each
// value, converted, to a sink as soon as the value's lines are read; each user
// says which settings it takes (ShowSettingsUse). A setting a user does not
// take is still read, so later lines keep their numbers, but never converted,
// so it never stops the reading. The reading stops at the first failure (a
// line that does not convert, a read error, or an exception from the sink),
// which propagates to the caller: the show swallows it, the dialog shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// Bytes of an open file.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes into `buffer`; 0 at the end. Throws on a read error.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// Bytes held in memory.
class MemoryByteSource : public ByteSource {
public:
    explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t Read(char* buffer, std::size_t size) override;

private:
    std::string_view bytes_;
};

// Lines of single-byte text. A line ends at a carriage return, which takes
// one line feed directly after it along; a lone line feed is an ordinary
// character. A Ctrl-Z byte ends the data like the end of the file. Past the
// end every line reads as empty text.
class LineReader {
public:
    explicit LineReader(ByteSource& source);
    std::string ReadLine();

private:
    // The next byte, or -1 at the end of the data (end of file or Ctrl-Z).
    int Peek();
    void Skip() { ++pos_; }

    ByteSource& source_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
    bool ended_ = false;
};

// Line 9: "TRUE" in any letter case (ASCII letters only).
bool IsFlagTrueAnyCase(std::string_view text);
// Lines 21, 22: exactly "True".
bool IsFlagTrueExact(std::string_view text);

// Three colour components, of which the low 8 bits count.
// The movie control's BackgroundColor: 0x00RRGGBB.
uint32_t PackMovieColor(int32_t red, int32_t green, int32_t blue);
// A Windows colour value: 0x00BBGGRR.
uint32_t PackWindowColor(int32_t red, int32_t green, int32_t blue);

// Line 23 to the movie control's Quality2: "0".."4" to "Low", "AutoLow",
// "AutoHigh", "High", "Best"; any other text to "AutoHigh".
std::string QualityName(std::string_view line);

// The settings of the file, in line order.
enum class ShowSetting {
    BannerText,        // line 3
    WebAddress,        // line 4
    WebCaption,        // line 5
    EmailAddress,      // line 6
    EmailCaption,      // line 7
    BackgroundColor,   // lines 9-13
    CheckedInteger,    // line 14: converted, the value unused
    BannerColor,       // lines 15-17
    BannerTextColor,   // lines 18-20
    CursorVisible,     // line 21
    PreviewShowMovie,  // line 22
    MovieQuality,      // line 23
    SoundMode,         // line 24
};

// The settings one user takes from the file.
class ShowSettingsUse {
public:
    constexpr ShowSettingsUse(std::initializer_list<ShowSetting> settings) {
        for (ShowSetting s : settings) bits_ |= Bit(s);
    }
    constexpr bool Takes(ShowSetting s) const { return (bits_ & Bit(s)) != 0; }

private:
    static constexpr unsigned Bit(ShowSetting s) { return 1u << static_cast<unsigned>(s); }
    unsigned bits_ = 0;
};

// The show window's settings and the settings dialog's.
inline constexpr ShowSettingsUse kShowWindowSettings{
    ShowSetting::BannerText,     ShowSetting::WebAddress,      ShowSetting::BackgroundColor,
    ShowSetting::CheckedInteger, ShowSetting::BannerColor,     ShowSetting::BannerTextColor,
    ShowSetting::CursorVisible,  ShowSetting::MovieQuality,    ShowSetting::SoundMode};
inline constexpr ShowSettingsUse kSettingsDialogSettings{
    ShowSetting::WebAddress,      ShowSetting::WebCaption,       ShowSetting::EmailAddress,
    ShowSetting::EmailCaption,    ShowSetting::BackgroundColor,  ShowSetting::PreviewShowMovie,
    ShowSetting::SoundMode};

// Receives the settings a user takes, each as soon as its lines are read. A
// method may throw to stop the reading. Only the taken settings are called.
class ShowSettingsSink {
public:
    virtual ~ShowSettingsSink() = default;
    virtual void OnBannerText(const std::string& text) {}
    virtual void OnWebAddress(const std::string& address) {}
    virtual void OnWebCaption(const std::string& caption) {}
    virtual void OnEmailAddress(const std::string& address) {}
    virtual void OnEmailCaption(const std::string& caption) {}
    // Only when line 9 is not "TRUE".
    virtual void OnBackgroundColor(uint32_t rrggbb) {}
    virtual void OnBannerColor(uint32_t bbggrr) {}
    virtual void OnBannerTextColor(uint32_t bbggrr) {}
    virtual void OnCursorVisible(bool visible) {}
    virtual void OnPreviewShowMovie(bool showMovie) {}
    virtual void OnQuality(const std::string& quality2) {}
    virtual void OnSoundMode(int32_t soundMode) {}
};

// Reads the 24 lines. Throws ConvertError for a line that does not convert;
// read errors and the sink's exceptions pass through.
void ReadShowSettings(LineReader& lines, const ShowSettingsUse& use, ShowSettingsSink& sink);

// The show folder's files as the reader needs them.
class ShowFolderFiles {
public:
    virtual ~ShowFolderFiles() = default;
    virtual bool FileExists(const std::string& path) = 0;
    // Opens for reading, others may read meanwhile. Throws FileError.
    virtual std::unique_ptr<ByteSource> OpenForSharedRead(const std::string& path) = 0;
};

// ShowFolder + "Data.dat": false, with nothing applied, when there is no such
// file; otherwise opens, reads and closes it (closed also on failure).
bool LoadShowSettingsFile(ShowFolderFiles& files, std::string_view showFolder,
                          const ShowSettingsUse& use, ShowSettingsSink& sink);

}  // namespace settings
