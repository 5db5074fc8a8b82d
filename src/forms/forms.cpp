#include "forms/forms.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <objbase.h>

#include <algorithm>
#include <set>

namespace forms {
namespace {

const char* const kAppClass = "TApplication";
const char* const kTimerClass = "TPUtilWindow";

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

void RegisterOnce(const char* name, WNDPROC proc) {
    static std::set<std::string> registered;
    if (registered.count(name)) return;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = Instance();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconA(Instance(), "MAINICON");
    wc.lpszClassName = name;
    // No background brush: every control paints its whole area itself.
    if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw EFormError(std::string("Cannot register window class ") + name);
    registered.insert(name);
}

LRESULT CALLBACK AppProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    TForm* main = Application().MainForm();
    switch (msg) {
        case WM_CLOSE:
            // Closing the application closes the main form, which decides.
            if (main) main->Close();
            return 0;
        case WM_QUERYENDSESSION:
            return main ? main->CloseQuery() : TRUE;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

std::string WithFullStop(std::string text) {
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

}  // namespace

// ---- application ----------------------------------------------------------

TApplication& Application() {
    static TApplication app;
    return app;
}

TApplication::~TApplication() {
    DestroyForms();
    if (handle_) DestroyWindow(handle_);
    if (com_initialized_) CoUninitialize();
}

void TApplication::Initialize() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    com_initialized_ = SUCCEEDED(hr);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    Handle();
}

HWND TApplication::Handle() {
    if (handle_) return handle_;
    RegisterOnce(kAppClass, AppProc);
    int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
    handle_ = CreateWindowExA(0, kAppClass, Title().c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                              cx, cy, 0, 0, nullptr, nullptr, Instance(), nullptr);
    if (!handle_) throw EFormError("Cannot create the application window");
    return handle_;
}

std::string TApplication::ExeName() const {
    char path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, n);
}

std::string TApplication::Title() const {
    std::string name = ExeName();
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
    if (!main_form_) main_form_ = form.get();
    forms_.push_back(std::move(form));
}

void TApplication::Run() {
    if (!main_form_) return;
    main_form_->Show();
    while (!terminated_) {
        MSG msg;
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            terminated_ = true;
            break;
        }
        HandleOne(msg);
    }
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            break;
        }
        HandleOne(msg);
    }
}

void TApplication::HandleOne(MSG& msg) {
    bool handled = false;
    if (OnMessage) {
        try {
            OnMessage(msg, handled);
        } catch (const std::exception& e) {
            HandleException(e);
        }
    }
    if (handled) return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

void TApplication::Terminate() {
    if (terminated_) return;
    terminated_ = true;
    PostQuitMessage(0);
    for (auto& form : forms_) form->ApplicationEnding();
}

void TApplication::HandleException(const std::exception& e) {
    HWND owner = GetActiveWindow();
    MessageBoxA(owner, WithFullStop(e.what()).c_str(), Title().c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::DestroyForms() {
    if (destroying_) return;
    destroying_ = true;
    while (!forms_.empty()) {
        std::unique_ptr<TForm> form = std::move(forms_.back());
        forms_.pop_back();
        if (!form->destroyed_) {
            form->destroyed_ = true;
            try {
                form->FormDestroy();
            } catch (const std::exception&) {
                // The process is ending; there is nobody left to tell.
            }
        }
        if (main_form_ == form.get()) main_form_ = nullptr;
    }
    destroying_ = false;
}

// ---- TWinControl ------------------------------------------------------------

TWinControl::TWinControl(TWinControl* parent) : parent_(parent) {
    if (parent_) {
        parent_->AddChild(this);
        font_ = parent_->font_;
        color_ = parent_->color_;
    }
}

TWinControl::~TWinControl() {
    if (parent_) parent_->RemoveChild(this);
    for (TWinControl* c : children_) c->parent_ = nullptr;
    if (hwnd_) {
        // A system control gets its own procedure back, so that it frees
        // what it holds when it is destroyed.
        if (system_proc_)
            SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(system_proc_));
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (brush_) DeleteObject(brush_);
    if (hfont_) DeleteObject(hfont_);
}

void TWinControl::ApplicationEnding() {
    for (TWinControl* c : children_) c->ApplicationEnding();
}

void TWinControl::RemoveChild(TWinControl* c) {
    children_.erase(std::remove(children_.begin(), children_.end(), c), children_.end());
}

TWinControl* TWinControl::FromHandle(HWND hwnd) {
    return hwnd ? reinterpret_cast<TWinControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)) : nullptr;
}

void TWinControl::CreateOwnWindow(const char* class_name, DWORD style, DWORD ex_style, HWND owner) {
    RegisterOnce(class_name, OwnProc);
    HWND parent = parent_ ? parent_->Handle() : owner;
    if (parent_) style |= WS_CHILD | WS_CLIPSIBLINGS;
    if (visible_ && parent_) style |= WS_VISIBLE;
    HWND h = CreateWindowExA(ex_style, class_name, caption_.c_str(), style, left_, top_, width_,
                             height_, parent, nullptr, Instance(), this);
    if (!h) throw EFormError(std::string("Cannot create a window of class ") + class_name);
    FontChanged();
}

void TWinControl::CreateSystemWindow(const char* class_name, DWORD style, DWORD ex_style) {
    style |= WS_CHILD | WS_CLIPSIBLINGS;
    if (visible_) style |= WS_VISIBLE;
    HWND h = CreateWindowExA(ex_style, class_name, caption_.c_str(), style, left_, top_, width_,
                             height_, parent_ ? parent_->Handle() : nullptr, nullptr, Instance(),
                             nullptr);
    if (!h) throw EFormError(std::string("Cannot create a window of class ") + class_name);
    hwnd_ = h;
    SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    system_proc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    FontChanged();
}

LRESULT CALLBACK TWinControl::OwnProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        auto* self = static_cast<TWinControl*>(cs->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    TWinControl* self = FromHandle(hwnd);
    if (!self) return DefWindowProcA(hwnd, msg, wp, lp);
    return Dispatch(self, hwnd, msg, wp, lp);
}

LRESULT CALLBACK TWinControl::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    TWinControl* self = FromHandle(hwnd);
    if (!self) return DefWindowProcA(hwnd, msg, wp, lp);
    return Dispatch(self, hwnd, msg, wp, lp);
}

LRESULT TWinControl::Dispatch(TWinControl* self, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // No exception may unwind through the system's frames.
    try {
        LRESULT r = self->WndProc(msg, wp, lp);
        if (msg == WM_NCDESTROY) {
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            self->hwnd_ = nullptr;
        }
        return r;
    } catch (const std::exception& e) {
        Application().HandleException(e);
    } catch (...) {
        Application().HandleException(std::runtime_error("Unknown error"));
    }
    return 0;
}

LRESULT TWinControl::DefaultHandler(UINT msg, WPARAM wp, LPARAM lp) {
    if (system_proc_) return CallWindowProcA(system_proc_, hwnd_, msg, wp, lp);
    return DefWindowProcA(hwnd_, msg, wp, lp);
}

LRESULT TWinControl::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND:
            if (!system_proc_) return 1;  // WM_PAINT covers everything
            break;
        case WM_PAINT:
            if (!system_proc_) {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(hwnd_, &ps);
                RECT client;
                GetClientRect(hwnd_, &client);
                Paint(dc, client);
                EndPaint(hwnd_, &ps);
                return 0;
            }
            break;
        case WM_SIZE:
            Realign();
            break;
        case WM_COMMAND:
        case WM_HSCROLL:
        case WM_VSCROLL:
            if (lp) {
                if (TWinControl* child = FromHandle(reinterpret_cast<HWND>(lp))) {
                    child->Notify(msg, wp);
                    return 0;
                }
            }
            break;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
            if (TWinControl* child = FromHandle(reinterpret_cast<HWND>(lp))) {
                HDC dc = reinterpret_cast<HDC>(wp);
                SetTextColor(dc, child->font_.Color);
                SetBkColor(dc, child->color_);
                if (!child->brush_) child->brush_ = CreateSolidBrush(child->color_);
                return reinterpret_cast<LRESULT>(child->brush_);
            }
            break;
    }
    return DefaultHandler(msg, wp, lp);
}

void TWinControl::Paint(HDC dc, const RECT& client) {
    if (!brush_) brush_ = CreateSolidBrush(color_);
    FillRect(dc, &client, brush_);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    if (hwnd_)
        SetWindowPos(hwnd_, nullptr, left_, top_, width_, height_,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

int TWinControl::ClientWidth() const {
    RECT r{};
    if (hwnd_) GetClientRect(hwnd_, &r);
    return r.right - r.left;
}

int TWinControl::ClientHeight() const {
    RECT r{};
    if (hwnd_) GetClientRect(hwnd_, &r);
    return r.bottom - r.top;
}

void TWinControl::SetVisible(bool visible) {
    visible_ = visible;
    if (hwnd_) ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
    if (parent_ && align_ != TAlign::alNone) parent_->Realign();
}

void TWinControl::SetAlign(TAlign align) {
    align_ = align;
    if (parent_) parent_->Realign();
}

void TWinControl::SetColor(COLORREF color) {
    color_ = color;
    if (brush_) {
        DeleteObject(brush_);
        brush_ = nullptr;
    }
    Invalidate();
}

void TWinControl::SetFont(const TFont& font) {
    font_ = font;
    FontChanged();
    Invalidate();
}

void TWinControl::FontChanged() {
    if (hfont_) DeleteObject(hfont_);
    hfont_ = CreateFontA(font_.Height, 0, 0, 0, font_.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                         FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font_.Name.c_str());
    if (hwnd_ && system_proc_) SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(hfont_), TRUE);
}

void TWinControl::SetCaption(const std::string& text) {
    caption_ = text;
    if (hwnd_) {
        if (system_proc_) SetWindowTextA(hwnd_, text.c_str());
        Invalidate();
    }
}

void TWinControl::SetEnabled(bool enabled) {
    if (hwnd_) EnableWindow(hwnd_, enabled);
}

void TWinControl::Invalidate() {
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void TWinControl::Realign() {
    if (in_realign_ || !hwnd_) return;
    in_realign_ = true;
    RECT r{0, 0, ClientWidth(), ClientHeight()};
    auto place = [&](TAlign which) {
        for (TWinControl* c : children_) {
            if (c->align_ != which || !c->visible_) continue;
            switch (which) {
                case TAlign::alTop:
                    c->SetBounds(r.left, r.top, r.right - r.left, c->height_);
                    r.top += c->height_;
                    break;
                case TAlign::alBottom:
                    c->SetBounds(r.left, r.bottom - c->height_, r.right - r.left, c->height_);
                    r.bottom -= c->height_;
                    break;
                case TAlign::alLeft:
                    c->SetBounds(r.left, r.top, c->width_, r.bottom - r.top);
                    r.left += c->width_;
                    break;
                case TAlign::alRight:
                    c->SetBounds(r.right - c->width_, r.top, c->width_, r.bottom - r.top);
                    r.right -= c->width_;
                    break;
                case TAlign::alClient:
                    c->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
                    break;
                case TAlign::alNone:
                    break;
            }
        }
    };
    for (TAlign a : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient})
        place(a);
    in_realign_ = false;
}

// ---- TPanel, TLabel, TButton, TMemo, TTrackBar ------------------------------

TPanel::TPanel(TWinControl* parent) : TWinControl(parent) {
    CreateOwnWindow("TPanel", WS_CLIPCHILDREN, 0, nullptr);
}

void TPanel::Paint(HDC dc, const RECT& client) {
    TWinControl::Paint(dc, client);
    if (Caption().empty()) return;
    HGDIOBJ old = SelectObject(dc, FontHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Font().Color);
    RECT r = client;
    DrawTextA(dc, Caption().c_str(), int(Caption().size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

TLabel::TLabel(TWinControl* parent) : TWinControl(parent) {
    CreateOwnWindow("TLabel", 0, 0, nullptr);
}

LRESULT TLabel::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SETCURSOR:
            if (OnClick) {
                SetCursor(LoadCursorA(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_LBUTTONUP:
            if (OnClick) OnClick();
            return 0;
    }
    return TWinControl::WndProc(msg, wp, lp);
}

void TLabel::Paint(HDC dc, const RECT& client) {
    TWinControl::Paint(dc, client);
    HGDIOBJ old = SelectObject(dc, FontHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Font().Color);
    RECT r = client;
    UINT flags = alignment_ | DT_NOPREFIX | (word_wrap_ ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextA(dc, Caption().c_str(), int(Caption().size()), &r, flags);
    SelectObject(dc, old);
}

TButton::TButton(TWinControl* parent) : TWinControl(parent) {
    CreateSystemWindow("BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0);
}

void TButton::SetDefault(bool is_default) {
    if (hwnd_)
        SendMessageA(hwnd_, BM_SETSTYLE, is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Notify(UINT msg, WPARAM wp) {
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED && OnClick) OnClick();
}

TMemo::TMemo(TWinControl* parent) : TWinControl(parent) {
    SetColor(GetSysColor(COLOR_WINDOW));
    CreateSystemWindow("EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                       WS_EX_CLIENTEDGE);
}

void TMemo::SetText(const std::string& text) {
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            crlf += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            crlf += "\r\n";
        } else {
            crlf += c;
        }
    }
    SetCaption(crlf);
}

std::string TMemo::Text() const {
    if (!hwnd_) return Caption();
    int n = GetWindowTextLengthA(hwnd_);
    std::string s(size_t(n) + 1, '\0');
    GetWindowTextA(hwnd_, s.data(), n + 1);
    s.resize(size_t(n));
    return s;
}

TTrackBar::TTrackBar(TWinControl* parent) : TWinControl(parent) {
    CreateSystemWindow(TRACKBAR_CLASSA, TBS_HORZ | TBS_AUTOTICKS | WS_TABSTOP, 0);
    SetRange(min_, max_);
}

void TTrackBar::SetRange(int min, int max) {
    min_ = min;
    max_ = std::max(min, max);
    if (hwnd_) {
        SendMessageA(hwnd_, TBM_SETRANGEMIN, FALSE, min_);
        SendMessageA(hwnd_, TBM_SETRANGEMAX, TRUE, max_);
    }
    SetPosition(position_);
}

void TTrackBar::SetPosition(int position) {
    position = std::clamp(position, min_, max_);
    if (hwnd_) SendMessageA(hwnd_, TBM_SETPOS, TRUE, position);
    if (position == position_) return;
    position_ = position;
    if (OnChange) OnChange();
}

void TTrackBar::SetFrequency(int frequency) {
    if (hwnd_) SendMessageA(hwnd_, TBM_SETTICFREQ, WPARAM(frequency), 0);
}

void TTrackBar::Notify(UINT msg, WPARAM wp) {
    if (msg != WM_HSCROLL && msg != WM_VSCROLL) return;
    int now = int(SendMessageA(hwnd_, TBM_GETPOS, 0, 0));
    if (now == position_) return;
    position_ = now;
    if (OnChange) OnChange();
}

// ---- TForm ----------------------------------------------------------------

TForm::TForm(const char* class_name, TBorderStyle border, bool stay_on_top)
    : TWinControl(nullptr), border_(border), stay_on_top_(stay_on_top) {
    DWORD style = WS_CLIPCHILDREN;
    DWORD ex = 0;
    switch (border_) {
        case TBorderStyle::bsNone: style |= WS_POPUP; break;
        case TBorderStyle::bsSingle:
            style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_BORDER;
            break;
        case TBorderStyle::bsDialog:
            style |= WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
            ex |= WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
            break;
    }
    if (stay_on_top_) ex |= WS_EX_TOPMOST;
    SetVisibleFlag(false);
    CreateOwnWindow(class_name, style, ex, Application().Handle());
}

TForm::~TForm() = default;

void TForm::Create() { FormCreate(); }

void TForm::SetVisible(bool visible) {
    if (visible == Visible() && (!hwnd_ || bool(IsWindowVisible(hwnd_)) == visible)) return;
    if (visible) {
        // As the form library does: the show event comes before the window
        // appears, so it can still move and size it.
        FormShow();
        SetVisibleFlag(true);
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        if (stay_on_top_)
            SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(hwnd_);
    } else {
        SetVisibleFlag(false);
        ShowWindow(hwnd_, SW_HIDE);
    }
}

void TForm::SetCaption(const std::string& text) {
    TWinControl::SetCaption(text);
    if (hwnd_) SetWindowTextA(hwnd_, text.c_str());
}

void TForm::SetClientSize(int width, int height) {
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, DWORD(GetWindowLongA(hwnd_, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongA(hwnd_, GWL_EXSTYLE)));
    SetBounds(Left(), Top(), r.right - r.left, r.bottom - r.top);
}

bool TForm::CloseQuery() {
    bool can_close = true;
    FormCloseQuery(can_close);
    return can_close;
}

void TForm::Close() {
    if (!CloseQuery()) return;
    TCloseAction action = TCloseAction::caHide;
    FormClose(action);
    if (action == TCloseAction::caNone) return;
    if (Application().MainForm() == this) {
        Application().Terminate();
    } else if (action == TCloseAction::caMinimize) {
        ShowWindow(hwnd_, SW_MINIMIZE);
    } else {
        Hide();
    }
}

LRESULT TForm::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CLOSE:
            Close();
            return 0;
        case WM_QUERYENDSESSION:
            return CloseQuery() ? TRUE : FALSE;
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE) FormActivate();
            break;
    }
    return TWinControl::WndProc(msg, wp, lp);
}

// ---- TTimer ---------------------------------------------------------------

TTimer::TTimer() {
    RegisterOnce(kTimerClass, Proc);
    hwnd_ = CreateWindowExA(0, kTimerClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance(),
                            nullptr);
    if (!hwnd_) throw EFormError("Cannot create a timer window");
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TTimer::~TTimer() {
    if (running_) KillTimer(hwnd_, 1);
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
}

void TTimer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(UINT ms) {
    interval_ = ms;
    Update();
}

void TTimer::Update() {
    if (running_) KillTimer(hwnd_, 1);
    running_ = false;
    if (enabled_ && interval_ > 0) running_ = SetTimer(hwnd_, 1, interval_, nullptr) != 0;
}

LRESULT CALLBACK TTimer::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER) {
        auto* self = reinterpret_cast<TTimer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self && self->enabled_ && self->OnTimer) {
            try {
                self->OnTimer();
            } catch (const std::exception& e) {
                Application().HandleException(e);
            }
        }
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// ---- TRegistry --------------------------------------------------------------

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    CloseKey();
    return RegOpenKeyExA(root_, key.c_str(), 0, KEY_READ, &key_) == ERROR_SUCCESS ||
           (key_ = nullptr, false);
}

std::optional<uint32_t> TRegistry::ReadDword(const std::string& name) {
    if (!key_) return std::nullopt;
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_DWORD || size != sizeof value) return std::nullopt;
    return value;
}

void TRegistry::CloseKey() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
}

// ---- TAudioMixer ------------------------------------------------------------

namespace {

// An open mixer device, closed on every path out.
class OpenMixer {
public:
    explicit OpenMixer(UINT id) {
        if (mixerOpen(&h_, id, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) h_ = nullptr;
    }
    ~OpenMixer() {
        if (h_) mixerClose(h_);
    }
    HMIXEROBJ obj() const { return reinterpret_cast<HMIXEROBJ>(h_); }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HMIXER h_ = nullptr;
};

struct LineControls {
    MIXERLINEA line{};
    std::optional<MIXERCONTROLA> volume;
    std::optional<MIXERCONTROLA> mute;
};

std::optional<LineControls> FindControls(const OpenMixer& m, int destination, int connection) {
    LineControls lc;
    lc.line.cbStruct = sizeof lc.line;
    lc.line.dwDestination = DWORD(destination);
    if (mixerGetLineInfoA(m.obj(), &lc.line, MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR)
        return std::nullopt;
    if (connection >= 0) {
        if (DWORD(connection) >= lc.line.cConnections) return std::nullopt;
        lc.line.dwSource = DWORD(connection);
        if (mixerGetLineInfoA(m.obj(), &lc.line, MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR)
            return std::nullopt;
    }
    if (lc.line.cControls == 0) return lc;
    std::vector<MIXERCONTROLA> controls(lc.line.cControls);
    MIXERLINECONTROLSA mlc{};
    mlc.cbStruct = sizeof mlc;
    mlc.dwLineID = lc.line.dwLineID;
    mlc.cControls = lc.line.cControls;
    mlc.cbmxctrl = sizeof(MIXERCONTROLA);
    mlc.pamxctrl = controls.data();
    if (mixerGetLineControlsA(m.obj(), &mlc, MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR)
        return lc;
    for (const MIXERCONTROLA& c : controls) {
        if (c.fdwControl & MIXERCONTROL_CONTROLF_DISABLED) continue;
        if (c.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME && !lc.volume) lc.volume = c;
        if (c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE && !lc.mute) lc.mute = c;
    }
    return lc;
}

DWORD Channels(const MIXERLINEA& line, const MIXERCONTROLA& c) {
    if (c.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) return 1;
    return std::max<DWORD>(1, line.cChannels);
}

}  // namespace

TAudioMixer::TAudioMixer(UINT mixer_id) : mixer_id_(mixer_id), dev_count_(int(mixerGetNumDevs())) {}

namespace {

// The details record that reads or sets `channels` values of one control.
template <typename Value>
MIXERCONTROLDETAILS ControlDetails(const MIXERCONTROL& control, DWORD channels, Value* values) {
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = control.dwControlID;
    d.cChannels = channels;
    d.cbDetails = sizeof(Value);
    d.paDetails = values;
    return d;
}

}  // namespace

TAudioMixer::Reading TAudioMixer::GetVolume(int destination, int connection) const {
    Reading r;
    OpenMixer m(mixer_id_);
    if (!m) return r;
    auto lc = FindControls(m, destination, connection);
    if (!lc) return r;
    if (lc->volume) {
        DWORD n = Channels(lc->line, *lc->volume);
        std::vector<MIXERCONTROLDETAILS_UNSIGNED> v(n);
        MIXERCONTROLDETAILS d = ControlDetails(*lc->volume, n, v.data());
        if (mixerGetControlDetailsA(m.obj(), &d, MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR) {
            r.Left = int(v[0].dwValue);
            r.Right = int(v[n - 1].dwValue);
            r.Stereo = n > 1;
        }
    }
    if (lc->mute) {
        MIXERCONTROLDETAILS_BOOLEAN b{};
        MIXERCONTROLDETAILS d = ControlDetails(*lc->mute, 1, &b);
        if (mixerGetControlDetailsA(m.obj(), &d, MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR)
            r.Mute = b.fValue ? 1 : 0;
    }
    return r;
}

void TAudioMixer::SetVolume(int destination, int connection, int left, int right, int mute) const {
    OpenMixer m(mixer_id_);
    if (!m) return;
    auto lc = FindControls(m, destination, connection);
    if (!lc) return;
    if (lc->volume && left != -1 && right != -1) {
        DWORD n = Channels(lc->line, *lc->volume);
        std::vector<MIXERCONTROLDETAILS_UNSIGNED> v(n);
        for (DWORD i = 0; i < n; ++i) v[i].dwValue = DWORD(i == 0 ? left : right);
        MIXERCONTROLDETAILS d = ControlDetails(*lc->volume, n, v.data());
        mixerSetControlDetails(m.obj(), &d, MIXER_SETCONTROLDETAILSF_VALUE);
    }
    if (lc->mute && mute != -1) {
        MIXERCONTROLDETAILS_BOOLEAN b{};
        b.fValue = mute ? 1 : 0;
        MIXERCONTROLDETAILS d = ControlDetails(*lc->mute, 1, &b);
        mixerSetControlDetails(m.obj(), &d, MIXER_SETCONTROLDETAILSF_VALUE);
    }
}

}  // namespace forms
