// The Windows 9x screen-saver password change (/a with a window handle).
#pragma once

#include <cstdint>

namespace w95 {

inline constexpr const char* kPasswordChangeLibrary = "MPR.DLL";
inline constexpr const char* kPasswordChangeEntry = "PwdChangePasswordA";
inline constexpr const char* kPasswordProvider = "SCRSAVE";

// Opens the system's password change dialog owned by the window (its handle
// as a number) and returns when it has closed. Without the library or its
// entry nothing happens; the dialog's result is not used.
void ChangeScreenSaverPassword(std::intptr_t owner_window);

}  // namespace w95
