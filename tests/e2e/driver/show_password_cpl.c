/* PASSWORD.CPL for the Wine bench: a Windows 9x password library whose
 * answer the bench sets. It shows no dialog; it reads its answer from
 * HKCU\Software\SwfSaverBench "PasswordAnswer" (1 accepts, anything else
 * refuses) and notes each call there: "PasswordCalls" (count),
 * "PasswordOwner" (the window handle it was given) and
 * "PasswordCursorShown" (1 when the cursor showed during the call). */
#include <windows.h>

#define BENCH_KEY "Software\\SwfSaverBench"

static DWORD ReadValue(HKEY key, const char* name) {
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExA(key, name, NULL, &type, (BYTE*)&value, &size) != ERROR_SUCCESS || type != REG_DWORD)
        return 0;
    return value;
}

static void WriteValue(HKEY key, const char* name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof value);
}

__declspec(dllexport) BOOL WINAPI VerifyScreenSavePwd(HWND owner) {
    HKEY key;
    BOOL accept = FALSE;
    CURSORINFO cursor;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, BENCH_KEY, 0, NULL, 0, KEY_READ | KEY_WRITE, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return FALSE;
    cursor.cbSize = sizeof cursor;
    WriteValue(key, "PasswordCalls", ReadValue(key, "PasswordCalls") + 1);
    WriteValue(key, "PasswordOwner", (DWORD)(UINT_PTR)owner);
    WriteValue(key, "PasswordCursorShown",
               GetCursorInfo(&cursor) && (cursor.flags & CURSOR_SHOWING) ? 1 : 0);
    accept = ReadValue(key, "PasswordAnswer") == 1;
    RegCloseKey(key);
    return accept;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance; (void)reason; (void)reserved;
    return TRUE;
}
