#include "settings/show_settings.h"

#include "settings/ini.h"
#include "settings/integer.h"

#include <algorithm>
#include <cstring>

namespace settings {

std::size_t MemoryByteSource::Read(char* buffer, std::size_t size) {
    std::size_t n = std::min(size, bytes_.size());
    std::memcpy(buffer, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
}

LineReader::LineReader(ByteSource& source) : source_(source), buffer_(4096) {}

int LineReader::Peek() {
    if (ended_) return -1;
    if (pos_ == size_) {
        pos_ = 0;
        size_ = source_.Read(buffer_.data(), buffer_.size());
        if (size_ == 0) {
            ended_ = true;
            return -1;
        }
    }
    unsigned char c = static_cast<unsigned char>(buffer_[pos_]);
    if (c == 0x1A) {
        ended_ = true;
        return -1;
    }
    return c;
}

std::string LineReader::ReadLine() {
    std::string line;
    for (int c = Peek(); c != -1; c = Peek()) {
        Skip();
        if (c == '\r') {
            if (Peek() == '\n') Skip();
            break;
        }
        line += static_cast<char>(c);
    }
    return line;
}

bool IsFlagTrueAnyCase(std::string_view text) {
    static constexpr std::string_view kTrue = "TRUE";
    if (text.size() != kTrue.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kTrue[i]) return false;
    }
    return true;
}

bool IsFlagTrueExact(std::string_view text) { return text == "True"; }

uint32_t PackMovieColor(int32_t red, int32_t green, int32_t blue) {
    return (uint32_t(red) & 0xFF) << 16 | (uint32_t(green) & 0xFF) << 8 | (uint32_t(blue) & 0xFF);
}

uint32_t PackWindowColor(int32_t red, int32_t green, int32_t blue) {
    return PackMovieColor(blue, green, red);
}

std::string QualityName(std::string_view line) {
    static constexpr const char* kNames[] = {"Low", "AutoLow", "AutoHigh", "High", "Best"};
    if (line.size() == 1 && line[0] >= '0' && line[0] <= '4') return kNames[line[0] - '0'];
    return "AutoHigh";
}

namespace {

// Walks the file's lines for one user.
class SettingsWalk {
public:
    SettingsWalk(LineReader& lines, const ShowSettingsUse& use) : lines_(lines), use_(use) {}

    std::string Line() { return lines_.ReadLine(); }
    void Skip(int count) {
        for (int i = 0; i < count; ++i) lines_.ReadLine();
    }
    // A line the user may take as text: read always, handed on when taken.
    template <typename Apply>
    void Text(ShowSetting setting, Apply apply) {
        std::string text = Line();
        if (use_.Takes(setting)) apply(text);
    }
    // Three colour lines, each converted as it is read and applied after the
    // third; passed over unconverted when the user does not take them or
    // `convert` is false.
    template <typename Apply>
    void Color(ShowSetting setting, bool convert, Apply apply) {
        if (!use_.Takes(setting) || !convert) return Skip(3);
        int32_t red = StrToInt(Line());
        int32_t green = StrToInt(Line());
        int32_t blue = StrToInt(Line());
        apply(red, green, blue);
    }
    bool Takes(ShowSetting setting) const { return use_.Takes(setting); }

private:
    LineReader& lines_;
    const ShowSettingsUse& use_;
};

}  // namespace

void ReadShowSettings(LineReader& lines, const ShowSettingsUse& use, ShowSettingsSink& sink) {
    SettingsWalk walk(lines, use);
    using S = ShowSetting;

    walk.Skip(2);
    walk.Text(S::BannerText, [&](const std::string& t) { sink.OnBannerText(t); });
    walk.Text(S::WebAddress, [&](const std::string& t) { sink.OnWebAddress(t); });
    walk.Text(S::WebCaption, [&](const std::string& t) { sink.OnWebCaption(t); });
    walk.Text(S::EmailAddress, [&](const std::string& t) { sink.OnEmailAddress(t); });
    walk.Text(S::EmailCaption, [&](const std::string& t) { sink.OnEmailCaption(t); });
    walk.Skip(1);

    // Line 9 "TRUE" keeps the movie's own background: lines 10-13 are passed over.
    bool keepMovieBackground = IsFlagTrueAnyCase(walk.Line());
    walk.Skip(1);
    walk.Color(S::BackgroundColor, !keepMovieBackground, [&](int32_t r, int32_t g, int32_t b) {
        sink.OnBackgroundColor(PackMovieColor(r, g, b));
    });

    std::string line14 = walk.Line();
    if (walk.Takes(S::CheckedInteger)) StrToInt(line14);

    walk.Color(S::BannerColor, true, [&](int32_t r, int32_t g, int32_t b) {
        sink.OnBannerColor(PackWindowColor(r, g, b));
    });
    walk.Color(S::BannerTextColor, true, [&](int32_t r, int32_t g, int32_t b) {
        sink.OnBannerTextColor(PackWindowColor(r, g, b));
    });

    walk.Text(S::CursorVisible, [&](const std::string& t) { sink.OnCursorVisible(IsFlagTrueExact(t)); });
    walk.Text(S::PreviewShowMovie,
              [&](const std::string& t) { sink.OnPreviewShowMovie(IsFlagTrueExact(t)); });
    walk.Text(S::MovieQuality, [&](const std::string& t) { sink.OnQuality(QualityName(t)); });
    walk.Text(S::SoundMode, [&](const std::string& t) { sink.OnSoundMode(StrToInt(t)); });
}

bool LoadShowSettingsFile(ShowFolderFiles& files, std::string_view showFolder,
                          const ShowSettingsUse& use, ShowSettingsSink& sink) {
    std::string path = ShowFilePath(showFolder, kShowSettingsFile);
    if (!files.FileExists(path)) return false;
    std::unique_ptr<ByteSource> file = files.OpenForSharedRead(path);
    LineReader lines(*file);
    ReadShowSettings(lines, use, sink);
    return true;
}

}  // namespace settings
