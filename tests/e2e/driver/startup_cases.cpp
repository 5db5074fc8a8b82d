// Start-up: every way Windows starts the saver, the instance mutex and the
// foreign-window check, seen from outside the process.
#include "bench.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace e2e {
namespace {

// ---- what is built yet ---------------------------------------------------------
// FORM NOT BUILT YET: while a mode's form is missing, that mode ends at once
// with exit code 0. Set the flag when the show window, the settings dialog or
// the preview painter lands; the cases below then wait for the form and end
// it the way a user does.
constexpr bool kShowBuilt = true;
constexpr bool kDialogBuilt = true;
constexpr bool kPreviewBuilt = true;

// What a command line selects, and so how the process is expected to end.
enum class Mode {
    Show,            // full-screen show until input
    Dialog,          // settings dialog, owned by the window in front, until closed
    UnownedDialog,   // the same without arguments: no owner window
    Preview,         // paints into the target until it is hidden
    ChangePassword,  // the system's password change, then ends
    Nothing,         // ends at once: /p or /a without a usable handle
};

const char* ModeName(Mode mode) {
    switch (mode) {
    case Mode::Show: return "show";
    case Mode::Dialog: return "settings dialog";
    case Mode::UnownedDialog: return "settings dialog without owner";
    case Mode::Preview: return "preview";
    case Mode::ChangePassword: return "password change";
    case Mode::Nothing: return "nothing";
    }
    return "?";
}

// {HWND} in a command line stands for a window of the bench's own, in
// decimal; {HEX} for the same handle as 0x... hexadecimal.
struct StartCase {
    const char* arguments;
    Mode mode;
};

std::ostream& operator<<(std::ostream& out, const StartCase& c) {
    return out << "'" << c.arguments << "' -> " << ModeName(c.mode);
}

std::string Expand(std::string arguments, HWND window) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    for (auto [token, value] : {std::pair<std::string, std::string>{"{HWND}", HandleArgument(window)},
                                {"{HEX}", hex}}) {
        for (size_t at; (at = arguments.find(token)) != std::string::npos;)
            arguments.replace(at, token.size(), value);
    }
    return arguments;
}

bool CoversScreen(const WindowInfo& w) {
    return w.Rect.left <= 0 && w.Rect.top <= 0 && w.Rect.right >= ScreenWidth() &&
           w.Rect.bottom >= ScreenHeight();
}

const char* const kDialogCaption = "Settings...";

// Every case runs with a window of the bench's own in front, which the saver
// takes for its owner window in the show and dialog modes, and with the
// sample show's settings and movie (no preview picture or icon: the preview
// bounces the built-in icon over black).
class StartupTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SampleDataLines().size(), 24u) << "no sample show at " << Bench().SampleShow;
        ASSERT_TRUE(owner.BringToFront()) << "the bench cannot take the foreground";
    }

    // The process ends within the bound with exit code 0 and never shows a window.
    static void ExpectEndsAtOnce(Saver& saver) {
        ASSERT_TRUE(saver.Started());
        const auto code = saver.WaitForExit(kEndsAtOnceMs);
        ASSERT_TRUE(code.has_value()) << saver.CommandLine() << " still runs after " << kEndsAtOnceMs
                                      << " ms; windows:\n" << saver.DescribeWindowsSeen();
        EXPECT_EQ(*code, 0u) << saver.CommandLine();
        EXPECT_TRUE(saver.VisibleWindowsSeen().empty())
            << saver.CommandLine() << " showed:\n" << saver.DescribeWindowsSeen();
    }

    static void ExpectExitCodeZero(Saver& saver, DWORD timeoutMs) {
        const auto code = saver.WaitForExit(timeoutMs);
        ASSERT_TRUE(code.has_value()) << saver.CommandLine() << " did not end; windows:\n"
                                      << saver.DescribeWindowsSeen();
        EXPECT_EQ(*code, 0u) << saver.CommandLine();
    }

    static bool Built(Mode mode) {
        switch (mode) {
        case Mode::Show: return kShowBuilt;
        case Mode::Dialog:
        case Mode::UnownedDialog: return kDialogBuilt;
        case Mode::Preview: return kPreviewBuilt;
        case Mode::ChangePassword:
        case Mode::Nothing: return false;
        }
        return false;
    }

    // Waits until a started mode that stays is up: the show's full-screen
    // window, the dialog's window, the preview's first (black) frame. The
    // window that came up is kept in `up`.
    testing::AssertionResult WaitUntilUp(Saver& saver, Mode mode, PreviewHost& host) {
        up.reset();
        switch (mode) {
        case Mode::Show:
            up = saver.WaitForWindow(kWindowAppearsMs, CoversScreen);
            if (!up) return testing::AssertionFailure() << "no full-screen window; seen:\n" << saver.DescribeWindowsSeen();
            if (!saver.WaitUntil(kWindowAppearsMs, [&] { return GetForegroundWindow() == up->Handle && Painted(up->Handle); }))
                return testing::AssertionFailure() << "the show window was not activated and painted";
            break;
        case Mode::Dialog:
        case Mode::UnownedDialog:
            up = saver.WaitForWindow(kWindowAppearsMs, [](const WindowInfo& w) { return w.Caption == kDialogCaption; });
            if (!up) return testing::AssertionFailure() << "no dialog; seen:\n" << saver.DescribeWindowsSeen();
            // Activated and painted; an owned one has disabled its owner.
            if (!saver.WaitUntil(kWindowAppearsMs, [&] {
                    return GetForegroundWindow() == up->Handle && Painted(up->Handle) &&
                           (mode == Mode::UnownedDialog || !IsWindowEnabled(owner.Handle()));
                }))
                return testing::AssertionFailure() << "the dialog was not activated and painted";
            break;
        case Mode::Preview:
            // Hidden before the painter first saw it visible, the target
            // would keep it waiting: it is hidden only once it is painted.
            if (!saver.WaitUntil(kWindowAppearsMs, [&] { return MostlyColour(host.Target.Handle(), 0); }))
                return testing::AssertionFailure() << "nothing painted black into the target";
            break;
        case Mode::ChangePassword:
        case Mode::Nothing:
            return testing::AssertionFailure() << ModeName(mode) << " does not stay";
        }
        if (!saver.Running()) return testing::AssertionFailure() << "it ended while up";
        return testing::AssertionSuccess();
    }

    // Ends a mode that is up the way a user or Windows does: the show on a
    // key press, the dialog on closing it, the preview on hiding its target.
    void EndIt(Saver& saver, Mode mode, PreviewHost& host) {
        switch (mode) {
        case Mode::Show: PressKey('A'); break;
        case Mode::Dialog:
        case Mode::UnownedDialog: PostMessageA(up->Handle, WM_CLOSE, 0, 0); break;
        case Mode::Preview: host.Target.Hide(); break;
        case Mode::ChangePassword:
        case Mode::Nothing: break;
        }
        ExpectExitCodeZero(saver, kEndsAfterInputMs);
    }

    // Runs a start through its mode to the end.
    void RunToTheEnd(const std::string& arguments, Mode mode, PreviewHost& host) {
        // The bench's owner, not the preview host made since, is in front.
        ASSERT_TRUE(owner.BringToFront());
        Saver saver(arguments);
        ASSERT_TRUE(saver.Started());
        if (!Built(mode)) {
            // FORM NOT BUILT YET (or a mode without one): it ends at once.
            if (mode == Mode::Preview) host.Target.Hide();
            return ExpectEndsAtOnce(saver);
        }
        ASSERT_TRUE(WaitUntilUp(saver, mode, host)) << arguments;
        const bool dialog = mode == Mode::Dialog || mode == Mode::UnownedDialog;
        if (dialog) {
            // The dialog disables its owner window until it closes.
            EXPECT_EQ(IsWindowEnabled(owner.Handle()) == FALSE, mode == Mode::Dialog) << arguments;
        }
        EndIt(saver, mode, host);
        if (dialog) EXPECT_TRUE(IsWindowEnabled(owner.Handle())) << arguments << ": the owner stays disabled";
        if (mode == Mode::Preview)
            EXPECT_TRUE(saver.VisibleWindowsSeen().empty()) << "the preview showed:\n" << saver.DescribeWindowsSeen();
    }

    std::optional<WindowInfo> up;
    TestWindow owner{"Bench owner", RECT{600, 300, 900, 500}};
    ScopedIniValue showFolder{"Path", MakeShowFolder("startup", SampleDataLines(), /*withMovie=*/true)};
};

// ---- each command line runs its mode and ends with exit code 0 ----------------

class CommandLineTest : public StartupTest, public testing::WithParamInterface<StartCase> {};

TEST_P(CommandLineTest, RunsItsModeAndEndsWithExitCodeZero) {
    PreviewHost host;
    const HWND handle = GetParam().mode == Mode::ChangePassword ? owner.Handle() : host.Target.Handle();
    RunToTheEnd(Expand(GetParam().arguments, handle), GetParam().mode, host);
}

INSTANTIATE_TEST_SUITE_P(
    ModeTable, CommandLineTest,
    testing::Values(StartCase{"", Mode::UnownedDialog}, StartCase{"/s", Mode::Show}, StartCase{"/S", Mode::Show},
                    StartCase{"-s", Mode::Show}, StartCase{"/c", Mode::Dialog},
                    StartCase{"-C", Mode::Dialog}, StartCase{"xc", Mode::Dialog},
                    StartCase{"/c:1234", Mode::Dialog}, StartCase{"/config", Mode::Dialog},
                    StartCase{"/p {HWND}", Mode::Preview}, StartCase{"/P {HWND}", Mode::Preview},
                    StartCase{"/p {HEX}", Mode::Preview}, StartCase{"/a {HWND}", Mode::ChangePassword},
                    StartCase{"/a {HWND} extra", Mode::ChangePassword}));

INSTANTIATE_TEST_SUITE_P(
    OddOnes, CommandLineTest,
    testing::Values(StartCase{"/x", Mode::Show}, StartCase{"c", Mode::Show}, StartCase{"/p", Mode::Show},
                    StartCase{"/a", Mode::Show}, StartCase{"/p:1234", Mode::Show},
                    StartCase{"/preview {HWND}", Mode::Show},
                    StartCase{"/p abc", Mode::Nothing}, StartCase{"/p 12ab", Mode::Nothing},
                    StartCase{"/p 0", Mode::Nothing}, StartCase{"/p 2147483648", Mode::Nothing},
                    StartCase{"/a abc", Mode::Nothing}));

// ---- the instance mutex ------------------------------------------------------

// While a show or preview holds the mutex, a new show or preview ends at once
// and the other modes run as usual.
class MutexHeldTest : public CommandLineTest {};

TEST_P(MutexHeldTest, OnlyShowAndPreviewEndAtOnce) {
    HeldMutex mutex;
    ASSERT_TRUE(mutex.Created());
    ASSERT_FALSE(mutex.AlreadyExisted()) << "another saver is still alive";
    PreviewHost host;
    const HWND handle = GetParam().mode == Mode::ChangePassword ? owner.Handle() : host.Target.Handle();
    const std::string arguments = Expand(GetParam().arguments, handle);
    if (GetParam().mode == Mode::Show || GetParam().mode == Mode::Preview) {
        Saver saver(arguments);
        ExpectEndsAtOnce(saver);
        EXPECT_TRUE(IsWindowVisible(host.Target.Handle())) << "the bench's preview target was hidden";
    } else {
        RunToTheEnd(arguments, GetParam().mode, host);
    }
}

INSTANTIATE_TEST_SUITE_P(OnePerMode, MutexHeldTest,
                         testing::Values(StartCase{"/s", Mode::Show}, StartCase{"/p {HWND}", Mode::Preview},
                                         StartCase{"/c", Mode::Dialog}, StartCase{"", Mode::UnownedDialog},
                                         StartCase{"/a {HWND}", Mode::ChangePassword}));

// ---- a later start while a show or preview runs ------------------------------

struct LaterStart {
    StartCase first, later;
};

std::ostream& operator<<(std::ostream& out, const LaterStart& c) {
    return out << c.later << " while " << c.first;
}

class LaterStartTest : public StartupTest, public testing::WithParamInterface<LaterStart> {};

// A running show or preview holds the mutex: a later show or preview ends at
// once and leaves it undisturbed. Once it has ended the mutex is gone, and the
// same later start runs.
TEST_P(LaterStartTest, EndsAtOnceAndTheFirstGoesOn) {
    const auto [first, later] = GetParam();
    if (!Built(first.mode)) GTEST_SKIP() << "FORM NOT BUILT YET: " << ModeName(first.mode);
    PreviewHost firstHost(100), laterHost(700);
    Saver running(Expand(first.arguments, firstHost.Target.Handle()));
    ASSERT_TRUE(WaitUntilUp(running, first.mode, firstHost)) << running.CommandLine();
    EXPECT_TRUE(MutexExists()) << "a running " << ModeName(first.mode) << " holds the mutex";
    {
        Saver second(Expand(later.arguments, laterHost.Target.Handle()));
        ExpectEndsAtOnce(second);
    }
    if (first.mode == Mode::Preview && later.mode == Mode::Preview)
        EXPECT_TRUE(MostlyColour(laterHost.Target.Handle(), 0xFFFFFF)) << "the later preview painted";
    ASSERT_TRUE(running.Running()) << "the first one ended";
    if (up) EXPECT_TRUE(IsWindowVisible(up->Handle)) << "the first one's window went away";
    EndIt(running, first.mode, firstHost);
    EXPECT_FALSE(MutexExists()) << "the mutex outlived its process";
    RunToTheEnd(Expand(later.arguments, laterHost.Target.Handle()), later.mode, laterHost);
}

INSTANTIATE_TEST_SUITE_P(ShowAndPreview, LaterStartTest,
                         testing::Values(LaterStart{{"/s", Mode::Show}, {"/s", Mode::Show}},
                                         LaterStart{{"/s", Mode::Show}, {"/p {HWND}", Mode::Preview}},
                                         LaterStart{{"/p {HWND}", Mode::Preview}, {"/s", Mode::Show}},
                                         LaterStart{{"/p {HWND}", Mode::Preview}, {"/p {HWND}", Mode::Preview}}));

// ---- the foreign window ------------------------------------------------------

TEST_F(StartupTest, ForeignWindowWithOwnerBringsTheOwnerToFrontAndEndsAtOnce) {
    TestWindow foreignOwner{"Foreign owner", RECT{20, 20, 320, 220}};
    const auto foreign = MakeForeignWindow(foreignOwner.Handle());
    ASSERT_TRUE(owner.BringToFront());
    const DWORD start = GetTickCount();
    Saver saver("/s");
    ExpectEndsAtOnce(saver);
    EXPECT_TRUE(WaitUntilActivated(foreignOwner.Handle(), start, kEndsAfterInputMs))
        << "the foreign window's owner was not brought to the front";
    // The saver then brings back the window that was in front at its start,
    // but under Wine that second call is lost while the bench has not yet
    // handled the first activation (both windows are on one thread), so the
    // final foreground window tells nothing here.
}

TEST_F(StartupTest, ForeignWindowWithoutOwnerIsIgnored) {
    const auto foreign = MakeForeignWindow(nullptr);
    ASSERT_TRUE(owner.BringToFront());
    PreviewHost host;
    RunToTheEnd("/s", Mode::Show, host);
}

// The check looks for class and caption together.
TEST_F(StartupTest, WindowsMatchingOnlyClassOrCaptionAreIgnored) {
    TestWindow foreignOwner{"Foreign owner", RECT{20, 20, 320, 220}};
    TestWindow classOnly{"D98", RECT{40, 40, 240, 140}, foreignOwner.Handle(), "TD97"};
    TestWindow captionOnly{"D97", RECT{60, 60, 260, 160}, foreignOwner.Handle(), "TD98"};
    ASSERT_TRUE(owner.BringToFront());
    const DWORD start = GetTickCount();
    PreviewHost host;
    RunToTheEnd("/s", Mode::Show, host);
    EXPECT_FALSE(WasActivated(foreignOwner.Handle(), start));
}

// The installed file names itself in Explorer's properties: its version
// resource, read the way Windows reads it.
TEST(Release, VersionResourceNamesTheProduct) {
    const std::string& file = Bench().Saver;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource in " << file;
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, info.data()));
    auto text = [&](const char* name) -> std::string {
        void* value = nullptr;
        UINT length = 0;
        const std::string path = std::string("\\StringFileInfo\\040904E4\\") + name;
        if (!VerQueryValueA(info.data(), path.c_str(), &value, &length) || !value) return "";
        return static_cast<const char*>(value);
    };
    EXPECT_EQ(text("ProductName"), "SwfSaver");
    EXPECT_EQ(text("OriginalFilename"), "SwfSaver.scr");
    EXPECT_NE(text("FileDescription").find("screen saver"), std::string::npos) << text("FileDescription");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_NE(fixed->dwFileVersionMS | fixed->dwFileVersionLS, 0u) << "version 0.0.0.0";
    char version[32];
    std::snprintf(version, sizeof version, "%lu.%lu.%lu", fixed->dwProductVersionMS >> 16,
                  fixed->dwProductVersionMS & 0xFFFF, fixed->dwProductVersionLS >> 16);
    EXPECT_EQ(text("ProductVersion"), version) << "the text and the numbers disagree";
}

}  // namespace
}  // namespace e2e
