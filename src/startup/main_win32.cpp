// Program entry of SwfSaver.scr: the command-line parse as the first thing
// the program does, then the main block over the real system.
#include "settings/globals.h"
#include "settings/win32.h"
#include "startup/command_line.h"
#include "startup/main_block.h"
#include "startup/modes.h"
#include "w95/password_change.h"
#include "w95/preview.h"

#include <windows.h>

#include <exception>

namespace {

HWND AsHwnd(savInit::WindowHandle window) { return reinterpret_cast<HWND>(window); }
savInit::WindowHandle AsHandle(HWND window) { return reinterpret_cast<savInit::WindowHandle>(window); }

// The parse runs while the program initialises, before any other static
// object of the program and so before the application window exists: the
// foreground window is still the one that was in front when Windows started
// the program.
struct ParseAtStart {
    ParseAtStart() {
        savInit::ParseCommandLine(savInit::SplitCommandLine(GetCommandLineA()),
                                  [] { return AsHandle(GetForegroundWindow()); });
    }
};
__attribute__((init_priority(101))) ParseAtStart parseAtStart;

class Win32StartupSystem : public startup::StartupSystem {
public:
    bool CreateInstanceMutexFoundExisting() override {
        // Owned until the process ends: the handle is never closed.
        HANDLE mutex = CreateMutexA(nullptr, TRUE, startup::kInstanceMutexName);
        (void)mutex;
        return GetLastError() == ERROR_ALREADY_EXISTS;
    }
    savInit::WindowHandle FindTopLevelWindow(const char* className, const char* title) override {
        return AsHandle(FindWindowA(className, title));
    }
    savInit::WindowHandle OwnerOf(savInit::WindowHandle window) override {
        return AsHandle(GetWindow(AsHwnd(window), GW_OWNER));
    }
    void SetForegroundWindow(savInit::WindowHandle window) override {
        ::SetForegroundWindow(AsHwnd(window));
    }
    void HideApplicationWindow() override { ::HideApplicationWindow(); }
    void RestoreApplicationWindow() override { ::RestoreApplicationWindow(); }
    void RunShowMode() override { ::RunShowMode(); }
    void RunConfigureMode() override { ::RunConfigureMode(); }
    void RunPreview() override { w95::RunPreview(savInit::TargetWindow); }
    void ChangeScreenSaverPassword() override { w95::ChangeScreenSaverPassword(savInit::TargetWindow); }
};

// An error that escaped a form's creation ends the process with a message box
// titled like the application.
int ReportFatalError(const char* text) {
    settings::DeriveIniFileName();
    MessageBoxA(nullptr, text, savGlobal::ProgramBaseName.c_str(), MB_OK | MB_ICONSTOP);
    return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Win32StartupSystem system;
    try {
        return startup::RunMainBlock(system);
    } catch (const std::exception& e) {
        return ReportFatalError(e.what());
    } catch (...) {
        return ReportFatalError("Unknown error");
    }
}
