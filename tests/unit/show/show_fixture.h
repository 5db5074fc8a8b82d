// A show window wired to recording fakes.
#pragma once

#include <gtest/gtest.h>

#include "settings/globals.h"
#include "show/savRun.h"
#include "show/test_fakes.h"

namespace fakes {

// Keeps the state for direct checks and logs visibility and caption changes. Colours are stored
// without a log entry, so they do not show up in tests that compare the whole log.
class Banner : public savRun::BannerPanel {
public:
    explicit Banner(Log& log) : log_(log) {}
    void SetVisible(bool v) override {
        visible = v;
        log_.push_back(v ? "banner shown" : "banner hidden");
    }
    bool IsVisible() const override { return visible; }
    void SetCaption(const std::string& text) override { log_.push_back("banner caption " + text); }
    void SetColor(std::uint32_t c) override { color = c; }
    void SetFontColor(std::uint32_t c) override { fontColor = c; }
    bool visible = false;
    // Differs from what GoodLines gives, so a banner still at this value shows that its colour
    // lines were not reached.
    std::uint32_t color = 0x000000;
    std::uint32_t fontColor = 0xFFFFFF;

private:
    Log& log_;
};

// The fixed 1280x720 screen is what the layout numbers in the tests are worked out from. Close
// only logs, so a test that needs the closing steps calls FormClose itself.
class ShowWindow : public savRun::ShowWindow {
public:
    explicit ShowWindow(Log& log) : log_(log) {}
    void ProcessMessages() override { log_.push_back("process messages"); }
    int ScreenWidth() override { return 1280; }
    int ScreenHeight() override { return 720; }
    void SetBounds(int l, int t, int w, int h) override {
        log_.push_back("window Bounds " + std::to_string(l) + "," + std::to_string(t) + " " + std::to_string(w) +
                       "x" + std::to_string(h));
    }
    void InstallMessageHook() override { log_.push_back("hook installed"); }
    void RaiseApplicationWindow() override { log_.push_back("application window raised"); }
    void Close() override { log_.push_back("close requested"); }

private:
    Log& log_;
};

// Both directions of a switch begin with the same words, so filtering the log for "screen saver"
// or "task bar" catches either one.
class ShowSystem : public savRun::ShowSystem {
public:
    explicit ShowSystem(Log& log) : log_(log) {}
    void SetScreenSaverRunning(bool running) override {
        log_.push_back(running ? "screen saver running" : "screen saver not running");
    }
    void ShowTaskBar(bool show) override { log_.push_back(show ? "task bar shown" : "task bar hidden"); }

private:
    Log& log_;
};

// Logs registry reads and password checks, then gives the answer the test has set. PlatformId and
// SystemDirectory leave no entry, so an empty log says nothing about them.
class Password : public savRun::PasswordServices {
public:
    explicit Password(Log& log) : log_(log) {}
    int PlatformId() override { return platform; }
    DwordLookup ReadUserDword(const std::string& key, const std::string& name) override {
        log_.push_back("registry " + key + " " + name);
        return lookup;
    }
    std::optional<std::string> SystemDirectory() override { return systemDirectory; }
    Verdict VerifyScreenSavePwd(const std::string& path) override {
        log_.push_back("verify " + path);
        return verdict;
    }
    // Platform 2 means no password question, though the answers below already describe a set
    // password that is refused. Changing the platform to 1 is therefore enough to get a refusal.
    int platform = 2;
    DwordLookup lookup{true, 1u};
    std::optional<std::string> systemDirectory = std::string("C:\\WINDOWS\\SYSTEM");
    Verdict verdict = Verdict::Refused;

private:
    Log& log_;
};

}  // namespace fakes

class ShowTest : public ::testing::Test {
protected:
    // StartVolume is global and outlives a test, so it is reset here to keep one test's volume out
    // of the next. Path is what leads the show to Data.dat and Movie.swf.
    ShowTest() {
        savGlobal::StartVolume = 0;
        ini.values["Path"] = kFolder;
    }

    // Data.dat in the show folder with these lines (1-based).
    void WriteData(const std::map<int, std::string>& lines, int count = 24) {
        files.files[kFolder + "Data.dat"] = fakes::DataFile(lines, count);
    }

    // A Data.dat whose every line is well formed.
    static std::map<int, std::string> GoodLines() {
        return {{3, "Press F12"}, {4, "http://example.com/"}, {9, "no"},   {11, "1"},  {12, "2"},
                {13, "3"},        {14, "0"},                  {15, "4"},   {16, "5"},  {17, "6"},
                {18, "7"},        {19, "8"},                  {20, "9"},   {21, "False"}, {22, "False"},
                {23, "3"},        {24, "2"}};
    }

    // Created and activated: the watch is on.
    void StartWatching() {
        // Data.dat must be written before this, as FormCreate reads it. FormActivate is the step
        // that opens the watch, and clearing the log afterwards leaves tests with only what their
        // own input causes.
        show.FormCreate();
        show.FormShow();
        show.FormActivate();
        log.clear();
    }

    // True once closing is allowed and its timer is running; the window itself has not been closed
    // at that point.
    bool Ended() const { return show.ClosingAllowed && closeTimer.enabled; }

    // AppMessage may change the message, so its number is stored after the call and shows what the
    // window would receive.
    void Send(std::uint32_t message, int x = 0, int y = 0, std::uintptr_t wParam = 0) {
        saver::Message msg{message, wParam, x, y};
        show.AppMessage(msg);
        lastMessage = msg.message;
    }

    const std::string kFolder = "C:\\Shows\\Sea\\";
    // Order of declaration matters: the log comes before the fakes that hold a reference to it,
    // and the fakes before the show that is built from them.
    fakes::Log log;
    fakes::Cursor cursor{log};
    fakes::Mixer mixer{log};
    fakes::Shell shell{log};
    fakes::Files files;
    fakes::Movie movie{log, "movie"};
    fakes::Banner banner{log};
    fakes::Timer closeTimer{log, "CloseTimer"};
    fakes::Timer resetMouseTimer{log, "ResetMouseTimer"};
    fakes::ShowWindow window{log};
    fakes::ShowSystem system{log};
    fakes::Password password{log};
    fakes::IniFiles ini{log};
    savRun::FullScreenShow show{savRun::ShowPorts{cursor, mixer, shell, files, movie, banner, closeTimer,
                                                  resetMouseTimer, window, system, password, ini}};
    std::uint32_t lastMessage = 0;
};
