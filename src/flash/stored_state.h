// The movie control's stored state: the "gUfU" stream that a form keeps for
// each of its movie controls. Written and read here so that both directions
// share one description of the layout.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace flash {

// One stored value: the stream knows strings (variant type 8, UTF-16LE on
// disk, UTF-8 here) and booleans (variant type 11).
struct StoredState {
    int32_t ExtentX = 0;  // HIMETRIC
    int32_t ExtentY = 0;
    std::string Movie;
    std::string Src;      // the second movie path
    std::string WMode = "Window";
    bool Playing = true;
    bool Loop = true;
    std::string Quality = "High";
    std::string SAlign;
    bool Menu = false;
    std::string Base;
    std::string Scale = "ExactFit";
    bool DeviceFont = false;
    bool EmbedMovie = false;
    std::string BGColor;
    std::string SWRemote;

    bool operator==(const StoredState&) const = default;
};

// Raised when a stream cannot be read: wrong magic, version, a value of the
// wrong type, a length past the end, text that is not valid UTF-16.
class StoredStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr uint32_t kStoredStateVersion = 0x300;

std::vector<uint8_t> WriteStoredState(const StoredState& state);
StoredState ReadStoredState(std::span<const uint8_t> bytes);

// HIMETRIC (0.01 mm) extents of a size in pixels at 96 dpi, rounded the way
// the forms store them: 320 x 240 -> 8467 x 6350.
int32_t PixelsToHimetric(int pixels);
int HimetricToPixels(int32_t himetric);

// The states the two forms store for their controls.
StoredState ShowFormMovieState();            // ShockwaveFlash1 of the show window
StoredState DialogMovieState();              // ShockwaveFlash1 of the settings dialog
StoredState DialogSettingsBoxState();        // ShockwaveFlash2 of the settings dialog

// Text conversions used by the stream (exposed for their own tests).
std::u16string Utf8ToUtf16(const std::string& text);    // throws StoredStateError on bad UTF-8
std::string Utf16ToUtf8(const std::u16string& text);    // throws StoredStateError on lone surrogates

}  // namespace flash
