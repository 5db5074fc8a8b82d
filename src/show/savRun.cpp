#include "show/savRun.h"

#include <cstdlib>
#include <exception>

#include "settings/globals.h"
#include "settings/ini.h"
#include "settings/system_library.h"

namespace savRun {

namespace {

// Far more steps than any real counter needs; a broken counter that never
// reaches the goal stops here.
constexpr int kMaxCursorSteps = 10000;

void StepUntil(saver::Cursor& cursor, bool show, bool (*done)(int)) {
    for (int i = 0; i < kMaxCursorSteps; ++i) {
        if (done(cursor.ShowCursor(show))) return;
    }
}

bool Negative(int counter) { return counter < 0; }
bool NotNegative(int counter) { return counter >= 0; }

const char* const kPasswordKey = "Control Panel\\desktop";
const char* const kPasswordValue = "ScreenSaveUsePassword";
constexpr int kPlatformWin9x = 1;

}  // namespace

void DriveCursorShown(saver::Cursor& cursor) {
    StepUntil(cursor, false, Negative);
    StepUntil(cursor, true, NotNegative);
}

void DriveCursorHidden(saver::Cursor& cursor) {
    StepUntil(cursor, true, NotNegative);
    StepUntil(cursor, false, Negative);
}

FullScreenShow::FullScreenShow(const ShowPorts& ports) : p_(ports) {}

int FullScreenShow::GetMasterVolume() { return saver::GetMasterVolume(p_.mixer); }

void FullScreenShow::SetMasterVolume(int volume) { saver::SetMasterVolume(p_.mixer, volume); }

// ---- creation ---------------------------------------------------------------

void FullScreenShow::FormCreate() {
    savGlobal::StartVolume = GetMasterVolume();
    LoadShowSettings();
    InputIgnored = true;
    p_.system.SetScreenSaverRunning(true);
}

void FullScreenShow::LoadShowSettings() {
    std::string showFolder;
    {
        const auto ini = p_.ini.Open(savGlobal::DeriveIniFileName(p_.ini.ModulePath()));
        showFolder = settings::ReadShowFolder(*ini);
        iniVolume_ = settings::ReadStoredVolume(*ini);
    }
    MovieFile = settings::ShowFilePath(showFolder, settings::kMovieFile);
    try {
        settings::LoadShowSettingsFile(p_.files, showFolder, settings::kShowWindowSettings, *this);
    } catch (const std::exception&) {
        // The show reports nothing: what was applied before the failing
        // line stays in force.
    }
    iniVolume_ = -1;
}

void FullScreenShow::OnBannerText(const std::string& text) {
    if (text.empty()) {
        p_.banner.SetVisible(false);
        return;
    }
    p_.banner.SetVisible(true);
    BannerText = text;
}

void FullScreenShow::OnWebAddress(const std::string& text) {
    if (text.empty()) {
        WebAddressSet = false;
        return;
    }
    WebAddress = text;
    WebAddressSet = true;
}

void FullScreenShow::OnBackgroundColor(std::uint32_t rrggbb) { p_.movie.SetBackgroundColor(rrggbb); }

void FullScreenShow::OnBannerColor(std::uint32_t bbggrr) { p_.banner.SetColor(bbggrr); }

void FullScreenShow::OnBannerTextColor(std::uint32_t bbggrr) { p_.banner.SetFontColor(bbggrr); }

void FullScreenShow::OnCursorVisible(bool visible) {
    CursorVisible = visible;
    if (visible) {
        DriveCursorShown(p_.cursor);
    } else {
        DriveCursorHidden(p_.cursor);
    }
}

void FullScreenShow::OnQuality(const std::string& quality) { p_.movie.SetQuality2(quality); }

void FullScreenShow::OnSoundMode(std::int32_t mode) {
    if (mode == 0) {
        SetMasterVolume(0);
    } else if (mode != 1) {
        SetMasterVolume(iniVolume_ == settings::kNoStoredVolume ? savGlobal::StartVolume : iniVolume_);
    }
}

// ---- showing and the first activation ---------------------------------------

void FullScreenShow::FormShow() {
    p_.window.ProcessMessages();
    const int width = p_.window.ScreenWidth();
    const int height = p_.window.ScreenHeight();
    p_.window.SetBounds(0, 0, width, height);
    if (p_.banner.IsVisible()) {
        p_.banner.SetCaption(BannerText);
        p_.banner.SetVisible(true);
        p_.movie.SetBounds(0, kBannerHeight, width, height - kBannerHeight);
    } else {
        p_.movie.SetBounds(0, 0, width, height);
    }
    if (p_.files.FileExists(MovieFile)) {
        p_.movie.SetMovie(MovieFile);
        p_.movie.Play();
    } else {
        p_.movie.SetVisible(false);
    }
    p_.system.ShowTaskBar(false);
}

void FullScreenShow::FormActivate() {
    if (ShowActivated) return;
    ShowActivated = true;
    OpenWebOnClose = false;
    LastMouseX = 0;
    LastMouseY = 0;
    p_.window.InstallMessageHook();
    p_.window.RaiseApplicationWindow();
    InputIgnored = false;
}

// ---- the input watch ----------------------------------------------------------

void FullScreenShow::AppMessage(Message& msg) {
    if (InputIgnored) return;
    saver::RightPressToLeftPress(msg);

    bool counts = false;
    bool f12 = false;
    switch (msg.message) {
    case saver::kWmMouseMove:
        counts = !CursorVisible && MouseMovedFar(msg.x, msg.y);
        break;
    case saver::kWmKeyDown:
        counts = true;
        f12 = msg.wParam == saver::kVkF12;
        break;
    case saver::kWmLButtonDown:
    case saver::kWmMButtonDown:
        counts = !CursorVisible;
        break;
    default:
        break;
    }
    if (!counts) return;
    InputIgnored = true;
    OpenWebOnClose = f12;
    AskPasswordAndEnd();
}

bool FullScreenShow::MouseMovedFar(int x, int y) {
    bool far = false;
    if (LastMouseX != 0) {
        far = std::abs(LastMouseX - x) > 5 || std::abs(LastMouseY - y) > 5;
    }
    LastMouseX = x;
    LastMouseY = y;
    return far;
}

void FullScreenShow::AskPasswordAndEnd() {
    if (ClosingAllowed) return;
    if (p_.password.PlatformId() != kPlatformWin9x) {
        EndShow();
        return;
    }
    const PasswordServices::DwordLookup use = p_.password.ReadUserDword(kPasswordKey, kPasswordValue);
    if (!use.keyOpened || use.value.value_or(0) == 0) {
        EndShow();
        return;
    }

    if (!CursorVisible) p_.cursor.ShowCursor(true);
    const std::optional<std::string> directory = p_.password.SystemDirectory();
    if (!directory) {
        EndShow();
    } else {
        const PasswordServices::Verdict verdict =
            p_.password.VerifyScreenSavePwd(settings::SystemLibraryPath(*directory, "PASSWORD.CPL"));
        if (verdict != PasswordServices::Verdict::Refused) EndShow();
    }
    if (!CursorVisible) p_.cursor.ShowCursor(false);
    p_.resetMouseTimer.SetEnabled(true);
}

// ---- ending ---------------------------------------------------------------------

void FullScreenShow::EndShow() {
    p_.system.SetScreenSaverRunning(false);
    DriveCursorShown(p_.cursor);
    ClosingAllowed = true;
    p_.closeTimer.SetEnabled(true);
}

void FullScreenShow::CloseTimerTimer() { p_.window.Close(); }

void FullScreenShow::ResetMouseTimerTimer() {
    p_.resetMouseTimer.SetEnabled(false);
    InputIgnored = false;
}

void FullScreenShow::FormClose() {
    p_.system.SetScreenSaverRunning(false);
    DriveCursorShown(p_.cursor);
    if (OpenWebOnClose && WebAddressSet) {
        if (const auto address = saver::WebAddressToOpen(WebAddress)) p_.shell.Open(*address);
    }
    p_.system.ShowTaskBar(true);
}

void FullScreenShow::FormDestroy() { SetMasterVolume(savGlobal::StartVolume); }

}  // namespace savRun
