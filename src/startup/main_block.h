// The program's main block: after the parse, hand over to the mode that
// RunMode names, guarded by the instance mutex, and end.
#pragma once

#include "startup/command_line.h"

namespace startup {

inline constexpr const char* kInstanceMutexName = "DAvidiVivodMutex";
inline constexpr const char* kForeignWindowClass = "TD97";
inline constexpr const char* kForeignWindowTitle = "D97";

// What the main block does to the system and to the modes.
class StartupSystem {
public:
    virtual ~StartupSystem() = default;
    // CreateMutexA(nil, TRUE, name) and GetLastError right after it: true
    // when the mutex existed already. The handle is never closed.
    virtual bool CreateInstanceMutexFoundExisting() = 0;
    // FindWindowA(class, title).
    virtual savInit::WindowHandle FindTopLevelWindow(const char* className, const char* title) = 0;
    // GetWindow(window, GW_OWNER).
    virtual savInit::WindowHandle OwnerOf(savInit::WindowHandle window) = 0;
    virtual void SetForegroundWindow(savInit::WindowHandle window) = 0;

    virtual void HideApplicationWindow() = 0;
    virtual void RestoreApplicationWindow() = 0;
    virtual void RunShowMode() = 0;
    virtual void RunConfigureMode() = 0;
    // Ends the process; a fake may return.
    virtual void RunPreview() = 0;
    virtual void ChangeScreenSaverPassword() = 0;
};

// True when the show may start; false when a "TD97" window titled "D97" with
// an owner exists, which is then brought to the front.
bool CheckForeignWindow(StartupSystem& system);

// The main block for the parsed savInit globals. Exceptions from the modes
// pass through. The exit code of a normal end is 0.
int RunMainBlock(StartupSystem& system);

}  // namespace startup
