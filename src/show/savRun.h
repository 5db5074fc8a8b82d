// The full-screen show (unit savRun): what TfrmFullScreen decides when it is
// created, shown, activated, watched, ended and closed. The Win32 form calls
// these handlers from its events and implements the ports below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/show_settings.h"
#include "show/ports.h"

namespace savRun {

// The banner above the movie (panPressF12).
class BannerPanel : public saver::Visible {
public:
    virtual void SetCaption(const std::string& text) = 0;
    // Windows colour values 0x00BBGGRR.
    virtual void SetColor(std::uint32_t bbggrr) = 0;
    virtual void SetFontColor(std::uint32_t bbggrr) = 0;
};

// The show window itself and the application around it.
class ShowWindow {
public:
    virtual ~ShowWindow() = default;
    // The application's process-messages step.
    virtual void ProcessMessages() = 0;
    // GetSystemMetrics(SM_CXSCREEN / SM_CYSCREEN).
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
    virtual void SetBounds(int left, int top, int width, int height) = 0;
    // Install the show's AppMessage as the application's message hook.
    virtual void InstallMessageHook() = 0;
    // Raise the application window above the windows that lie over it
    // (GetWindow GW_HWNDPREV to the top, then SetWindowPos).
    virtual void RaiseApplicationWindow() = 0;
    // Ask the window to close (it then asks FormCloseQuery).
    virtual void Close() = 0;
};

// System state the show changes and puts back.
class ShowSystem {
public:
    virtual ~ShowSystem() = default;
    // SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, running ? 1 : 0, ...).
    virtual void SetScreenSaverRunning(bool running) = 0;
    // ShowWindow(FindWindowA("Shell_TrayWnd", nil), SW_SHOWNORMAL / SW_HIDE).
    virtual void ShowTaskBar(bool show) = 0;
};

// The Windows 9x screen-saver password services.
class PasswordServices {
public:
    virtual ~PasswordServices() = default;
    // GetVersionExA's dwPlatformId (1 = Windows 9x).
    virtual int PlatformId() = 0;

    struct DwordLookup {
        bool keyOpened = false;                // the key exists below HKEY_CURRENT_USER
        std::optional<std::uint32_t> value;    // missing or not a 32-bit number: none
    };
    // Open key below HKEY_CURRENT_USER without creating it, read a 32-bit
    // value, close the key.
    virtual DwordLookup ReadUserDword(const std::string& key, const std::string& name) = 0;

    // GetSystemDirectoryA; nothing when it does not fit its 260-character buffer.
    virtual std::optional<std::string> SystemDirectory() = 0;

    enum class Verdict { LibraryNotLoaded, NoEntry, Refused, Accepted };
    // Load the library, find VerifyScreenSavePwd, call it with the show
    // window's handle, release the library.
    virtual Verdict VerifyScreenSavePwd(const std::string& libraryPath) = 0;
};

using saver::Message;

inline constexpr int kBannerHeight = 25;

// Drive the cursor counter to exactly 0 (shown) or exactly -1 (hidden). The
// loops stop after a bounded number of calls, so a counter that never moves
// cannot hold the program.
void DriveCursorShown(saver::Cursor& cursor);
void DriveCursorHidden(saver::Cursor& cursor);

struct ShowPorts {
    saver::Cursor& cursor;
    saver::Mixer& mixer;
    saver::Shell& shell;
    settings::ShowFolderFiles& files;
    saver::MovieControl& movie;     // ShockwaveFlash1
    BannerPanel& banner;            // panPressF12
    saver::Timer& closeTimer;       // CloseTimer, 100 ms
    saver::Timer& resetMouseTimer;  // ResetMouseTimer, 1000 ms
    ShowWindow& window;
    ShowSystem& system;
    PasswordServices& password;
    saver::IniFiles& ini;
};

class FullScreenShow : private settings::ShowSettingsSink {
public:
    explicit FullScreenShow(const ShowPorts& ports);

    // Form events.
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery() const { return ClosingAllowed; }
    void FormClose();
    void FormDestroy();
    void CloseTimerTimer();
    void ResetMouseTimerTimer();

    // The application's message hook; may change msg.message, never
    // consumes the message.
    void AppMessage(Message& msg);

    bool MouseMovedFar(int x, int y);
    void AskPasswordAndEnd();
    void EndShow();

    int GetMasterVolume();
    void SetMasterVolume(int volume);

    // The ini file ("Path", "Volume"), then Data.dat, each value applied as
    // soon as it is read; a failure while Data.dat is read is swallowed.
    void LoadShowSettings();

    // State of the show (fields of the window and globals of savRun).
    bool OpenWebOnClose = false;
    bool ClosingAllowed = false;
    bool InputIgnored = false;
    int LastMouseX = 0;
    int LastMouseY = 0;
    bool ShowActivated = false;
    bool CursorVisible = false;

    // Shared values of the show (StartVolume is savGlobal's).
    std::string MovieFile;
    std::string BannerText;
    std::string WebAddress;
    bool WebAddressSet = false;

private:
    // Data.dat, each value applied as soon as it is read.
    void OnBannerText(const std::string& text) override;
    void OnWebAddress(const std::string& address) override;
    void OnBackgroundColor(std::uint32_t rrggbb) override;
    void OnBannerColor(std::uint32_t bbggrr) override;
    void OnBannerTextColor(std::uint32_t bbggrr) override;
    void OnCursorVisible(bool visible) override;
    void OnQuality(const std::string& quality2) override;
    void OnSoundMode(std::int32_t soundMode) override;

    ShowPorts p_;
    int iniVolume_ = -1;  // "Volume" while the settings are read
};

}  // namespace savRun
