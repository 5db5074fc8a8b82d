#include "settings/errors.h"
#include "settings/show_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace settings;
using Lines = std::vector<std::string>;

// Hands out at most `chunk` bytes per read, so line ends fall across reads.
class ChunkedSource : public ByteSource {
public:
    ChunkedSource(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
    std::size_t Read(char* buffer, std::size_t size) override {
        std::size_t n = std::min({size, chunk_, bytes_.size() - pos_});
        bytes_.copy(buffer, n, pos_);
        pos_ += n;
        return n;
    }

private:
    std::string bytes_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
};

Lines ReadLines(const std::string& bytes, int count, std::size_t chunk) {
    ChunkedSource source(bytes, chunk);
    LineReader reader(source);
    Lines lines;
    for (int i = 0; i < count; ++i) lines.push_back(reader.ReadLine());
    return lines;
}

TEST(LineReaderTest, SplitsLines) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;  // as many as read; past the end they are empty
    };
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b", ""}},
        {"CR alone", "a\rb\r", {"a", "b", ""}},
        {"CR takes one LF only", "a\r\n\nb\r\n", {"a", "\nb", ""}},
        {"LF alone is text", "a\nb\nc", {"a\nb\nc", ""}},
        {"LF CR", "a\n\rb", {"a\n", "b"}},
        {"empty lines count", "\r\n\r\n\rx", {"", "", "", "x"}},
        {"last line without end", "a\r\nlast", {"a", "last", ""}},
        {"empty file", "", {"", "", ""}},
        {"Ctrl-Z ends the data", std::string("ab\x1A" "c\r\nd\r\n"), {"ab", "", ""}},
        {"Ctrl-Z after CR", std::string("a\r\x1A\nb"), {"a", "", ""}},
        {"bytes kept as they are", std::string("\t x\0y\xff \r\n", 9), {std::string("\t x\0y\xff ", 7), ""}},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t(1), std::size_t(2), std::size_t(4096)}) {
            EXPECT_EQ(ReadLines(c.bytes, int(c.lines.size()), chunk), c.lines)
                << c.name << ", chunk " << chunk;
        }
    }
}

TEST(LineReaderTest, ReadsLongLinesWhole) {
    std::string longLine(100000, 'x');
    longLine[4095] = 'y';
    longLine[4096] = 'z';
    EXPECT_EQ(ReadLines(longLine + "\r\nnext", 2, 4096), (Lines{longLine, "next"}));
}

TEST(LineReaderTest, ReadErrorPassesThrough) {
    struct FailingSource : ByteSource {
        std::size_t Read(char*, std::size_t) override { throw FileError(5); }
    } source;
    LineReader reader(source);
    EXPECT_THROW(reader.ReadLine(), FileError);
}

TEST(ShowSettingsValuesTest, Flags) {
    for (const char* t : {"TRUE", "True", "tRuE", "true"}) EXPECT_TRUE(IsFlagTrueAnyCase(t)) << t;
    for (const char* t : {" TRUE", "TRUE ", "TRU", "TRUEE", "", "1", "Yes"})
        EXPECT_FALSE(IsFlagTrueAnyCase(t)) << t;
    EXPECT_TRUE(IsFlagTrueExact("True"));
    for (const char* t : {"TRUE", "true", "tRuE", "True ", " True", ""})
        EXPECT_FALSE(IsFlagTrueExact(t)) << t;
}

TEST(ShowSettingsValuesTest, ColorsTakeTheLowEightBits) {
    EXPECT_EQ(PackMovieColor(0x12, 0x34, 0x56), 0x123456u);
    EXPECT_EQ(PackWindowColor(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(PackMovieColor(300, -1, 256), 0x2CFF00u);
    EXPECT_EQ(PackWindowColor(300, -1, 256), 0x00FF2Cu);
    EXPECT_EQ(PackMovieColor(-256, INT32_MIN, INT32_MAX), 0x0000FFu);
}

TEST(ShowSettingsValuesTest, QualityNames) {
    const std::map<std::string, std::string> cases = {
        {"0", "Low"},       {"1", "AutoLow"},   {"2", "AutoHigh"}, {"3", "High"},
        {"4", "Best"},      {"5", "AutoHigh"},  {"", "AutoHigh"},  {"01", "AutoHigh"},
        {" 1", "AutoHigh"}, {"1 ", "AutoHigh"}, {"03", "AutoHigh"}, {"High", "AutoHigh"},
    };
    for (const auto& [line, name] : cases) EXPECT_EQ(QualityName(line), name) << line;
}

// Writes down every call, in order.
class RecordingSink : public ShowSettingsSink {
public:
    Lines calls;
    std::string throwOn;  // a call that fails, as the movie control or mixer may

    void OnBannerText(const std::string& t) override { Add("banner=" + t); }
    void OnWebAddress(const std::string& t) override { Add("web=" + t); }
    void OnWebCaption(const std::string& t) override { Add("webcaption=" + t); }
    void OnEmailAddress(const std::string& t) override { Add("email=" + t); }
    void OnEmailCaption(const std::string& t) override { Add("emailcaption=" + t); }
    void OnBackgroundColor(uint32_t c) override { Add("background=" + Hex(c)); }
    void OnBannerColor(uint32_t c) override { Add("bannercolor=" + Hex(c)); }
    void OnBannerTextColor(uint32_t c) override { Add("bannertext=" + Hex(c)); }
    void OnCursorVisible(bool v) override { Add(std::string("cursor=") + (v ? "shown" : "hidden")); }
    void OnPreviewShowMovie(bool v) override { Add(std::string("preview=") + (v ? "movie" : "own")); }
    void OnQuality(const std::string& q) override { Add("quality=" + q); }
    void OnSoundMode(int32_t m) override { Add("sound=" + std::to_string(m)); }

private:
    static std::string Hex(uint32_t c) {
        char s[16];
        std::snprintf(s, sizeof s, "%06X", unsigned(c));
        return s;
    }
    void Add(const std::string& call) {
        calls.push_back(call);
        if (call == throwOn) throw std::runtime_error("control failed");
    }
};

// A well-formed file; cases change single lines.
const Lines kGoodFile = {
    "Sea show", "v1", "Press F12 to visit", "http://sea.example", "Web", "me@sea.example",
    "Mail",     "",   "False",              "",                   "255", "128",
    "1",        "0",  "16",                 "32",                 "48",  "1",
    "2",        "3",  "True",               "True",               "3",   "2",
};

std::string FileOf(const Lines& lines, const std::string& lineEnd = "\r\n") {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + lineEnd;
    return bytes;
}

struct Outcome {
    Lines calls;
    std::string error;  // empty when the reading went through
};

Outcome Read(const std::string& bytes, const ShowSettingsUse& use, const std::string& throwOn = "") {
    MemoryByteSource source(bytes);
    LineReader lines(source);
    RecordingSink sink;
    sink.throwOn = throwOn;
    Outcome outcome;
    try {
        ReadShowSettings(lines, use, sink);
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    outcome.calls = sink.calls;
    return outcome;
}

const Lines kShowAll = {
    "banner=Press F12 to visit", "web=http://sea.example", "background=FF8001",
    "bannercolor=302010",        "bannertext=030201",      "cursor=shown",
    "quality=High",              "sound=2",
};
const Lines kDialogAll = {
    "web=http://sea.example", "webcaption=Web",  "email=me@sea.example", "emailcaption=Mail",
    "background=FF8001",      "preview=movie", "sound=2",
};

Lines Without(Lines calls, const std::string& call) {
    std::erase(calls, call);
    return calls;
}
Lines Replaced(Lines calls, const std::string& from, const std::string& to) {
    for (std::string& c : calls) if (c == from) c = to;
    return calls;
}
Lines FirstOf(const Lines& calls, std::size_t n) { return Lines(calls.begin(), calls.begin() + n); }

std::string NotInteger(const std::string& text) { return "'" + text + "' is not a valid integer value"; }

TEST(ShowSettingsReaderTest, BothUsersLineByLine) {
    struct Case {
        const char* name;
        std::map<int, std::string> lines;  // line number -> text, over kGoodFile
        Outcome show;
        Outcome dialog;
    };
    const Case cases[] = {
        {"well-formed", {}, {kShowAll, ""}, {kDialogAll, ""}},
        {"empty banner and web address reach the users as empty",
         {{3, ""}, {4, ""}},
         {Replaced(Replaced(kShowAll, "banner=Press F12 to visit", "banner="), "web=http://sea.example",
                   "web="), ""},
         {Replaced(kDialogAll, "web=http://sea.example", "web="), ""}},
        {"line 9 TRUE passes over garbage colour lines",
         {{9, "TRUE"}, {10, "x"}, {11, "red"}, {12, ""}, {13, "1 "}},
         {Without(kShowAll, "background=FF8001"), ""},
         {Without(kDialogAll, "background=FF8001"), ""}},
        {"line 9 True", {{9, "True"}, {11, "red"}},
         {Without(kShowAll, "background=FF8001"), ""},
         {Without(kDialogAll, "background=FF8001"), ""}},
        {"line 9 tRuE", {{9, "tRuE"}, {11, "red"}},
         {Without(kShowAll, "background=FF8001"), ""},
         {Without(kDialogAll, "background=FF8001"), ""}},
        {"line 9 TRUE with a blank converts the colours", {{9, "TRUE "}, {11, "red"}},
         {FirstOf(kShowAll, 2), NotInteger("red")},
         {FirstOf(kDialogAll, 4), NotInteger("red")}},
        {"line 10 is never converted", {{10, "not a number"}}, {kShowAll, ""}, {kDialogAll, ""}},
        {"colour values: 300, -1, $FF", {{11, "300"}, {12, "-1"}, {13, "$FF"}},
         {Replaced(kShowAll, "background=FF8001", "background=2CFFFF"), ""},
         {Replaced(kDialogAll, "background=FF8001", "background=2CFFFF"), ""}},
        {"colour values: 0xFF, leading blank", {{11, "0xFF"}, {12, " 2"}, {13, "x10"}},
         {Replaced(kShowAll, "background=FF8001", "background=FF0210"), ""},
         {Replaced(kDialogAll, "background=FF8001", "background=FF0210"), ""}},
        {"trailing blank in line 13 applies no background", {{13, "1 "}},
         {FirstOf(kShowAll, 2), NotInteger("1 ")},
         {FirstOf(kDialogAll, 4), NotInteger("1 ")}},
        {"line 14 stops only the show", {{14, "none"}},
         {FirstOf(kShowAll, 3), NotInteger("none")}, {kDialogAll, ""}},
        {"banner colours stop only the show", {{16, "green"}},
         {FirstOf(kShowAll, 3), NotInteger("green")}, {kDialogAll, ""}},
        {"banner text colours stop only the show", {{20, ""}},
         {FirstOf(kShowAll, 4), NotInteger("")}, {kDialogAll, ""}},
        {"banner colours use the low 8 bits too", {{15, "256"}, {16, "-1"}, {17, "511"}},
         {Replaced(kShowAll, "bannercolor=302010", "bannercolor=FFFF00"), ""}, {kDialogAll, ""}},
        {"cursor and preview want exactly True", {{21, "TRUE"}, {22, "true"}},
         {Replaced(kShowAll, "cursor=shown", "cursor=hidden"), ""},
         {Replaced(kDialogAll, "preview=movie", "preview=own"), ""}},
        {"line 21 with a blank hides the cursor", {{21, "True "}, {22, " True"}},
         {Replaced(kShowAll, "cursor=shown", "cursor=hidden"), ""},
         {Replaced(kDialogAll, "preview=movie", "preview=own"), ""}},
        {"quality 01", {{23, "01"}},
         {Replaced(kShowAll, "quality=High", "quality=AutoHigh"), ""}, {kDialogAll, ""}},
        {"quality 0", {{23, "0"}},
         {Replaced(kShowAll, "quality=High", "quality=Low"), ""}, {kDialogAll, ""}},
        {"the dialog ignores lines 3, 21 and 23", {{3, "x"}, {21, "no"}, {23, "junk"}},
         {Replaced(Replaced(Replaced(kShowAll, "banner=Press F12 to visit", "banner=x"),
                            "cursor=shown", "cursor=hidden"),
                   "quality=High", "quality=AutoHigh"),
          ""},
         {kDialogAll, ""}},
        {"sound mode 0", {{24, "0"}},
         {Replaced(kShowAll, "sound=2", "sound=0"), ""},
         {Replaced(kDialogAll, "sound=2", "sound=0"), ""}},
        {"a bad sound mode stops both at the last line", {{24, "loud"}},
         {FirstOf(kShowAll, 7), NotInteger("loud")}, {FirstOf(kDialogAll, 6), NotInteger("loud")}},
    };
    for (const Case& c : cases) {
        Lines file = kGoodFile;
        for (const auto& [number, text] : c.lines) file[number - 1] = text;
        Outcome show = Read(FileOf(file), kShowWindowSettings);
        EXPECT_EQ(show.calls, c.show.calls) << c.name << " (show)";
        EXPECT_EQ(show.error, c.show.error) << c.name << " (show)";
        Outcome dialog = Read(FileOf(file), kSettingsDialogSettings);
        EXPECT_EQ(dialog.calls, c.dialog.calls) << c.name << " (dialog)";
        EXPECT_EQ(dialog.error, c.dialog.error) << c.name << " (dialog)";
    }
}

TEST(ShowSettingsReaderTest, FileShapes) {
    auto firstLines = [](std::size_t n) { return Lines(kGoodFile.begin(), kGoodFile.begin() + n); };
    std::string ctrlZInLine5 = FileOf(firstLines(4)) + "We\x1A" "b\r\n" + FileOf(Lines(kGoodFile.begin() + 5, kGoodFile.end()));
    struct Case {
        const char* name;
        std::string bytes;
        Outcome show;
        Outcome dialog;
    };
    const Case cases[] = {
        {"CR alone", FileOf(kGoodFile, "\r"), {kShowAll, ""}, {kDialogAll, ""}},
        {"LF alone reads as one line", FileOf(kGoodFile, "\n"),
         {{"banner=", "web="}, NotInteger("")},
         {{"web=", "webcaption=", "email=", "emailcaption="}, NotInteger("")}},
        {"23 lines", FileOf(firstLines(23)), {FirstOf(kShowAll, 7), NotInteger("")},
         {FirstOf(kDialogAll, 6), NotInteger("")}},
        {"8 lines", FileOf(firstLines(8)), {FirstOf(kShowAll, 2), NotInteger("")},
         {FirstOf(kDialogAll, 4), NotInteger("")}},
        {"9 lines ending in TRUE: the show stops at line 14, the dialog at 24",
         FileOf(firstLines(8)) + "TRUE\r\n", {FirstOf(kShowAll, 2), NotInteger("")},
         {{"web=http://sea.example", "webcaption=Web", "email=me@sea.example", "emailcaption=Mail",
           "preview=own"},
          NotInteger("")}},
        {"Ctrl-Z in line 5", ctrlZInLine5, {FirstOf(kShowAll, 2), NotInteger("")},
         {{"web=http://sea.example", "webcaption=We", "email=", "emailcaption="}, NotInteger("")}},
        {"empty file", "", {{"banner=", "web="}, NotInteger("")},
         {{"web=", "webcaption=", "email=", "emailcaption="}, NotInteger("")}},
        {"lines after 24 are not looked at", FileOf(kGoodFile) + "junk\r\n", {kShowAll, ""},
         {kDialogAll, ""}},
    };
    for (const Case& c : cases) {
        Outcome show = Read(c.bytes, kShowWindowSettings);
        EXPECT_EQ(show.calls, c.show.calls) << c.name << " (show)";
        EXPECT_EQ(show.error, c.show.error) << c.name << " (show)";
        Outcome dialog = Read(c.bytes, kSettingsDialogSettings);
        EXPECT_EQ(dialog.calls, c.dialog.calls) << c.name << " (dialog)";
        EXPECT_EQ(dialog.error, c.dialog.error) << c.name << " (dialog)";
    }
}

TEST(ShowSettingsReaderTest, AFailingSinkStopsTheReading) {
    Outcome show = Read(FileOf(kGoodFile), kShowWindowSettings, "background=FF8001");
    EXPECT_EQ(show.calls, FirstOf(kShowAll, 3));
    EXPECT_EQ(show.error, "control failed");
}

// A folder of in-memory files that tells whether an opened file was closed.
class FakeFiles : public ShowFolderFiles {
public:
    std::map<std::string, std::string> files;
    bool refuseOpen = false;
    int open = 0;
    std::vector<std::string> asked;

    bool FileExists(const std::string& path) override {
        asked.push_back(path);
        return files.count(path) != 0;
    }
    std::unique_ptr<ByteSource> OpenForSharedRead(const std::string& path) override {
        if (refuseOpen) throw FileError(5);
        return std::make_unique<Opened>(files.at(path), open);
    }

private:
    struct Opened : MemoryByteSource {
        Opened(const std::string& bytes, int& open) : MemoryByteSource(bytes), open_(open) { ++open_; }
        ~Opened() override { --open_; }
        int& open_;
    };
};

TEST(ShowSettingsFileTest, LocatesOpensAndCloses) {
    FakeFiles folder;
    RecordingSink sink;
    EXPECT_FALSE(LoadShowSettingsFile(folder, "C:\\Shows\\Sea", kShowWindowSettings, sink));
    EXPECT_EQ(folder.asked, Lines{"C:\\Shows\\SeaData.dat"});
    EXPECT_TRUE(sink.calls.empty());

    folder.files["C:\\Shows\\Data.dat"] = FileOf(kGoodFile);
    EXPECT_TRUE(LoadShowSettingsFile(folder, "C:\\Shows\\", kSettingsDialogSettings, sink));
    EXPECT_EQ(sink.calls, kDialogAll);
    EXPECT_EQ(folder.open, 0);

    // Closed after a failure too.
    folder.files["Data.dat"] = FileOf(Lines(kGoodFile.begin(), kGoodFile.begin() + 8));
    EXPECT_THROW(LoadShowSettingsFile(folder, "", kShowWindowSettings, sink), ConvertError);
    EXPECT_EQ(folder.open, 0);

    folder.refuseOpen = true;
    try {
        LoadShowSettingsFile(folder, "", kShowWindowSettings, sink);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
    }
}

}  // namespace
