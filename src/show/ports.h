// The small interfaces through which the show, the settings dialog and the
// preview talk to the outside world. The Win32 shell implements them with the
// real API calls; the unit tests implement them with recording fakes.
//
// Every interface is a plain abstract class: no ownership is passed, the
// caller keeps the objects alive for as long as the logic that uses them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "settings/ini.h"

namespace saver {

// The system's cursor display counter.
class Cursor {
public:
    virtual ~Cursor() = default;
    // ShowCursor(TRUE/FALSE): raise or lower the counter by one and answer
    // its new value.
    virtual int ShowCursor(bool show) = 0;
};

// Mixer device 0, destination 0, the line's own controls (connection -1).
class Mixer {
public:
    virtual ~Mixer() = default;
    // The number of mixer devices, counted when the component was created.
    virtual int DeviceCount() = 0;
    // The left channel of the line's first usable volume control
    // (0..65535 on usual hardware), -1 when there is none.
    virtual int ReadVolume() = 0;
    // Both channels := volume, the first mute control off. A volume of -1
    // leaves the volume control alone (the mute still goes off).
    virtual void SetVolume(int volume) = 0;
};

// Opens an address with the system's registered handler, maximised
// (ShellExecuteA, default verb, no owner, SW_SHOWMAXIMIZED).
class Shell {
public:
    virtual ~Shell() = default;
    virtual void Open(const std::string& address) = 0;
};

class Timer {
public:
    virtual ~Timer() = default;
    virtual void SetEnabled(bool enabled) = 0;
};

// Anything that can be shown or hidden (panels, labels).
class Visible {
public:
    virtual ~Visible() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
};

// The movie control. A call the control rejects throws (std::exception).
class MovieControl : public Visible {
public:
    // 0x00RRGGBB.
    virtual void SetBackgroundColor(std::uint32_t rrggbb) = 0;
    // "Low", "AutoLow", "AutoHigh", "High" or "Best".
    virtual void SetQuality2(const std::string& quality) = 0;
    // The movie file's full path.
    virtual void SetMovie(const std::string& path) = 0;
    virtual void Play() = 0;
    virtual void SetPlaying(bool playing) = 0;
    virtual void SetBounds(int left, int top, int width, int height) = 0;
};

// Opening the ini file: the program file's path (to derive the ini file's
// name before each use) and an ini object for a bare file name.
class IniFiles {
public:
    virtual ~IniFiles() = default;
    virtual std::string ModulePath() = 0;
    virtual std::unique_ptr<settings::IniFile> Open(const std::string& fileName) = 0;
};

// A queued message as an application's message hook sees it: the number,
// the first parameter and the cursor position in screen coordinates at the
// time it was queued (the message record's point).
struct Message {
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    int x = 0;
    int y = 0;
};

inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uint32_t kWmMouseMove = 0x0200;
inline constexpr std::uint32_t kWmLButtonDown = 0x0201;
inline constexpr std::uint32_t kWmRButtonDown = 0x0204;
inline constexpr std::uint32_t kWmMButtonDown = 0x0207;
inline constexpr std::uintptr_t kVkF12 = 0x7B;

// Both forms' hooks turn a right-button press into a left-button press.
inline void RightPressToLeftPress(Message& msg) {
    if (msg.message == kWmRButtonDown) msg.message = kWmLButtonDown;
}

// GetMasterVolume / SetMasterVolume of both forms: nothing reaches the mixer
// without a device.
int GetMasterVolume(Mixer& mixer);
void SetMasterVolume(Mixer& mixer, int volume);

// The address to hand to the shell for a web link or for F12 at the end of
// the show: "http://..." or "https://..." (any letter case) as it is,
// "www...." as "http://www....", anything else (a local path, a program,
// file:, other schemes; blanks, quotes or control characters, which would
// change the handler's command line) nothing.
std::optional<std::string> WebAddressToOpen(const std::string& address);

// "mailto:" + address for the e-mail link; "mailto:" alone for an empty
// address; nothing for an address with characters that could change what
// the shell runs (quotes, blanks, control characters).
std::optional<std::string> MailAddressToOpen(const std::string& address);

}  // namespace saver
