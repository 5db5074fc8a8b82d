#include "w95/password_change.h"

#include "settings/system_library.h"

#include <windows.h>

namespace w95 {

namespace {
using PwdChangePasswordFn = DWORD(WINAPI*)(LPCSTR provider, HWND owner, DWORD, DWORD);
}

void ChangeScreenSaverPassword(std::intptr_t owner_window) {
    auto path = settings::SystemLibraryFullPath(kPasswordChangeLibrary);
    if (!path) return;
    HMODULE library = LoadLibraryA(path->c_str());
    if (!library) return;
    auto change = reinterpret_cast<PwdChangePasswordFn>(
        reinterpret_cast<void*>(GetProcAddress(library, kPasswordChangeEntry)));
    if (change) {
        change(kPasswordProvider,
               reinterpret_cast<HWND>(owner_window), 0, 0);
    }
    FreeLibrary(library);
}

}  // namespace w95
