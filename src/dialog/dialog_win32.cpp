// TfrmConfig: the settings dialog. The decisions are savConf's
// (dialog/savConf.h); this file builds the dialog's controls at their places,
// lays them out for the client height, and implements the ports with the
// form layer and the system.
#include "dialog/savConf.h"
#include "flash/shockwave_flash.h"
#include "forms/bevel_panel.h"
#include "forms/caption_label.h"
#include "forms/forms.h"
#include "ports/saver_ports.h"
#include "settings/globals.h"
#include "settings/win32.h"
#include "startup/command_line.h"
#include "startup/modes.h"

#include <commctrl.h>

#include <algorithm>

namespace {

using forms::Application;

constexpr int kClientWidth = 327;
constexpr int kPreviewTop = 3;
constexpr int kPreviewWidth = 320;
constexpr int kPreviewHeight = 240;
constexpr int kBackPanelHeight = 246;
constexpr int kContactsHeight = 44;
constexpr int kVolumeBarHeight = 38;
constexpr COLORREF kSilver = RGB(192, 192, 192);
constexpr COLORREF kNavy = RGB(0, 0, 128);
const char* const kSettingsBoxFile = "settingsbox.swf";

// Control ids, so that the controls can be told apart from outside (the Wine
// bench finds them by these).
enum ControlId : int {
    kIdPanel1 = 1,
    kIdBackPanel,
    kIdShockwaveFlash1,
    kIdShockwaveFlash2,
    kIdPanNoMovie,
    kIdPanContacts,
    kIdLblEmailAddress,
    kIdLblWebAddress,
    kIdPanel2,
    kIdLabel1,
    kIdTrackBar1,
    kIdBtnOk,
    kIdMemo1,
};

void SetId(forms::TWinControl& control, ControlId id) {
    SetWindowLongPtrA(control.Handle(), GWLP_ID, LONG_PTR(id));
}

HWND OwnerHandle() { return reinterpret_cast<HWND>(savInit::OwnerWindow); }

// The dialog's own movie: beside the program file, else in the show folder.
// Found nowhere, the stored bare name stays (the current directory's file).
flash::StoredState SettingsBoxState() {
    flash::StoredState state = flash::DialogSettingsBoxState();
    const std::string program = settings::RunningProgramPath();
    const std::string beside = program.substr(0, program.find_last_of("\\:/") + 1) + kSettingsBoxFile;
    std::string found;
    if (settings::SystemFiles().FileExists(beside)) {
        found = beside;
    } else {
        const auto ini = settings::OpenIniFile(settings::DeriveIniFileName());
        const std::string inShow = settings::ShowFilePath(settings::ReadShowFolder(*ini), kSettingsBoxFile);
        if (settings::SystemFiles().FileExists(inShow)) found = inShow;
    }
    if (!found.empty()) state.Movie = state.Src = found;
    return state;
}

forms::TFont LinkFont() {
    forms::TFont font;
    font.Name = "Arial";
    font.Height = -12;
    font.Bold = true;
    font.Color = kNavy;
    return font;
}

// The OK button also takes Enter and Alt+O while it has the focus, as a
// dialog's default button does.
class TOkButton : public forms::TButton {
public:
    using TButton::TButton;

protected:
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_GETDLGCODE:
                return DLGC_BUTTON | DLGC_WANTALLKEYS;
            case WM_KEYDOWN:
                if (wp == VK_RETURN) {
                    if (OnClick) OnClick();
                    return 0;
                }
                break;
            case WM_SYSCHAR:
                if (wp == 'o' || wp == 'O') {
                    if (OnClick) OnClick();
                    return 0;
                }
                break;
        }
        return TButton::WndProc(msg, wp, lp);
    }
};

// ---- ports over the controls -------------------------------------------------------

class LabelPort : public savConf::Label {
public:
    explicit LabelPort(forms::TCaptionLabel& label) : label_(label) {}
    void SetVisible(bool visible) override { label_.SetVisible(visible); }
    bool IsVisible() const override { return label_.Visible(); }
    void SetCaption(const std::string& caption) override { label_.SetCaption(caption); }

private:
    forms::TCaptionLabel& label_;
};

class TrackBarPort : public savConf::TrackBarView {
public:
    explicit TrackBarPort(forms::TTrackBar& trackBar) : trackBar_(trackBar) {}
    void SetVisible(bool visible) override { trackBar_.SetVisible(visible); }
    bool IsVisible() const override { return trackBar_.Visible(); }
    void SetEnabled(bool enabled) override { trackBar_.SetEnabled(enabled); }
    void ShowPosition(int position) override { trackBar_.SetPosition(position); }

private:
    forms::TTrackBar& trackBar_;
};

// ---- the dialog --------------------------------------------------------------------

class TfrmConfig : public forms::TForm, private savConf::DialogWindow, private savConf::NotesBox {
public:
    TfrmConfig()
        : TForm("TfrmConfig", forms::TBorderStyle::bsDialog, /*stay_on_top=*/false),
          Panel1(this),
          BackPanel(&Panel1),
          ShockwaveFlash1(&BackPanel, flash::WriteStoredState(flash::DialogMovieState())),
          ShockwaveFlash2(&BackPanel, flash::WriteStoredState(SettingsBoxState())),
          panNoMovie(&BackPanel),
          panContacts(&Panel1),
          lblEmailAddress(&panContacts),
          lblWebAddress(&panContacts),
          Memo1(&Panel1),
          Panel2(&Panel1),
          Label1(&Panel2),
          TrackBar1(&Panel2),
          btnOk(&Panel2),
          mixer_port_(Mixer),
          movie_port_(ShockwaveFlash1),
          own_movie_port_(ShockwaveFlash2),
          no_movie_port_(panNoMovie),
          contacts_port_(*this),
          web_port_(lblWebAddress),
          email_port_(lblEmailAddress),
          volume_label_port_(Label1),
          track_bar_port_(TrackBar1),
          dialog_(savConf::DialogPorts{mixer_port_, shell_, ini_port_, settings::SystemFiles(), movie_port_,
                                       own_movie_port_, no_movie_port_, contacts_port_, web_port_,
                                       email_port_, volume_label_port_, track_bar_port_, *this, *this}) {
        SetCaption("Settings...");
        SetColor(kSilver);
        SetClientSize(kClientWidth, savConf::kDesignClientHeight);

        // The controls took the form's colour before it was set: give it to
        // every one that shows the parent's colour.
        for (forms::TWinControl* control : std::initializer_list<forms::TWinControl*>{
                 &Panel1, &BackPanel, &panContacts, &Panel2, &lblEmailAddress, &lblWebAddress, &Label1,
                 &TrackBar1})
            control->SetColor(kSilver);

        for (flash::TShockwaveFlash* movie : {&ShockwaveFlash1, &ShockwaveFlash2}) {
            movie->SetBounds(kPreviewTop, kPreviewTop, kPreviewWidth, kPreviewHeight);
            movie->SetVisible(false);
        }
        panNoMovie.SetBounds(kPreviewTop, kPreviewTop, kPreviewWidth, kPreviewHeight);
        panNoMovie.SetColor(RGB(0, 0, 0));
        panNoMovie.SetVisible(false);

        struct Link {
            forms::TCaptionLabel& label;
            int top;
            const char* caption;
            void (savConf::ConfigDialog::*click)();
        };
        for (const Link& link : {Link{lblEmailAddress, 4, "email address", &savConf::ConfigDialog::lblEmailAddressClick},
                                 Link{lblWebAddress, 22, "web address", &savConf::ConfigDialog::lblWebAddressClick}}) {
            link.label.SetFont(LinkFont());
            link.label.SetUnderline(true);
            link.label.SetTextAlignment(DT_CENTER);
            link.label.SetBounds(2, link.top, 322, 15);
            link.label.SetCaption(link.caption);
            link.label.SetVisible(false);
            link.label.OnClick = [this, click = link.click] { (dialog_.*click)(); };
        }

        Label1.SetCaption("Sound Volume");
        Label1.SetBounds(8, 12, 0, 0);
        Label1.AutoSize();

        TrackBar1.SetBounds(80, 6, 155, 25);
        TrackBar1.SetRange(savConf::kMinVolume, savConf::kMaxVolume);
        TrackBar1.SetFrequency(6553);
        SetWindowLongA(TrackBar1.Handle(), GWL_STYLE,
                       GetWindowLongA(TrackBar1.Handle(), GWL_STYLE) | TBS_FIXEDLENGTH);
        SendMessageA(TrackBar1.Handle(), TBM_SETTHUMBLENGTH, 20, 0);
        TrackBar1.OnChange = [this] { dialog_.TrackBarMoved(TrackBar1.Position()); };

        btnOk.SetBounds(245, 6, 75, 25);
        btnOk.SetCaption("&Ok");
        btnOk.OnClick = [this] { dialog_.btnOkClick(); };

        const std::pair<forms::TWinControl*, ControlId> ids[] = {
            {&Panel1, kIdPanel1},           {&BackPanel, kIdBackPanel},
            {&ShockwaveFlash1, kIdShockwaveFlash1}, {&ShockwaveFlash2, kIdShockwaveFlash2},
            {&panNoMovie, kIdPanNoMovie},   {&panContacts, kIdPanContacts},
            {&lblEmailAddress, kIdLblEmailAddress}, {&lblWebAddress, kIdLblWebAddress},
            {&Panel2, kIdPanel2},           {&Label1, kIdLabel1},
            {&TrackBar1, kIdTrackBar1},     {&btnOk, kIdBtnOk},
            {&Memo1, kIdMemo1},
        };
        for (const auto& [control, id] : ids) SetId(*control, id);

        Layout();
        Create();  // FormCreate

        // The window's owner is OwnerWindow, which takes no input until the
        // dialog closes.
        if (HWND owner = OwnerHandle()) SetWindowLongPtrA(Handle(), GWLP_HWNDPARENT, LONG_PTR(owner));
        dialog_.WindowCreated();
    }

    forms::TBevelPanel Panel1;
    forms::TBevelPanel BackPanel;
    flash::TShockwaveFlash ShockwaveFlash1;
    flash::TShockwaveFlash ShockwaveFlash2;
    forms::TPanel panNoMovie;
    forms::TBevelPanel panContacts;
    forms::TCaptionLabel lblEmailAddress;
    forms::TCaptionLabel lblWebAddress;
    forms::TMemo Memo1;
    forms::TBevelPanel Panel2;
    forms::TCaptionLabel Label1;
    forms::TTrackBar TrackBar1;
    TOkButton btnOk;
    forms::TAudioMixer Mixer{0};

    void FormCreate() override { dialog_.FormCreate(); }
    void FormShow() override {
        dialog_.FormShow();
        CenterOnScreen();
    }
    void FormActivate() override { dialog_.FormActivate(); }
    void FormClose(forms::TCloseAction&) override { dialog_.FormClose(); }
    void FormDestroy() override { dialog_.FormDestroy(); }

protected:
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // The panels cover the whole client area.
        if (msg == WM_ERASEBKGND) return 0;
        const LRESULT result = TForm::WndProc(msg, wp, lp);
        // The activation's default handling focuses the form itself, after
        // FormActivate: hand the focus on to the button it asked for.
        if (msg == WM_ACTIVATE && focus_ok_ && LOWORD(wp) != WA_INACTIVE) {
            focus_ok_ = false;
            SetFocus(btnOk.Handle());
        }
        return result;
    }

private:
    // panContacts' visibility moves the notes box.
    class ContactsPort : public saver::Visible {
    public:
        explicit ContactsPort(TfrmConfig& form) : form_(form) {}
        void SetVisible(bool visible) override {
            form_.panContacts.SetVisible(visible);
            form_.Layout();
        }
        bool IsVisible() const override { return form_.panContacts.Visible(); }

    private:
        TfrmConfig& form_;
    };

    // Inside Panel1's bevel, from the top: BackPanel, panContacts when shown,
    // Memo1; Panel2 at the bottom, over anything the height leaves no room for.
    void Layout() {
        const int height = client_height_;
        const int inner = kClientWidth - 2 * forms::TBevelPanel::kBevelWidth;
        const int left = forms::TBevelPanel::kBevelWidth;
        Panel1.SetBounds(0, 0, kClientWidth, height);
        int top = forms::TBevelPanel::kBevelWidth;
        BackPanel.SetBounds(left, top, inner, kBackPanelHeight);
        top += kBackPanelHeight;
        const bool contacts = panContacts.Visible();
        panContacts.SetBounds(left, top, inner, kContactsHeight);
        if (contacts) top += kContactsHeight;
        Memo1.SetBounds(left, top, inner, savConf::NotesBoxHeight(height, contacts));
        Panel2.SetBounds(left, height - forms::TBevelPanel::kBevelWidth - kVolumeBarHeight, inner,
                         kVolumeBarHeight);
        SetWindowPos(Panel2.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

    void CenterOnScreen() {
        const int x = (GetSystemMetrics(SM_CXSCREEN) - Width()) / 2;
        const int y = (GetSystemMetrics(SM_CYSCREEN) - Height()) / 2;
        TForm::SetBounds(x, y, Width(), Height());
    }

    // savConf::DialogWindow
    void SetClientHeight(int height) override {
        client_height_ = height;
        SetClientSize(kClientWidth, height);
        Layout();
    }
    void InstallMessageHook() override {
        Application().OnMessage = [this](MSG& msg, bool&) {
            saver::Message m{msg.message, msg.wParam, msg.pt.x, msg.pt.y};
            dialog_.AppMessage(m);
            msg.message = m.message;
        };
    }
    void FocusOkButton() override {
        SetFocus(btnOk.Handle());
        focus_ok_ = true;
    }
    void Close() override { TForm::Close(); }
    bool HasOwner() override { return OwnerHandle() != nullptr; }
    void EnableOwner(bool enabled) override { EnableWindow(OwnerHandle(), enabled ? TRUE : FALSE); }
    void RaiseOwner() override { SetForegroundWindow(OwnerHandle()); }
    void ShowError(const std::string& text) override {
        MessageBoxA(GetActiveWindow(), text.c_str(), Application().Title().c_str(), MB_OK | MB_ICONSTOP);
    }

    // savConf::NotesBox
    void SetLines(const std::vector<std::string>& lines) override {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
        Memo1.SetText(text);
    }
    void SetHeight(int) override { Layout(); }

    int client_height_ = savConf::kDesignClientHeight;
    bool focus_ok_ = false;
    ports::MixerPort mixer_port_;
    ports::SystemShell shell_;
    ports::IniFilesPort ini_port_;
    ports::MoviePort movie_port_;
    ports::MoviePort own_movie_port_;
    ports::VisiblePort no_movie_port_;
    ContactsPort contacts_port_;
    LabelPort web_port_;
    LabelPort email_port_;
    ports::VisiblePort volume_label_port_;
    TrackBarPort track_bar_port_;
    savConf::ConfigDialog dialog_;
};

}  // namespace

void RunConfigureMode() {
    Application().Initialize();
    TfrmConfig* frmConfig = nullptr;
    Application().CreateForm(frmConfig);
    Application().Run();
}
