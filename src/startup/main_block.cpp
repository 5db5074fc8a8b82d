#include "startup/main_block.h"

namespace startup {

using namespace savInit;

bool CheckForeignWindow(StartupSystem& system) {
    WindowHandle foreign = system.FindTopLevelWindow(kForeignWindowClass, kForeignWindowTitle);
    if (foreign == 0) return true;
    WindowHandle owner = system.OwnerOf(foreign);
    if (owner == 0) return true;
    system.SetForegroundWindow(owner);
    return false;
}

namespace {

void RunShow(StartupSystem& system) {
    // A show or preview alive holds the mutex: no second show.
    if (!system.CreateInstanceMutexFoundExisting() && CheckForeignWindow(system)) {
        system.RunShowMode();
    }
    if (OwnerWindow != 0) system.SetForegroundWindow(OwnerWindow);
}

}  // namespace

int RunMainBlock(StartupSystem& system) {
    system.HideApplicationWindow();
    switch (RunMode) {
    case rmShow:
        RunShow(system);
        break;
    case rmConfigure:
    case rmNoArguments:
        system.RunConfigureMode();
        break;
    case rmPreview:
        if (TargetWindow != 0 && !system.CreateInstanceMutexFoundExisting()) system.RunPreview();
        break;
    case rmChangePassword:
        if (TargetWindow != 0) system.ChangeScreenSaverPassword();
        break;
    default:
        break;
    }
    system.RestoreApplicationWindow();
    return 0;
}

}  // namespace startup
