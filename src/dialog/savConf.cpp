#include "dialog/savConf.h"

#include <algorithm>
#include <exception>

#include "settings/globals.h"
#include "settings/ini.h"

namespace savConf {

namespace {

constexpr int kBevel = 1;
constexpr int kPreviewHeight = 246;
constexpr int kContactsHeight = 44;
constexpr int kVolumeBarHeight = 38;

std::string LinkCaption(const std::string& caption, const std::string& address) {
    return caption + " : " + address;
}

// The application's error box shows an error's text followed by a full stop.
std::string ErrorBoxText(const std::exception& error) { return std::string(error.what()) + "."; }

}  // namespace

int NotesBoxHeight(int clientHeight, bool contactsShown) {
    const int taken = 2 * kBevel + kPreviewHeight + (contactsShown ? kContactsHeight : 0) + kVolumeBarHeight;
    return std::max(0, clientHeight - taken);
}

std::vector<std::string> SplitNotes(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool LinkShown(const std::string& caption) { return caption.size() > 5; }

ConfigDialog::ConfigDialog(const DialogPorts& ports) : p_(ports) {}

int ConfigDialog::GetMasterVolume() { return saver::GetMasterVolume(p_.mixer); }

void ConfigDialog::SetMasterVolume(int volume) { saver::SetMasterVolume(p_.mixer, volume); }

// ---- creation -----------------------------------------------------------------

void ConfigDialog::FormCreate() {
    if (p_.mixer.DeviceCount() >= 1) {
        p_.trackBar.SetEnabled(true);
        savGlobal::StartVolume = GetMasterVolume();
    } else {
        p_.trackBar.SetEnabled(false);
    }
}

void ConfigDialog::WindowCreated() {
    if (p_.window.HasOwner()) p_.window.EnableOwner(false);
}

// ---- showing ----------------------------------------------------------------------

void ConfigDialog::FormShow() {
    try {
        const auto ini = p_.ini.Open(savGlobal::DeriveIniFileName(p_.ini.ModulePath()));
        showFolder_ = settings::ReadShowFolder(*ini);
        settings::MarkIniFile(*ini);
    } catch (const std::exception& error) {
        p_.window.ShowError(ErrorBoxText(error));
        return;
    }
    try {
        settings::LoadShowSettingsFile(p_.files, showFolder_, settings::kSettingsDialogSettings, *this);
    } catch (const std::exception& error) {
        p_.window.ShowError(ErrorBoxText(error));
        return;
    }
    ShowContactsAndNotes();
}

void ConfigDialog::OnBackgroundColor(std::uint32_t rrggbb) { p_.movie.SetBackgroundColor(rrggbb); }

void ConfigDialog::OnPreviewShowMovie(bool showMovie) {
    if (!showMovie) {
        p_.ownMovie.SetVisible(true);
        p_.ownMovie.SetPlaying(true);
        return;
    }
    const std::string movieFile = settings::ShowFilePath(showFolder_, settings::kMovieFile);
    if (p_.files.FileExists(movieFile)) {
        p_.movie.SetVisible(true);
        p_.movie.SetMovie(movieFile);
        p_.movie.Play();
    } else {
        p_.noMoviePanel.SetVisible(true);
    }
}

void ConfigDialog::OnSoundMode(std::int32_t soundMode) {
    if (soundMode == 0) {
        p_.volumeLabel.SetVisible(false);
        p_.trackBar.SetVisible(false);
        SetTrackBarPosition(0);
        SetMasterVolume(0);
    } else if (soundMode == 1) {
        p_.volumeLabel.SetVisible(false);
        p_.trackBar.SetVisible(false);
        SetTrackBarPosition(GetMasterVolume());
    }
}

void ConfigDialog::ShowContactsAndNotes() {
    const std::string webCaption = LinkCaption(WebCaption, WebAddress);
    const std::string emailCaption = LinkCaption(EmailCaption, EmailAddress);
    p_.webLink.SetCaption(webCaption);
    p_.emailLink.SetCaption(emailCaption);
    const bool webShown = LinkShown(webCaption);
    const bool emailShown = LinkShown(emailCaption);
    p_.webLink.SetVisible(webShown);
    p_.emailLink.SetVisible(emailShown);

    const bool contactsShown = webShown || emailShown;
    if (contactsShown) {
        p_.window.SetClientHeight(kContactsClientHeight);
    } else {
        p_.contactsPanel.SetVisible(false);
    }

    const std::string notesFile = settings::ShowFilePath(showFolder_, settings::kNotesFile);
    if (p_.files.FileExists(notesFile)) LoadNotes(notesFile);
}

void ConfigDialog::LoadNotes(const std::string& path) {
    std::string text;
    try {
        const auto source = p_.files.OpenForSharedRead(path);
        char buffer[4096];
        while (const std::size_t n = source->Read(buffer, sizeof buffer)) text.append(buffer, n);
    } catch (const std::exception& error) {
        p_.window.ShowError(ErrorBoxText(error));
        return;
    }
    p_.notes.SetLines(SplitNotes(text));
    p_.window.SetClientHeight(kNotesClientHeight);
    p_.notes.SetHeight(NotesBoxHeight(kNotesClientHeight, p_.contactsPanel.IsVisible()));
}

// ---- the first activation and the slider ---------------------------------------------

void ConfigDialog::FormActivate() {
    if (activated_) return;
    activated_ = true;
    p_.window.InstallMessageHook();
    {
        const auto ini = p_.ini.Open(savGlobal::DeriveIniFileName(p_.ini.ModulePath()));
        if (p_.trackBar.IsVisible()) {
            const int stored = settings::ReadStoredVolume(*ini);
            SetTrackBarPosition(stored == settings::kNoStoredVolume ? GetMasterVolume() : stored);
        }
    }
    p_.window.FocusOkButton();
}

void ConfigDialog::SetTrackBarPosition(int position) {
    position = std::clamp(position, kMinVolume, kMaxVolume);
    if (position == trackBarPosition_) return;
    trackBarPosition_ = position;
    p_.trackBar.ShowPosition(position);
    TrackBar1Change();
}

void ConfigDialog::TrackBar1Change() { SetMasterVolume(trackBarPosition_); }

// ---- OK, links, closing --------------------------------------------------------------

void ConfigDialog::btnOkClick() {
    try {
        const auto ini = p_.ini.Open(savGlobal::IniFileName);
        settings::StoreVolume(*ini, trackBarPosition_);
    } catch (const std::exception& error) {
        p_.window.ShowError(ErrorBoxText(error));
        return;
    }
    p_.window.Close();
}

void ConfigDialog::lblEmailAddressClick() {
    if (const auto address = saver::MailAddressToOpen(EmailAddress)) p_.shell.Open(*address);
}

void ConfigDialog::lblWebAddressClick() {
    if (const auto address = saver::WebAddressToOpen(WebAddress)) p_.shell.Open(*address);
}

void ConfigDialog::FormClose() {
    if (!p_.window.HasOwner()) return;
    p_.window.EnableOwner(true);
    p_.window.RaiseOwner();
}

void ConfigDialog::FormDestroy() { SetMasterVolume(savGlobal::StartVolume); }

}  // namespace savConf
