// The bench's own windows and the instance mutex.
#include "bench.h"

namespace e2e {

namespace {

constexpr const char* kBenchClass = "SwfSaverBench";

std::vector<WindowEvent>& Events() {
    static std::vector<WindowEvent> events;
    return events;
}

LRESULT CALLBACK BenchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_SHOWWINDOW:
        Events().push_back({window, message, wParam, lParam, GetTickCount()});
        break;
    case WM_CLOSE:
        // Only the case that made a window destroys it.
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterClassOnce(const std::string& name) {
    WNDCLASSA existing{};
    if (GetClassInfoA(GetModuleHandleA(nullptr), name.c_str(), &existing)) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = BenchWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = name.c_str();
    RegisterClassA(&wc);
}

}  // namespace

const std::vector<WindowEvent>& WindowEvents() { return Events(); }

bool WasActivated(HWND window, DWORD sinceTick) {
    for (const auto& e : Events()) {
        if (e.Window == window && e.Message == WM_ACTIVATE && LOWORD(e.WParam) != WA_INACTIVE &&
            static_cast<LONG>(e.Tick - sinceTick) >= 0)
            return true;
    }
    return false;
}

bool WaitUntilActivated(HWND window, DWORD sinceTick, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!WasActivated(window, sinceTick)) {
        if (GetTickCount() - start >= timeoutMs) return false;
        PumpMessages(50);
    }
    return true;
}

TestWindow::TestWindow(const std::string& caption, RECT rect, HWND owner, const std::string& className,
                       DWORD style) {
    const std::string cls = className.empty() ? kBenchClass : className;
    RegisterClassOnce(cls);
    window_ = CreateWindowExA(0, cls.c_str(), caption.c_str(), style, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, owner, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    Show();
}

TestWindow::~TestWindow() {
    if (window_) DestroyWindow(window_);
    PumpMessages(0);
}

void TestWindow::Show() {
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    PumpMessages(50);
}

void TestWindow::Hide() {
    ShowWindow(window_, SW_HIDE);
    PumpMessages(50);
}

bool TestWindow::BringToFront() {
    SetForegroundWindow(window_);
    for (int i = 0; i < 40 && GetForegroundWindow() != window_; ++i) PumpMessages(50);
    PumpMessages(50);
    return GetForegroundWindow() == window_;
}

namespace {

BOOL CALLBACK NotePendingPaint(HWND child, LPARAM painted) {
    if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) *reinterpret_cast<bool*>(painted) = false;
    return TRUE;
}

}  // namespace

bool Painted(HWND window) {
    if (!IsWindow(window) || GetUpdateRect(window, nullptr, FALSE)) return false;
    bool painted = true;
    EnumChildWindows(window, NotePendingPaint, reinterpret_cast<LPARAM>(&painted));
    return painted;
}

std::unique_ptr<TestWindow> MakeForeignWindow(HWND owner) {
    return std::make_unique<TestWindow>("D97", RECT{40, 40, 240, 140}, owner, "TD97");
}

PreviewHost::PreviewHost(int left)
    : Dialog("Display Properties", RECT{left, 100, left + 404, 548}, nullptr, "",
             WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU),
      Target("", RECT{left + 126, 160, left + 278, 272}, Dialog.Handle(), "", WS_POPUP) {}

HeldMutex::HeldMutex(const char* name) {
    handle_ = CreateMutexA(nullptr, TRUE, name);
    existed_ = GetLastError() == ERROR_ALREADY_EXISTS;
}

HeldMutex::~HeldMutex() {
    if (handle_) {
        ReleaseMutex(handle_);
        CloseHandle(handle_);
    }
}

bool MutexExists(const char* name) {
    HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (!h) return false;
    CloseHandle(h);
    return true;
}

}  // namespace e2e
