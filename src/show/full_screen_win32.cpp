// TfrmFullScreen: the show window. The decisions are savRun's
// (show/savRun.h); this file builds the window's controls and implements the
// ports with the real system calls.
#include "flash/shockwave_flash.h"
#include "forms/forms.h"
#include "ports/saver_ports.h"
#include "settings/win32.h"
#include "show/savRun.h"
#include "startup/modes.h"
#include "settings/system_library.h"

namespace {

using forms::Application;

// ---- ports over the system ------------------------------------------------

class SystemCursor : public saver::Cursor {
public:
    int ShowCursor(bool show) override { return ::ShowCursor(show ? TRUE : FALSE); }
};

class TimerPort : public saver::Timer {
public:
    explicit TimerPort(forms::TTimer& timer) : timer_(timer) {}
    void SetEnabled(bool enabled) override { timer_.SetEnabled(enabled); }

private:
    forms::TTimer& timer_;
};

class BannerPort : public savRun::BannerPanel {
public:
    explicit BannerPort(forms::TPanel& panel) : panel_(panel) {}
    void SetVisible(bool visible) override { panel_.SetVisible(visible); }
    bool IsVisible() const override { return panel_.Visible(); }
    void SetCaption(const std::string& text) override { panel_.SetCaption(text); }
    void SetColor(std::uint32_t bbggrr) override { panel_.SetColor(COLORREF(bbggrr)); }
    void SetFontColor(std::uint32_t bbggrr) override {
        forms::TFont font = panel_.Font();
        font.Color = COLORREF(bbggrr);
        panel_.SetFont(font);
    }

private:
    forms::TPanel& panel_;
};

class ShowSystemPort : public savRun::ShowSystem {
public:
    void SetScreenSaverRunning(bool running) override {
        BOOL previous = FALSE;
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, running ? 1 : 0, &previous, 0);
    }
    void ShowTaskBar(bool show) override {
        if (HWND tray = FindWindowA("Shell_TrayWnd", nullptr))
            ShowWindow(tray, show ? SW_SHOWNORMAL : SW_HIDE);
    }
};

class PasswordPort : public savRun::PasswordServices {
public:
    explicit PasswordPort(forms::TForm& owner) : owner_(owner) {}

    int PlatformId() override {
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = sizeof info;  // 148
        if (!GetVersionExA(&info)) return VER_PLATFORM_WIN32_NT;
        return int(info.dwPlatformId);
    }
    DwordLookup ReadUserDword(const std::string& key, const std::string& name) override {
        DwordLookup result;
        forms::TRegistry registry(HKEY_CURRENT_USER);
        result.keyOpened = registry.OpenKeyReadOnly(key);
        if (result.keyOpened) result.value = registry.ReadDword(name);
        return result;
    }
    std::optional<std::string> SystemDirectory() override {
        char buffer[settings::kSystemDirectoryBufferSize] = {};
        UINT n = GetSystemDirectoryA(buffer, settings::kSystemDirectoryBufferSize);
        return settings::SystemDirectoryText(buffer, n);
    }
    Verdict VerifyScreenSavePwd(const std::string& libraryPath) override {
        HMODULE library = LoadLibraryA(libraryPath.c_str());
        if (!library) return Verdict::LibraryNotLoaded;
        using Verify = BOOL(WINAPI*)(HWND);
        auto verify = reinterpret_cast<Verify>(
            reinterpret_cast<void*>(GetProcAddress(library, "VerifyScreenSavePwd")));
        Verdict verdict = Verdict::NoEntry;
        if (verify) verdict = verify(owner_.Handle()) ? Verdict::Accepted : Verdict::Refused;
        FreeLibrary(library);
        return verdict;
    }

private:
    forms::TForm& owner_;
};

// ---- the window -------------------------------------------------------------

class TfrmFullScreen : public forms::TForm, private savRun::ShowWindow {
public:
    TfrmFullScreen()
        : TForm("TfrmFullScreen", forms::TBorderStyle::bsNone, /*stay_on_top=*/true),
          backPanel(this),
          ShockwaveFlash1(&backPanel, flash::WriteStoredState(flash::ShowFormMovieState())),
          panPressF12(&backPanel),
          mixer_port_(Mixer),
          close_timer_port_(CloseTimer),
          reset_timer_port_(ResetMouseTimer),
          movie_port_(ShockwaveFlash1),
          banner_port_(panPressF12),
          password_port_(*this),
          show_(savRun::ShowPorts{cursor_, mixer_port_, shell_, settings::SystemFiles(), movie_port_,
                                  banner_port_, close_timer_port_, reset_timer_port_, *this,
                                  system_port_, password_port_, ini_port_}) {
        SetColor(RGB(0, 0, 0));
        SetCaption("Full Screen - Screen Saver Window ");

        backPanel.SetColor(RGB(0, 0, 0));
        backPanel.SetAlign(forms::TAlign::alClient);

        panPressF12.SetVisible(false);
        panPressF12.SetHeight(savRun::kBannerHeight);
        panPressF12.SetAlign(forms::TAlign::alTop);
        panPressF12.SetColor(RGB(0, 0, 0));
        forms::TFont banner_font;
        banner_font.Name = "Arial";
        banner_font.Height = -16;
        banner_font.Bold = true;
        banner_font.Color = RGB(255, 255, 255);
        panPressF12.SetFont(banner_font);

        ShockwaveFlash1.EndScriptsOnInput(true);

        CloseTimer.SetInterval(100);
        CloseTimer.OnTimer = [this] { show_.CloseTimerTimer(); };
        ResetMouseTimer.OnTimer = [this] { show_.ResetMouseTimerTimer(); };

        Create();
    }

    forms::TPanel backPanel;
    flash::TShockwaveFlash ShockwaveFlash1;
    forms::TPanel panPressF12;
    forms::TTimer CloseTimer;
    forms::TTimer ResetMouseTimer;
    forms::TAudioMixer Mixer{0};

    void FormCreate() override { show_.FormCreate(); }
    void FormShow() override { show_.FormShow(); }
    void FormActivate() override { show_.FormActivate(); }
    void FormCloseQuery(bool& CanClose) override { CanClose = show_.FormCloseQuery(); }
    void FormClose(forms::TCloseAction&) override { show_.FormClose(); }
    void FormDestroy() override { show_.FormDestroy(); }

private:
    // savRun::ShowWindow
    void ProcessMessages() override { Application().ProcessMessages(); }
    int ScreenWidth() override { return GetSystemMetrics(SM_CXSCREEN); }
    int ScreenHeight() override { return GetSystemMetrics(SM_CYSCREEN); }
    void SetBounds(int left, int top, int width, int height) override {
        TForm::SetBounds(left, top, width, height);
    }
    void InstallMessageHook() override {
        Application().OnMessage = [this](MSG& msg, bool&) {
            savRun::Message m{msg.message, msg.wParam, msg.pt.x, msg.pt.y};
            show_.AppMessage(m);
            msg.message = m.message;
        };
    }
    void RaiseApplicationWindow() override {
        HWND app = Application().Handle();
        HWND top = app;
        // Bounded: a z-order that changes while it is walked cannot hold us.
        for (int i = 0; i < 100000; ++i) {
            HWND above = GetWindow(top, GW_HWNDPREV);
            if (!above) break;
            top = above;
        }
        SetWindowPos(app, top, 0, 0, 0, 0, 0);
    }
    void Close() override { TForm::Close(); }

    SystemCursor cursor_;
    ports::MixerPort mixer_port_;
    ports::SystemShell shell_;
    TimerPort close_timer_port_;
    TimerPort reset_timer_port_;
    ports::MoviePort movie_port_;
    BannerPort banner_port_;
    ShowSystemPort system_port_;
    PasswordPort password_port_;
    ports::IniFilesPort ini_port_;
    savRun::FullScreenShow show_;
};

}  // namespace

void RunShowMode() {
    Application().Initialize();
    TfrmFullScreen* frmFullScreen = nullptr;
    Application().CreateForm(frmFullScreen);
    Application().Run();
}
