// Ending the show: the end path, closing, the password check before ending.
#include <algorithm>

#include "show_fixture.h"

namespace {

using Verdict = savRun::PasswordServices::Verdict;

// A missing event gives -1, which is below every real index. An order check with EXPECT_LT
// therefore needs another check that proves the event on the left was logged.
std::ptrdiff_t IndexOf(const fakes::Log& log, const std::string& event) {
    auto it = std::find(log.begin(), log.end(), event);
    return it == log.end() ? -1 : it - log.begin();
}

// Searches from the end by prefix, so it finds the last of several cursor steps whether they went
// up or down. The index is signed so that the loop can run past 0 and stop.
std::ptrdiff_t LastIndexOf(const fakes::Log& log, const std::string& prefix) {
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(log.size()) - 1; i >= 0; --i) {
        if (log[i].compare(0, prefix.size(), prefix) == 0) return i;
    }
    return -1;
}

// EndShow does not close the window itself. It prepares the end and starts CloseTimer, and the
// close is requested when that timer fires.
TEST_F(ShowTest, EndShowClearsTheFlagShowsTheCursorThenStartsTheCloseTimer) {
    WriteData(GoodLines());
    StartWatching();
    ASSERT_EQ(cursor.counter, -1);
    // Until the end path has run, the window refuses to close; the same question is answered with
    // true after EndShow.
    EXPECT_FALSE(show.FormCloseQuery());

    show.EndShow();
    EXPECT_EQ(fakes::Only(log, {"screen saver", "CloseTimer"}),
              (fakes::Log{"screen saver not running", "CloseTimer on"}));
    EXPECT_LT(IndexOf(log, "screen saver not running"), IndexOf(log, "ShowCursor up"));
    // Compares the last cursor step, because driving the counter to 0 may take several, and the
    // timer has to come after them all. The counter check below proves that a step was made.
    EXPECT_LT(LastIndexOf(log, "ShowCursor"), IndexOf(log, "CloseTimer on"));
    EXPECT_EQ(cursor.counter, 0);
    EXPECT_TRUE(show.FormCloseQuery());

    log.clear();
    // No real timer runs here, so the test calls the handler itself; it must log nothing but the
    // close request.
    show.CloseTimerTimer();
    EXPECT_EQ(log, (fakes::Log{"close requested"}));
}

// line4 replaces the web address in Data.dat and key is what ends the show. opened is the exact
// address the shell must receive, or nullopt when it must receive none.
struct CloseCase {
    const char* name;
    std::string line4;
    std::uintptr_t key;
    std::optional<std::string> opened;
};

class FormCloseRows : public ShowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(FormCloseRows, RestoresThenOpensTheWebAddressBeforeTheTaskBar) {
    const CloseCase& c = GetParam();
    auto lines = GoodLines();
    lines[4] = c.line4;
    WriteData(lines);
    StartWatching();
    // The password fake reports platform 2 unless told otherwise, so this key ends the show
    // without a password question.
    Send(0x0100, 0, 0, c.key);
    ASSERT_TRUE(Ended());
    cursor.counter = -1;  // hidden again, as after the password dialog
    log.clear();

    show.FormClose();
    EXPECT_EQ(cursor.counter, 0);
    // The expected log is built in the order the steps must happen: flag cleared, address opened
    // if there is one, task bar last. The task bar comes back in the rows that open nothing too.
    fakes::Log expected{"screen saver not running"};
    if (c.opened) expected.push_back("Open " + *c.opened);
    expected.push_back("task bar shown");
    EXPECT_EQ(fakes::Only(log, {"screen saver", "Open", "task bar"}), expected);
    if (c.opened) {
        // The cursor must be back before another program comes to the front. The counter going
        // from -1 to 0 above proves that a ShowCursor entry exists to compare.
        EXPECT_LT(LastIndexOf(log, "ShowCursor"), IndexOf(log, "Open " + *c.opened));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FormCloseRows,
    ::testing::Values(CloseCase{"F12WithAddress", "http://example.com/", 0x7B, "http://example.com/"},
                      CloseCase{"F12Https", "HTTPS://Example.com/a?b=1&c=%20", 0x7B, "HTTPS://Example.com/a?b=1&c=%20"},
                      CloseCase{"F12Www", "www.example.com", 0x7B, "http://www.example.com"},
                      CloseCase{"F12EmptyLine4", "", 0x7B, std::nullopt},
                      CloseCase{"OtherKeyWithAddress", "http://example.com/", 'A', std::nullopt},
                      CloseCase{"F12LocalProgram", "C:\\Windows\\notepad.exe", 0x7B, std::nullopt},
                      CloseCase{"F12FileScheme", "file:///C:/x.bat", 0x7B, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A close request that did not come through the end path is refused, so the password question
// cannot be skipped this way.
TEST_F(ShowTest, AltF4BeforeAnyInputIsRefused) {
    WriteData(GoodLines());
    StartWatching();
    EXPECT_FALSE(show.FormCloseQuery());
}

TEST_F(ShowTest, DestroyPutsBackTheStartVolume) {
    mixer.volume = 12345;
    WriteData({{9, "TRUE"}, {14, "0"}, {15, "0"}, {16, "0"}, {17, "0"}, {18, "0"}, {19, "0"}, {20, "0"},
               {24, "0"}});
    show.FormCreate();
    EXPECT_EQ(mixer.volume, 0);
    show.FormDestroy();
    EXPECT_EQ(mixer.volume, 12345);
}

// GoodLines asks for sound mode 2, which sets a volume when there is a mixer. Without a device,
// neither creating nor destroying the window may try to.
TEST_F(ShowTest, NoMixerDeviceSetsNothing) {
    mixer.devices = 0;
    WriteData(GoodLines());
    show.FormCreate();
    show.FormDestroy();
    EXPECT_EQ(savGlobal::StartVolume, 0);
    EXPECT_TRUE(fakes::Only(log, {"SetVolume"}).empty());
}

// ---- the password check ---------------------------------------------------------

struct PasswordCase {
    const char* name;
    // With 1 the registry must be asked for the password setting; with another value it must not
    // be read at all.
    int platform;
    savRun::PasswordServices::DwordLookup lookup;
    // nullopt stands for a directory that could not be fetched; then no library path can be built
    // and nobody is asked.
    std::optional<std::string> systemDirectory;
    // Matters only if the system is asked. Rows that must not ask hold Refused, so a stray call
    // would also keep the show running and fail the ends check.
    Verdict verdict;
    bool asksSystem;  // VerifyScreenSavePwd is called
    bool ends;
};

class PasswordRows : public ShowTest, public ::testing::WithParamInterface<PasswordCase> {};

// The show goes on in a single case: the system was asked and refused. A missing key, a zero
// value, a library that does not load or a missing entry all let it end.
TEST_P(PasswordRows, DecidesWhetherTheShowEnds) {
    const PasswordCase& c = GetParam();
    password.platform = c.platform;
    password.lookup = c.lookup;
    password.systemDirectory = c.systemDirectory;
    password.verdict = c.verdict;
    WriteData(GoodLines());
    StartWatching();
    // The whole password check runs inside this call, so its results can be read as soon as it
    // returns.
    Send(0x0100, 0, 0, 'A');

    EXPECT_EQ(Ended(), c.ends);
    EXPECT_EQ(IndexOf(log, "verify C:\\WINDOWS\\SYSTEM\\PASSWORD.CPL") >= 0, c.asksSystem);
    if (c.platform != 1) {
        EXPECT_EQ(LastIndexOf(log, "registry"), -1);
    }
    if (c.platform == 1) {
        EXPECT_GE(IndexOf(log, "registry Control Panel\\desktop ScreenSaveUsePassword"), 0);
    }
    // Hidden cursor: one step up for the dialog, one down after it.
    const bool passwordSet = c.platform == 1 && c.lookup.keyOpened && c.lookup.value.value_or(0) != 0;
    // The timer is started whenever a password is set, also in rows where the show ends, such as
    // Accepted.
    EXPECT_EQ(resetMouseTimer.enabled, passwordSet);
    // With a password the counter goes from -1 to 0 for the dialog and back to -1 afterwards, even
    // if the show is ending; FormClose then brings it to 0. Without one, EndShow alone leaves it
    // at 0.
    EXPECT_EQ(cursor.counter, passwordSet ? -1 : 0);
    // Input stays ignored in every row: either the show is ending, or the reset timer has not
    // fired yet.
    EXPECT_EQ(show.InputIgnored, true);
}

// The registry answers used by the rows. An opened key without a value covers both a missing value
// and one that is not a number; only a nonzero number counts as a password being set.
const savRun::PasswordServices::DwordLookup kNoKey{false, std::nullopt};
const savRun::PasswordServices::DwordLookup kNoValue{true, std::nullopt};
const savRun::PasswordServices::DwordLookup kZero{true, 0u};
const savRun::PasswordServices::DwordLookup kOne{true, 1u};
const std::optional<std::string> kSysDir = std::string("C:\\WINDOWS\\SYSTEM");

INSTANTIATE_TEST_SUITE_P(
    Rows, PasswordRows,
    ::testing::Values(PasswordCase{"WindowsNT", 2, kOne, kSysDir, Verdict::Refused, false, true},
                      PasswordCase{"KeyMissing", 1, kNoKey, kSysDir, Verdict::Refused, false, true},
                      PasswordCase{"ValueZero", 1, kZero, kSysDir, Verdict::Refused, false, true},
                      PasswordCase{"ValueMissingOrText", 1, kNoValue, kSysDir, Verdict::Refused, false, true},
                      PasswordCase{"NoPasswordCpl", 1, kOne, kSysDir, Verdict::LibraryNotLoaded, true, true},
                      PasswordCase{"NoEntry", 1, kOne, kSysDir, Verdict::NoEntry, true, true},
                      PasswordCase{"Refused", 1, kOne, kSysDir, Verdict::Refused, true, false},
                      PasswordCase{"Accepted", 1, kOne, kSysDir, Verdict::Accepted, true, true},
                      PasswordCase{"SystemDirectoryTooLong", 1, kOne, std::nullopt, Verdict::Refused, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShowTest, PasswordLibraryPathFromTheSystemDirectory) {
    password.platform = 1;
    for (const auto& [directory, path] : std::vector<std::pair<std::string, std::string>>{
             {"C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS\\SYSTEM\\PASSWORD.CPL"},
             {"C:\\", "C:\\PASSWORD.CPL"},
             {"", "PASSWORD.CPL"}}) {
        // Each row gets a new show, because asking changes state such as InputIgnored that the
        // next row would inherit. The fakes are shared, and their default registry answer of 1
        // makes platform 1 enough to bring up the question.
        savRun::FullScreenShow fresh{savRun::ShowPorts{cursor, mixer, shell, files, movie, banner, closeTimer,
                                                       resetMouseTimer, window, system, password, ini}};
        password.systemDirectory = directory;
        log.clear();
        fresh.AskPasswordAndEnd();
        EXPECT_EQ(fakes::Only(log, {"verify"}), (fakes::Log{"verify " + path}));
    }
}

TEST_F(ShowTest, VisibleCursorIsNotSteppedAroundTheDialog) {
    password.platform = 1;
    auto lines = GoodLines();
    lines[21] = "True";
    WriteData(lines);
    StartWatching();
    ASSERT_EQ(cursor.counter, 0);
    Send(0x0100, 0, 0, 'A');
    EXPECT_EQ(LastIndexOf(log, "ShowCursor"), -1);
    EXPECT_EQ(cursor.counter, 0);
}

// A refusal keeps the show running but blocks input until ResetMouseTimer fires, so that leftover
// input from the dialog does not ask again at once.
TEST_F(ShowTest, RefusalPausesTheWatchThenTheOldPositionCounts) {
    password.platform = 1;
    WriteData(GoodLines());
    StartWatching();
    Send(0x0200, 100, 100);
    Send(0x0200, 120, 100);  // a jump: the dialog refuses
    ASSERT_FALSE(Ended());
    ASSERT_TRUE(resetMouseTimer.enabled);
    // The jump was recorded before the dialog came up, so 120 is what the next counted move is
    // measured from.
    EXPECT_EQ(show.LastMouseX, 120);

    Send(0x0100, 0, 0, 'A');  // paused: ignored
    EXPECT_EQ(fakes::Only(log, {"verify"}).size(), 1u);

    // Firing the timer switches it off and lets input count again, but leaves the last position
    // alone: the move to 130 below is 10 away from 120 and asks a second time.
    show.ResetMouseTimerTimer();
    EXPECT_FALSE(resetMouseTimer.enabled);
    EXPECT_FALSE(show.InputIgnored);
    password.verdict = Verdict::Accepted;
    Send(0x0200, 130, 100);  // more than 5 from the position before the dialog
    EXPECT_EQ(fakes::Only(log, {"verify"}).size(), 2u);
    EXPECT_TRUE(Ended());
}

// F12's request to open the address must not outlive a refusal. The plain key that ends the show
// later replaces it, so FormClose opens nothing.
TEST_F(ShowTest, F12RefusedThenPlainKeyAcceptedOpensNothing) {
    password.platform = 1;
    WriteData(GoodLines());
    StartWatching();
    Send(0x0100, 0, 0, 0x7B);
    ASSERT_FALSE(Ended());
    show.ResetMouseTimerTimer();
    password.verdict = Verdict::Accepted;
    Send(0x0100, 0, 0, 'A');
    ASSERT_TRUE(Ended());
    show.FormClose();
    EXPECT_TRUE(fakes::Only(log, {"Open"}).empty());
}

// The counterpart of the refused case: the F12 choice has to survive the password dialog until
// FormClose uses it.
TEST_F(ShowTest, F12AcceptedOpensTheAddressOnClose) {
    password.platform = 1;
    password.verdict = Verdict::Accepted;
    WriteData(GoodLines());
    StartWatching();
    Send(0x0100, 0, 0, 0x7B);
    show.FormClose();
    EXPECT_EQ(fakes::Only(log, {"Open"}), (fakes::Log{"Open http://example.com/"}));
}

// After EndShow a further request returns without a trace, so the cursor is not stepped again and
// CloseTimer is not started twice.
TEST_F(ShowTest, NoSecondEndOnceClosingIsAllowed) {
    WriteData(GoodLines());
    StartWatching();
    show.EndShow();
    log.clear();
    show.AskPasswordAndEnd();
    EXPECT_TRUE(log.empty());
}

}  // namespace
