// The small Win32 form layer: an application object with its message loop and
// OnMessage hook, forms with their events, and the few controls the program's
// two windows are made of. One window procedure per control object; each
// control keeps its own state and repaints itself from it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace forms {

class TForm;
class TWinControl;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TBorderStyle { bsNone, bsSingle, bsDialog };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;  // negative: character height in pixels
    bool Bold = false;
    COLORREF Color = RGB(0, 0, 0);
};

// A failure of the form layer itself (a window that cannot be created, ...).
class EFormError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- application ----------------------------------------------------------

class TApplication {
public:
    TApplication() = default;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;
    ~TApplication();

    // COM as a single-threaded apartment, the common controls, the
    // application window.
    void Initialize();

    // Constructs the form, runs its creation (FormCreate) and keeps it until
    // the application ends. The first form created is the main form. An
    // exception from the creation reaches the caller; the form is then gone.
    template <class T, class... Args>
    void CreateForm(T*& ref, Args&&... args) {
        auto form = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = form.get();
        Adopt(std::move(form));
        ref = raw;
    }

    // Shows the main form and handles messages until it has closed.
    void Run();
    // Handles the messages already queued, then returns.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return terminated_; }

    // The hidden top-level window that owns the forms; created on first use.
    HWND Handle();
    std::string ExeName() const;
    // The program file's name without directory and extension.
    std::string Title() const;
    TForm* MainForm() const { return main_form_; }

    // Sees every message the loop takes from the queue before it is
    // dispatched; may change it; setting Handled keeps it from its window.
    std::function<void(MSG& msg, bool& Handled)> OnMessage;

    // Reports an exception that escaped an event handler: the standard error
    // message box, then the loop goes on.
    void HandleException(const std::exception& e);

    // Runs FormDestroy of every form, newest first, and frees them. Runs by
    // itself when the process exits.
    void DestroyForms();

private:
    void Adopt(std::unique_ptr<TForm> form);
    // One message through the hook, then translation and dispatch.
    void HandleOne(MSG& msg);

    HWND handle_ = nullptr;
    bool com_initialized_ = false;
    bool terminated_ = false;
    bool destroying_ = false;
    TForm* main_form_ = nullptr;
    std::vector<std::unique_ptr<TForm>> forms_;
};

TApplication& Application();

// ---- controls -------------------------------------------------------------

// Every control is a real window. Child controls belong to their parent and
// are destroyed with it.
class TWinControl {
public:
    TWinControl(const TWinControl&) = delete;
    TWinControl& operator=(const TWinControl&) = delete;
    virtual ~TWinControl();

    HWND Handle() const { return hwnd_; }
    TWinControl* Parent() const { return parent_; }

    void SetBounds(int left, int top, int width, int height);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    int ClientWidth() const;
    int ClientHeight() const;

    virtual void SetVisible(bool visible);
    bool Visible() const { return visible_; }
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    void SetAlign(TAlign align);
    TAlign Align() const { return align_; }

    // Windows colour value 0x00BBGGRR.
    void SetColor(COLORREF color);
    COLORREF Color() const { return color_; }

    void SetFont(const TFont& font);
    const TFont& Font() const { return font_; }

    virtual void SetCaption(const std::string& text);
    const std::string& Caption() const { return caption_; }

    void SetEnabled(bool enabled);
    void Invalidate();

    // Lays out the aligned children over the client area.
    void Realign();

    // The object behind one of our windows, or null.
    static TWinControl* FromHandle(HWND hwnd);

    // The application ends (its message loop stops): what goes on without
    // the user, a movie's sound, stops now; the windows stay until the forms
    // go. The children hear it too.
    virtual void ApplicationEnding();

protected:
    explicit TWinControl(TWinControl* parent);

    // Creates the window: one of our own classes (registered on first use,
    // drawn by Paint), or a system class that is subclassed.
    void CreateOwnWindow(const char* class_name, DWORD style, DWORD ex_style, HWND owner);
    void CreateSystemWindow(const char* class_name, DWORD style, DWORD ex_style);

    virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT DefaultHandler(UINT msg, WPARAM wp, LPARAM lp);
    // Draws the control; the default fills the client area with Color.
    virtual void Paint(HDC dc, const RECT& client);
    // A notification (WM_COMMAND, WM_HSCROLL, ...) sent to the parent about
    // this control.
    virtual void Notify(UINT msg, WPARAM wp) {}
    virtual void FontChanged();

    HFONT FontHandle() const { return hfont_; }
    void SetVisibleFlag(bool visible) { visible_ = visible; }
    bool IsTopLevel() const { return parent_ == nullptr; }

    HWND hwnd_ = nullptr;

private:
    static LRESULT CALLBACK OwnProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT Dispatch(TWinControl* self, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void AddChild(TWinControl* c) { children_.push_back(c); }
    void RemoveChild(TWinControl* c);

    TWinControl* parent_;
    std::vector<TWinControl*> children_;  // not owned: the members of a form
    WNDPROC system_proc_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    TAlign align_ = TAlign::alNone;
    COLORREF color_ = GetSysColor(COLOR_BTNFACE);
    HBRUSH brush_ = nullptr;
    TFont font_;
    HFONT hfont_ = nullptr;
    std::string caption_;
    bool in_realign_ = false;
};

// A plain area, optionally with a caption drawn centred in its font.
class TPanel : public TWinControl {
public:
    explicit TPanel(TWinControl* parent);

protected:
    void Paint(HDC dc, const RECT& client) override;
};

// A line of text drawn in its font and colours; a hand cursor and OnClick
// make it a link.
class TLabel : public TWinControl {
public:
    explicit TLabel(TWinControl* parent);
    std::function<void()> OnClick;
    void SetAlignment(UINT dt_flags) { alignment_ = dt_flags; Invalidate(); }
    void SetWordWrap(bool wrap) { word_wrap_ = wrap; Invalidate(); }

protected:
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void Paint(HDC dc, const RECT& client) override;

private:
    UINT alignment_ = DT_LEFT;
    bool word_wrap_ = false;
};

class TButton : public TWinControl {
public:
    explicit TButton(TWinControl* parent);
    std::function<void()> OnClick;
    void SetDefault(bool is_default);

protected:
    void Notify(UINT msg, WPARAM wp) override;
};

// A read-only multi-line text box with a vertical scroll bar.
class TMemo : public TWinControl {
public:
    explicit TMemo(TWinControl* parent);
    // Line ends of any kind become CR LF.
    void SetText(const std::string& text);
    std::string Text() const;
};

class TTrackBar : public TWinControl {
public:
    explicit TTrackBar(TWinControl* parent);
    void SetRange(int min, int max);
    int Min() const { return min_; }
    int Max() const { return max_; }
    // Clamped to the range; OnChange runs only when the position changes.
    void SetPosition(int position);
    int Position() const { return position_; }
    void SetFrequency(int frequency);
    std::function<void()> OnChange;

protected:
    void Notify(UINT msg, WPARAM wp) override;

private:
    int min_ = 0, max_ = 10, position_ = 0;
};

// ---- form -----------------------------------------------------------------

// A top-level window with the events of a form. Subclasses build their
// controls in their constructor, then call Create(), which runs FormCreate.
class TForm : public TWinControl {
public:
    ~TForm() override;

    void SetVisible(bool visible) override;
    void SetCaption(const std::string& text) override;
    void SetClientSize(int width, int height);
    // Asks FormCloseQuery, then runs FormClose and acts on its answer.
    void Close();
    bool CloseQuery();

    // Whether the form may be closed by the user: answered by FormCloseQuery
    // also for WM_QUERYENDSESSION.
    virtual void FormCreate() {}
    virtual void FormShow() {}
    virtual void FormActivate() {}
    virtual void FormCloseQuery(bool& CanClose) {}
    virtual void FormClose(TCloseAction& Action) {}
    virtual void FormDestroy() {}

protected:
    // class_name: the window class, named after the form class.
    TForm(const char* class_name, TBorderStyle border, bool stay_on_top);
    // Runs the creation event; called last by the subclass constructor.
    void Create();

    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    friend class TApplication;
    TBorderStyle border_;
    bool stay_on_top_;
    bool destroyed_ = false;
};

// ---- non-visual components ------------------------------------------------

// A timer on the GUI thread: its event arrives through the message loop.
class TTimer {
public:
    TTimer();
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    void SetInterval(UINT ms);
    UINT Interval() const { return interval_; }
    std::function<void()> OnTimer;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void Update();
    HWND hwnd_ = nullptr;
    bool enabled_ = false;
    bool running_ = false;
    UINT interval_ = 1000;
};

// Read access to the registry below one root key.
class TRegistry {
public:
    explicit TRegistry(HKEY root = HKEY_CURRENT_USER) : root_(root) {}
    ~TRegistry() { CloseKey(); }
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Opens an existing key for reading; never creates one.
    bool OpenKeyReadOnly(const std::string& key);
    // A REG_DWORD value; nothing when it is missing or of another type.
    std::optional<uint32_t> ReadDword(const std::string& name);
    void CloseKey();

private:
    HKEY root_;
    HKEY key_ = nullptr;
};

// The master volume of one mixer device over the winmm mixer API.
class TAudioMixer {
public:
    explicit TAudioMixer(UINT mixer_id = 0);
    UINT MixerId() const { return mixer_id_; }
    // Mixer devices in the system, counted when the component was made.
    int DevCount() const { return dev_count_; }

    struct Reading {
        int Left = -1;   // -1: the line has no usable volume control
        int Right = -1;
        int Mute = -1;   // -1: no mute control
        bool Stereo = false;
    };
    // The destination line's own controls when connection is -1, else the
    // source line of that index.
    Reading GetVolume(int destination, int connection) const;
    // Both channels of the first volume control (left/right -1: unchanged),
    // the first mute control to mute (-1: unchanged).
    void SetVolume(int destination, int connection, int left, int right, int mute) const;

private:
    UINT mixer_id_;
    int dev_count_;
};

}  // namespace forms
