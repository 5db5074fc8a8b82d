// The saver process and the windows of processes.
#include "bench.h"

#include <psapi.h>

#include <cstdio>
#include <cstdlib>

namespace e2e {

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string WithBackslash(std::string path) {
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path;
}

}  // namespace

const Paths& Bench() {
    static const Paths paths{
        EnvOr("SWFSAVER_E2E_SAVER", "C:\\windows\\system32\\SwfSaver.scr"),
        WithBackslash(EnvOr("SWFSAVER_E2E_SAMPLE_SHOW", "C:\\e2e\\sample-show")),
        WithBackslash(EnvOr("SWFSAVER_E2E_BENCH_SHOWS", "C:\\e2e\\bench-shows")),
        WithBackslash(EnvOr("SWFSAVER_E2E_OUT", "C:\\e2e\\out")),
    };
    return paths;
}

std::optional<WindowInfo> Describe(HWND window) {
    if (!IsWindow(window)) return std::nullopt;
    WindowInfo info;
    info.Handle = window;
    GetWindowThreadProcessId(window, &info.ProcessId);
    char text[256] = {};
    GetClassNameA(window, text, sizeof text);
    info.ClassName = text;
    text[0] = 0;
    // InternalGetWindowText would avoid a message, but GetWindowTextA on
    // another process's window does not wait for it either.
    GetWindowTextA(window, text, sizeof text);
    info.Caption = text;
    GetWindowRect(window, &info.Rect);
    info.Visible = IsWindowVisible(window) != FALSE;
    info.Enabled = IsWindowEnabled(window) != FALSE;
    info.Owner = GetWindow(window, GW_OWNER);
    return info;
}

namespace {

struct WindowSearch {
    DWORD pid;
    std::vector<WindowInfo> found;
};

BOOL CALLBACK NoteTopLevelWindow(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<WindowSearch*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (search.pid == 0 || pid == search.pid) {
        if (auto info = Describe(window)) search.found.push_back(*info);
    }
    return TRUE;
}

}  // namespace

std::vector<WindowInfo> TopLevelWindows(DWORD processId) {
    WindowSearch search{processId, {}};
    EnumWindows(NoteTopLevelWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string ToString(const WindowInfo& w) {
    char text[512];
    std::snprintf(text, sizeof text, "%p \"%s\" class \"%s\" (%ld,%ld)-(%ld,%ld)%s%s owner %p",
                  static_cast<void*>(w.Handle), w.Caption.c_str(), w.ClassName.c_str(), w.Rect.left,
                  w.Rect.top, w.Rect.right, w.Rect.bottom, w.Visible ? " visible" : " hidden",
                  w.Enabled ? "" : " disabled", static_cast<void*>(w.Owner));
    return text;
}

int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

std::string HandleArgument(HWND window) {
    return std::to_string(static_cast<long long>(reinterpret_cast<intptr_t>(window)));
}

Saver::Saver(const std::string& arguments, const std::string& program) {
    const std::string path = program.empty() ? Bench().Saver : program;
    commandLine_ = "\"" + path + "\"";
    if (!arguments.empty()) commandLine_ += " " + arguments;
    std::vector<char> line(commandLine_.begin(), commandLine_.end());
    line.push_back(0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    startTick_ = GetTickCount();
    if (CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &info)) {
        CloseHandle(info.hThread);
        process_ = info.hProcess;
        processId_ = info.dwProcessId;
    } else {
        std::fprintf(stderr, "CreateProcess(%s) failed: error %lu\n", commandLine_.c_str(),
                     GetLastError());
    }
}

Saver::~Saver() {
    Kill();
    if (process_) CloseHandle(process_);
}

bool Saver::Running() {
    return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

void Saver::Kill() {
    if (Running()) {
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 5000);
    }
}

DWORD Saver::MillisecondsSinceStart() const { return GetTickCount() - startTick_; }

std::vector<WindowInfo> Saver::Windows() const {
    return processId_ ? TopLevelWindows(processId_) : std::vector<WindowInfo>{};
}

void Saver::NoteWindows() {
    for (const auto& w : Windows()) {
        // The application window is visible but 0x0 after its restore: it shows nothing.
        if (!w.Visible || w.Width() <= 0 || w.Height() <= 0) continue;
        bool known = false;
        for (auto& s : seen_) {
            if (s.Handle == w.Handle) {
                s = w;
                known = true;
            }
        }
        if (!known) seen_.push_back(w);
    }
}

std::string Saver::DescribeWindowsSeen() const {
    if (seen_.empty()) return "no visible window";
    std::string text;
    for (const auto& w : seen_) text += ToString(w) + "\n";
    return text;
}

namespace {

// Dispatches the bench's own messages until `process` is signalled or
// `timeoutMs` has passed, calling `tick` every 50 ms; true when signalled.
bool PumpUntil(HANDLE process, DWORD timeoutMs, const std::function<bool()>& tick) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (tick && tick()) return false;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return false;
        const DWORD slice = timeoutMs - elapsed < 50 ? timeoutMs - elapsed : 50;
        const DWORD handles = process ? 1 : 0;
        DWORD r = MsgWaitForMultipleObjects(handles, &process, FALSE, slice, QS_ALLINPUT);
        if (process && r == WAIT_OBJECT_0) return true;
    }
}

}  // namespace

std::optional<DWORD> Saver::WaitForExit(DWORD timeoutMs) {
    if (!process_) return std::nullopt;
    if (!PumpUntil(process_, timeoutMs, [this] {
            NoteWindows();
            return false;
        })) {
        if (Running()) return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

std::optional<WindowInfo> Saver::WaitForWindow(DWORD timeoutMs,
                                               const std::function<bool(const WindowInfo&)>& match) {
    if (!process_) return std::nullopt;
    std::optional<WindowInfo> found;
    PumpUntil(process_, timeoutMs, [&] {
        NoteWindows();
        for (const auto& w : Windows()) {
            if (w.Visible && w.Width() > 0 && w.Height() > 0 && (!match || match(w))) {
                found = w;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<WindowInfo> Saver::WaitForMessageBox(DWORD timeoutMs) {
    return WaitForWindow(timeoutMs, [](const WindowInfo& w) { return w.ClassName == "#32770"; });
}

namespace {

struct ChildSearch {
    std::vector<HWND> found;
};

BOOL CALLBACK NoteChild(HWND window, LPARAM data) {
    reinterpret_cast<ChildSearch*>(data)->found.push_back(window);
    return TRUE;
}

std::vector<HWND> Children(HWND window) {
    ChildSearch search;
    EnumChildWindows(window, NoteChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

}  // namespace

std::string DialogText(HWND dialog) {
    std::string text;
    for (HWND child : Children(dialog)) {
        if (_stricmp(ClassOf(child).c_str(), "Static") != 0) continue;
        const std::string line = TextOf(child);
        if (!line.empty()) text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

bool ClickButton(HWND dialog, const std::string& caption) {
    for (HWND child : Children(dialog)) {
        if (_stricmp(ClassOf(child).c_str(), "Button") != 0 || TextOf(child) != caption) continue;
        RECT r{};
        GetWindowRect(child, &r);
        MoveMouseTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Click(Button::Left);
        return true;
    }
    return false;
}

void Saver::Pump(DWORD ms) {
    PumpUntil(nullptr, ms, [this] {
        NoteWindows();
        return false;
    });
}

bool Saver::WaitUntil(DWORD timeoutMs, const std::function<bool()>& condition) {
    if (!process_) return false;
    bool met = false;
    PumpUntil(process_, timeoutMs, [&] {
        NoteWindows();
        return met = condition();
    });
    return met;
}

void PumpMessages(DWORD ms) { PumpUntil(nullptr, ms, {}); }

double PrivateMegabytes(DWORD pid, bool peak) {
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!h) return -1;
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    BOOL ok = K32GetProcessMemoryInfo(h, &pmc, sizeof pmc);
    CloseHandle(h);
    if (!ok) return -1;
    return double(peak ? pmc.PeakPagefileUsage : pmc.PagefileUsage) / (1 << 20);
}

}  // namespace e2e
