// Creating and showing the show window: settings applied, cursor, layout.
#include "show_fixture.h"

namespace {

// Both functions must land on an exact value from either side: showing goes from -3 up to 0 but
// also from 2 down to 0, and hiding goes from -3 up to -1. The single steps around the password
// dialog rely on this.
TEST(CursorDriving, ReachesExactlyZeroOrMinusOne) {
    struct Row {
        int start;
        bool shown;
        int end;
    };
    for (const Row& r : {Row{-3, true, 0}, Row{2, true, 0}, Row{0, true, 0}, Row{2, false, -1},
                         Row{-3, false, -1}, Row{-1, false, -1}}) {
        fakes::Log log;
        fakes::Cursor cursor{log};
        cursor.counter = r.start;
        if (r.shown) {
            savRun::DriveCursorShown(cursor);
        } else {
            savRun::DriveCursorHidden(cursor);
        }
        EXPECT_EQ(cursor.counter, r.end) << "from " << r.start;
    }
}

// With a counter that does not reach the target, a loop waiting for it would hang the program, so
// both functions have to give up.
TEST(CursorDriving, BrokenCounterDoesNotHoldTheProgram) {
    fakes::Log log;
    fakes::Cursor cursor{log};
    cursor.stuck = true;
    cursor.counter = 7;
    savRun::DriveCursorHidden(cursor);  // never goes below 0
    savRun::DriveCursorShown(cursor);
    EXPECT_GT(cursor.calls, 0);
    // Proves only that the tries are limited; the exact limit is left open so that it can change
    // without breaking this test.
    EXPECT_LT(cursor.calls, 100000);
}

// The found volume has to be stored before the settings can change it, and Windows is told that
// the saver is running after the settings have been read.
TEST_F(ShowTest, CreateTakesTheVolumeReadsSettingsThenTellsWindows) {
    mixer.volume = 4242;
    WriteData(GoodLines());
    show.FormCreate();
    EXPECT_EQ(savGlobal::StartVolume, 4242);
    EXPECT_TRUE(show.InputIgnored);
    // Being the last entry, this shows that nothing logged during the reading comes after the flag
    // is set.
    EXPECT_EQ(log.back(), "screen saver running");
    EXPECT_EQ(show.MovieFile, kFolder + "Movie.swf");
    // The ini file is named after the program and released before Data.dat is read.
    EXPECT_EQ(log.front(), "ini open Sample.ini");
    EXPECT_EQ(log.at(1), "ini released");
    EXPECT_EQ(ini.openObjects, 0);
}

TEST_F(ShowTest, WellFormedFileAppliesEverything) {
    ini.values["Volume"] = "30000";
    WriteData(GoodLines());
    show.FormCreate();
    EXPECT_TRUE(banner.visible);
    EXPECT_EQ(show.BannerText, "Press F12");
    EXPECT_TRUE(show.WebAddressSet);
    EXPECT_EQ(show.WebAddress, "http://example.com/");
    EXPECT_EQ(movie.background, 0x010203u);
    EXPECT_EQ(banner.color, 0x060504u);
    EXPECT_EQ(banner.fontColor, 0x090807u);
    EXPECT_FALSE(show.CursorVisible);
    EXPECT_EQ(cursor.counter, -1);
    EXPECT_EQ(movie.quality, "High");
    EXPECT_EQ(mixer.volume, 30000);
}

// A row names only the effects it is about; an optional left empty is not checked. The rows use
// designated initializers, which must follow the order of these fields, so a new field has to be
// placed with that in mind.
struct LineCase {
    const char* name;
    std::map<int, std::string> changes;  // over GoodLines
    int lineCount = 24;
    // Text stored under Volume in the ini file; left out, the file has no such value.
    std::optional<std::string> iniVolume = std::nullopt;
    // What is checked, when given.
    bool ownBackground = false;  // BackgroundColor never set
    std::optional<std::uint32_t> background = std::nullopt;
    std::optional<std::uint32_t> bannerColor = std::nullopt;
    std::optional<bool> cursorVisible = std::nullopt;
    std::optional<std::string> quality = std::nullopt;
    std::optional<int> volume = std::nullopt;
    std::optional<bool> bannerShown = std::nullopt;
};

class LoadSettingsRows : public ShowTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LoadSettingsRows, AppliesLinesUntilTheFirstFailure) {
    const LineCase& c = GetParam();
    auto lines = GoodLines();
    for (const auto& [n, text] : c.changes) lines[n] = text;
    WriteData(lines, c.lineCount);
    // Differs from the 0, 5, 30000 and 32768 that the rows could bring in, so finding 20000
    // afterwards shows that none of them was applied.
    mixer.volume = 20000;
    if (c.iniVolume) ini.values["Volume"] = *c.iniVolume;
    show.FormCreate();
    if (c.ownBackground) {
        // No value means that the movie was never given a background, which is different from
        // being given black.
        EXPECT_FALSE(movie.background.has_value());
    }
    if (c.background) {
        EXPECT_EQ(movie.background, c.background);
    }
    if (c.bannerColor) {
        EXPECT_EQ(banner.color, *c.bannerColor);
    }
    if (c.cursorVisible) {
        EXPECT_EQ(show.CursorVisible, *c.cursorVisible);
    }
    if (c.quality) {
        EXPECT_EQ(movie.quality, *c.quality);
    }
    if (c.volume) {
        EXPECT_EQ(mixer.volume, *c.volume);
    }
    if (c.bannerShown) {
        EXPECT_EQ(banner.visible, *c.bannerShown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LoadSettingsRows,
    ::testing::Values(
        LineCase{.name = "KeepMovieBackground", .changes = {{9, "tRuE"}, {11, "junk"}}, .ownBackground = true,
                 .bannerColor = 0x060504u},
        LineCase{.name = "Line9WithBlankIsNotTrue", .changes = {{9, " TRUE"}}, .background = 0x010203u},
        LineCase{.name = "ColoursTakeLow8Bits",
                 .changes = {{11, "256"}, {12, "300"}, {13, "-1"}, {15, "$FF"}, {16, "0x1"}, {17, " 2"}},
                 .background = 0x002CFFu,
                 .bannerColor = 0x0201FFu},
        LineCase{.name = "CursorOnlyExactTrue", .changes = {{21, "TRUE"}}, .cursorVisible = false},
        LineCase{.name = "CursorTrue", .changes = {{21, "True"}}, .cursorVisible = true},
        LineCase{.name = "Quality3IsHigh", .changes = {{23, "3"}}, .quality = "High"},
        LineCase{.name = "Quality0IsLow", .changes = {{23, "0"}}, .quality = "Low"},
        LineCase{.name = "Quality03IsAutoHigh", .changes = {{23, "03"}}, .quality = "AutoHigh"},
        LineCase{.name = "QualityBlank1IsAutoHigh", .changes = {{23, " 1"}}, .quality = "AutoHigh"},
        LineCase{.name = "SoundMode0", .changes = {{24, "0"}}, .volume = 0},
        LineCase{.name = "SoundMode1LeavesVolume", .changes = {{24, "1"}}, .iniVolume = "5", .volume = 20000},
        LineCase{.name = "SoundMode2StoredVolume", .changes = {{24, "2"}}, .iniVolume = "30000", .volume = 30000},
        LineCase{.name = "SoundMode7StoredHexVolume", .changes = {{24, "7"}}, .iniVolume = "0x8000", .volume = 32768},
        LineCase{.name = "TrailingBlankStopsBeforeSound", .changes = {{24, "0 "}}, .quality = "High", .volume = 20000},
        LineCase{.name = "EmptyLine3NoBanner", .changes = {{3, ""}}, .bannerShown = false},
        LineCase{.name = "TwentyThreeLines",
                 .changes = {{24, "0"}},
                 .lineCount = 23,
                 .background = 0x010203u,
                 .bannerColor = 0x060504u,
                 .cursorVisible = false,
                 .quality = "High",
                 .volume = 20000},
        LineCase{.name = "BadLine14StopsBeforeBannerColours",
                 .changes = {{14, "x"}, {15, "255"}, {21, "True"}},
                 .background = 0x010203u,
                 .bannerColor = 0x000000u,
                 .cursorVisible = false,
                 .quality = "High",
                 .volume = 20000}),
    [](const auto& info) { return std::string(info.param.name); });

// With no Volume in the ini file, mode 2 falls back to the volume found at the start. The set call
// is still made, with 777, instead of being skipped.
TEST_F(ShowTest, SoundMode2WithoutStoredVolumeSetsTheStartVolumeAgain) {
    mixer.volume = 777;
    WriteData(GoodLines());
    show.FormCreate();
    EXPECT_EQ(fakes::Only(log, {"SetVolume"}), (fakes::Log{"SetVolume 777"}));
}

TEST_F(ShowTest, TenLineFileAppliesBannerAndAddressOnly) {
    cursor.counter = 3;
    WriteData(GoodLines(), 10);
    show.FormCreate();
    EXPECT_TRUE(banner.visible);
    EXPECT_TRUE(show.WebAddressSet);
    EXPECT_FALSE(movie.background.has_value());
    EXPECT_EQ(cursor.counter, 3);  // line 21 never reached
    EXPECT_FALSE(show.CursorVisible);
    EXPECT_TRUE(fakes::Only(log, {"SetVolume", "movie Quality2"}).empty());
}

TEST_F(ShowTest, LineFeedsOnlyReadAsOneLine) {
    files.files[kFolder + "Data.dat"] = "a\nb\nPress\nhttp://x/\n";
    show.FormCreate();
    EXPECT_FALSE(banner.visible);
    EXPECT_FALSE(show.WebAddressSet);
    EXPECT_TRUE(fakes::Only(log, {"movie", "ShowCursor"}).empty());
}

// A locked file is treated like a missing one: no setting is applied, yet creation carries on and
// still tells Windows that the saver is running.
TEST_F(ShowTest, MissingOrLockedDataFileAppliesNothing) {
    for (bool locked : {false, true}) {
        // Both passes share one fixture, so the files and locks are cleared to give each its own
        // starting point.
        files.files.clear();
        files.locked.clear();
        if (locked) {
            WriteData(GoodLines());
            files.locked.insert(kFolder + "Data.dat");
        }
        log.clear();
        show.FormCreate();
        EXPECT_FALSE(banner.visible);
        EXPECT_TRUE(fakes::Only(log, {"movie", "ShowCursor", "SetVolume"}).empty()) << locked;
        EXPECT_EQ(log.back(), "screen saver running");
    }
}

TEST_F(ShowTest, ControlFailureStopsTheReadingSilently) {
    movie.failBackground = true;
    WriteData(GoodLines());
    EXPECT_NO_THROW(show.FormCreate());
    EXPECT_TRUE(show.WebAddressSet);
    EXPECT_EQ(banner.color, 0x000000u);  // line 17 not reached
    EXPECT_TRUE(show.InputIgnored);
}

// The whole log is compared, so the order counts as well. The banner takes the top 25 pixels,
// which leaves the movie starting at 25 with a height of 720 - 25 = 695.
TEST_F(ShowTest, ShowLaysOutBannerAndMovie) {
    // The movie is loaded and played only if its file exists, so the test has to put one there;
    // the content is not looked at here.
    files.files[kFolder + "Movie.swf"] = "FWS";
    WriteData(GoodLines());
    show.FormCreate();
    log.clear();
    show.FormShow();
    EXPECT_EQ(log, (fakes::Log{"process messages", "window Bounds 0,0 1280x720", "banner caption Press F12",
                               "banner shown", "movie Bounds 0,25 1280x695", "movie Movie " + kFolder + "Movie.swf",
                               "movie Play", "task bar hidden"}));
}

// Without a banner the movie area gets the full height of 720. With no movie file it is still
// given its bounds but then hidden, and neither loaded nor played; hiding the task bar comes last
// as before.
TEST_F(ShowTest, ShowWithoutBannerOrMovie) {
    auto lines = GoodLines();
    lines[3] = "";
    WriteData(lines);
    show.FormCreate();
    log.clear();
    show.FormShow();
    EXPECT_EQ(log, (fakes::Log{"process messages", "window Bounds 0,0 1280x720", "movie Bounds 0,0 1280x720",
                               "movie hidden", "task bar hidden"}));
}

}  // namespace
