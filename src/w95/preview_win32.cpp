// RunPreview: paints the Display Properties preview straight onto the target
// window's device context. Each frame is composed in an off-screen bitmap and
// reaches the window in one BitBlt, so the window never shows an erased frame.
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "settings/globals.h"
#include "settings/ini.h"
#include "settings/win32.h"
#include "w95/preview.h"

namespace {

void HandlePendingMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// An off-screen bitmap with a memory DC of its own.
class OffscreenBitmap {
public:
    OffscreenBitmap(HDC compatible, int width, int height)
        : dc_(CreateCompatibleDC(compatible)), bitmap_(CreateCompatibleBitmap(compatible, width, height)) {
        if (!dc_ || !bitmap_) throw std::runtime_error("Out of system resources");
        old_ = SelectObject(dc_, bitmap_);
    }
    ~OffscreenBitmap() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    OffscreenBitmap(const OffscreenBitmap&) = delete;
    OffscreenBitmap& operator=(const OffscreenBitmap&) = delete;
    HDC Dc() const { return dc_; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_ = nullptr;
};

void FillBlack(HDC dc, int width, int height) {
    RECT r{0, 0, width, height};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// The show folder from the ini file, by a name of the preview's own (the
// shared name globals are left alone).
std::string ReadShowFolder() {
    const auto names = savGlobal::DeriveProgramNames(settings::RunningProgramPath());
    const auto ini = settings::OpenIniFile(names.IniFileName);
    return settings::ReadShowFolder(*ini);
}

struct Target {
    HWND window;
    int width;
    int height;
    HDC dc;
};

// The picture, drawn once into the frame at its own size; the part of the
// frame it does not cover stays black.
void ShowPicture(const Target& t, OffscreenBitmap& frame, const std::string& path) {
    HBITMAP picture =
        static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!picture) throw std::runtime_error("Bitmap image is not valid");
    BITMAP info{};
    GetObjectA(picture, sizeof info, &info);
    HDC pictureDc = CreateCompatibleDC(t.dc);
    HGDIOBJ old = SelectObject(pictureDc, picture);
    BitBlt(frame.Dc(), 0, 0, info.bmWidth, info.bmHeight, pictureDc, 0, 0, SRCCOPY);
    SelectObject(pictureDc, old);
    DeleteDC(pictureDc);
    DeleteObject(picture);

    const int pause = w95::PreviewPauseMs(w95::PreviewCase::Picture);
    while (IsWindowVisible(t.window)) {
        HandlePendingMessages();
        BitBlt(t.dc, 0, 0, t.width, t.height, frame.Dc(), 0, 0, SRCCOPY);
        Sleep(pause);
    }
}

void BounceIcon(const Target& t, OffscreenBitmap& background, OffscreenBitmap& frame, HICON icon, int pause) {
    w95::Bounce bounce(t.width, t.height);
    while (IsWindowVisible(t.window)) {
        BitBlt(frame.Dc(), 0, 0, t.width, t.height, background.Dc(), 0, 0, SRCCOPY);
        DrawIconEx(frame.Dc(), bounce.X(), bounce.Y(), icon, w95::kIconSize, w95::kIconSize, 0, nullptr,
                   DI_NORMAL);
        BitBlt(t.dc, 0, 0, t.width, t.height, frame.Dc(), 0, 0, SRCCOPY);
        Sleep(pause);
        HandlePendingMessages();
        bounce.Step();
    }
}

}  // namespace

[[noreturn]] void w95::RunPreview(std::intptr_t target_window) {
    HWND window = reinterpret_cast<HWND>(target_window);

    // Nothing is drawn before the window first shows. A handle that is no
    // longer a window ends the wait (and the process).
    while (!IsWindowVisible(window)) {
        if (!IsWindow(window)) ExitProcess(0);
        HandlePendingMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }

    RECT rect{};
    GetWindowRect(window, &rect);
    Target target{window, rect.right - rect.left, rect.bottom - rect.top, GetDC(window)};
    {
        OffscreenBitmap background(target.dc, target.width + 1, target.height + 1);
        OffscreenBitmap frame(target.dc, target.width + 1, target.height + 1);
        FillBlack(background.Dc(), target.width, target.height);
        FillBlack(frame.Dc(), target.width, target.height);

        const std::string folder = ReadShowFolder();
        const w95::PreviewCase which =
            w95::ChoosePreview(folder, [](const std::string& path) { return settings::SystemFiles().FileExists(path); });
        switch (which) {
        case w95::PreviewCase::Picture:
            ShowPicture(target, frame, settings::ShowFilePath(folder, settings::kPreviewPictureFile));
            break;
        case w95::PreviewCase::ShowIcon: {
            const std::string path = settings::ShowFilePath(folder, settings::kPreviewIconFile);
            HICON icon = static_cast<HICON>(
                LoadImageA(nullptr, path.c_str(), IMAGE_ICON, w95::kIconSize, w95::kIconSize, LR_LOADFROMFILE));
            if (!icon) throw std::runtime_error("Icon image is not valid");
            BounceIcon(target, background, frame, icon, w95::PreviewPauseMs(which));
            DestroyIcon(icon);
            break;
        }
        case w95::PreviewCase::BuiltInIcon: {
            HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), "MAINICON", IMAGE_ICON,
                                                       w95::kIconSize, w95::kIconSize, 0));
            if (!icon) throw std::runtime_error("Icon image is not valid");
            BounceIcon(target, background, frame, icon, w95::PreviewPauseMs(which));
            DestroyIcon(icon);
            break;
        }
        }
    }
    ReleaseDC(window, target.dc);
    ExitProcess(0);
}
