#include "w95/password_change.h"

#include "startup/command_line.h"
#include "startup/system_library.h"

#include <windows.h>

namespace w95 {

namespace {
using PwdChangePasswordFn = DWORD(WINAPI*)(LPCSTR provider, HWND owner, DWORD, DWORD);
}

void ChangeScreenSaverPassword() {
    auto path = startup::SystemLibraryFullPath(kPasswordChangeLibrary);
    if (!path) return;
    HMODULE library = LoadLibraryA(path->c_str());
    if (!library) return;
    auto change = reinterpret_cast<PwdChangePasswordFn>(
        reinterpret_cast<void*>(GetProcAddress(library, kPasswordChangeEntry)));
    if (change) {
        change(kPasswordProvider,
               reinterpret_cast<HWND>(static_cast<INT_PTR>(savInit::TargetWindow)), 0, 0);
    }
    FreeLibrary(library);
}

}  // namespace w95
