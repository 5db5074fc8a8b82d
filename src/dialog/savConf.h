// The settings dialog (unit savConf): what TfrmConfig decides when it is
// created, shown, activated and closed, the volume slider, the links and the
// dialog's message hook. The Win32 form calls these handlers from its events
// and implements the ports below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/show_settings.h"
#include "show/ports.h"

namespace savConf {

class Label : public saver::Visible {
public:
    virtual void SetCaption(const std::string& caption) = 0;
};

// TrackBar1 as it is drawn. The position itself is kept by the dialog
// logic, which clamps it and raises the change event (see
// ConfigDialog::SetTrackBarPosition); the view only shows it.
class TrackBarView : public saver::Visible {
public:
    virtual void SetEnabled(bool enabled) = 0;
    virtual void ShowPosition(int position) = 0;
};

// Memo1, the notes box.
class NotesBox {
public:
    virtual ~NotesBox() = default;
    virtual void SetLines(const std::vector<std::string>& lines) = 0;
    virtual void SetHeight(int height) = 0;
};

// The dialog window, its owner and the application around it.
class DialogWindow {
public:
    virtual ~DialogWindow() = default;
    virtual void SetClientHeight(int height) = 0;
    // Install the dialog's AppMessage as the application's message hook.
    virtual void InstallMessageHook() = 0;
    virtual void FocusOkButton() = 0;
    virtual void Close() = 0;
    // OwnerWindow: whether there is one; EnableWindow; SetForegroundWindow.
    virtual bool HasOwner() = 0;
    virtual void EnableOwner(bool enabled) = 0;
    virtual void RaiseOwner() = 0;
    // The application's standard error message box (the application's
    // title, a stop icon) with this text. The text is complete, its full
    // stop included: show it as it is, without adding another.
    virtual void ShowError(const std::string& text) = 0;
};

struct DialogPorts {
    saver::Mixer& mixer;
    saver::Shell& shell;
    saver::IniFiles& ini;
    settings::ShowFolderFiles& files;
    saver::MovieControl& movie;       // ShockwaveFlash1: previews Movie.swf
    saver::MovieControl& ownMovie;    // ShockwaveFlash2: the dialog's own movie
    saver::Visible& noMoviePanel;     // panNoMovie
    saver::Visible& contactsPanel;    // panContacts
    Label& webLink;                   // lblWebAddress
    Label& emailLink;                 // lblEmailAddress
    saver::Visible& volumeLabel;      // Label1
    TrackBarView& trackBar;           // TrackBar1
    NotesBox& notes;                  // Memo1
    DialogWindow& window;
};

// Layout of the client area.
inline constexpr int kDesignClientHeight = 286;
inline constexpr int kContactsClientHeight = 330;
inline constexpr int kNotesClientHeight = 433;
inline constexpr int kMinVolume = 0;
inline constexpr int kMaxVolume = 65535;

// The notes box's height: what is left of the client area below the preview
// (246), the contacts (44, when shown) and above the volume bar (38), less
// the 1-pixel bevel above and below. 103 with links, 147 without, at 433.
int NotesBoxHeight(int clientHeight, bool contactsShown);

// "Settings.txt" as lines: a carriage return, a line feed or the pair of both
// ends a line.
std::vector<std::string> SplitNotes(const std::string& text);

// A link's caption is shown when it is longer than 5 characters.
bool LinkShown(const std::string& caption);

class ConfigDialog : private settings::ShowSettingsSink {
public:
    explicit ConfigDialog(const DialogPorts& ports);

    // Form events.
    void FormCreate();
    // The dialog's window was created, owned by OwnerWindow when there is
    // one: that window takes no input until the dialog closes.
    void WindowCreated();
    void FormShow();
    void FormActivate();
    void FormClose();
    void FormDestroy();
    void btnOkClick();
    void lblEmailAddressClick();
    void lblWebAddressClick();

    // The slider: the user moved it to `position` (the Win32 scroll
    // notification).
    void TrackBarMoved(int position) { SetTrackBarPosition(position); }
    // Clamps to 0..65535; runs TrackBar1Change only when the position changes.
    void SetTrackBarPosition(int position);
    int TrackBarPosition() const { return trackBarPosition_; }
    void TrackBar1Change();

    // The dialog's message hook: a right-button press becomes a left-button
    // press; nothing else changes.
    void AppMessage(saver::Message& msg) { saver::RightPressToLeftPress(msg); }

    int GetMasterVolume();
    void SetMasterVolume(int volume);

    // The dialog's copies of lines 4 to 7 of Data.dat.
    std::string WebAddress;
    std::string WebCaption;
    std::string EmailAddress;
    std::string EmailCaption;

private:
    void OnWebAddress(const std::string& address) override { WebAddress = address; }
    void OnWebCaption(const std::string& caption) override { WebCaption = caption; }
    void OnEmailAddress(const std::string& address) override { EmailAddress = address; }
    void OnEmailCaption(const std::string& caption) override { EmailCaption = caption; }
    void OnBackgroundColor(std::uint32_t rrggbb) override;
    void OnPreviewShowMovie(bool showMovie) override;
    void OnSoundMode(std::int32_t soundMode) override;

    // The steps of FormShow after Data.dat: captions, links, height, notes.
    void ShowContactsAndNotes();
    void LoadNotes(const std::string& path);

    DialogPorts p_;
    std::string showFolder_;
    int trackBarPosition_ = 0;
    bool activated_ = false;
};

}  // namespace savConf
