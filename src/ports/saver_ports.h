// The ports of the saver's logic (show/ports.h) over the form layer, the
// movie control and the system: the mixer component, the shell, the ini
// files and a movie control. The show and the dialog use them; each holds a
// reference to what it drives.
#pragma once

#include "flash/shockwave_flash.h"
#include "forms/forms.h"
#include "show/ports.h"

namespace ports {

class MixerPort : public saver::Mixer {
public:
    explicit MixerPort(forms::TAudioMixer& mixer) : mixer_(mixer) {}
    int DeviceCount() override { return mixer_.DevCount(); }
    int ReadVolume() override { return mixer_.GetVolume(0, -1).Left; }
    void SetVolume(int volume) override { mixer_.SetVolume(0, -1, volume, volume, 0); }

private:
    forms::TAudioMixer& mixer_;
};

// ShellExecuteA: no owner, the default verb, maximised; the result unused.
class SystemShell : public saver::Shell {
public:
    void Open(const std::string& address) override;
};

class IniFilesPort : public saver::IniFiles {
public:
    std::string ModulePath() override;
    std::unique_ptr<settings::IniFile> Open(const std::string& fileName) override;
};

class MoviePort : public saver::MovieControl {
public:
    explicit MoviePort(flash::TShockwaveFlash& movie) : movie_(movie) {}
    void SetVisible(bool visible) override { movie_.SetVisible(visible); }
    bool IsVisible() const override { return movie_.Visible(); }
    void SetBackgroundColor(std::uint32_t rrggbb) override;
    void SetQuality2(const std::string& quality) override;
    void SetMovie(const std::string& path) override;
    void Play() override { movie_.Play(); }
    void SetPlaying(bool playing) override;
    void SetBounds(int left, int top, int width, int height) override {
        movie_.SetBounds(left, top, width, height);
    }

private:
    flash::TShockwaveFlash& movie_;
};

// Shows and hides any control.
class VisiblePort : public saver::Visible {
public:
    explicit VisiblePort(forms::TWinControl& control) : control_(control) {}
    void SetVisible(bool visible) override { control_.SetVisible(visible); }
    bool IsVisible() const override { return control_.Visible(); }

private:
    forms::TWinControl& control_;
};

}  // namespace ports
