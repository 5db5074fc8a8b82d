// Property puts by dispatch id, the way the forms drive the movie control.
// The checks and conversions live here; the control only applies the result.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace flash {

enum DispId : int32_t {
    kDispMovie = 102,
    kDispBackgroundColor = 123,
    kDispPlaying = 125,
    kDispQuality2 = 141,
};

enum class MovieQuality { Low, AutoLow, AutoHigh, High, Best };

// The value of a put: a 32-bit integer, a boolean or a text (UTF-8).
using Variant = std::variant<int32_t, bool, std::string>;

// A put that the control rejects: unknown id, wrong value type, bad value.
class PropertyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Low", "AutoLow", "AutoHigh", "High", "Best" in any letter case.
std::optional<MovieQuality> QualityFromName(const std::string& name);
const char* QualityName(MovieQuality quality);

// What a control must do for each accepted put.
class PropertyTarget {
public:
    virtual ~PropertyTarget() = default;
    virtual void SetMovie(const std::string& path) = 0;
    virtual void SetBackgroundColor(int32_t rrggbb) = 0;  // -1: the movie's own
    virtual void SetPlaying(bool playing) = 0;
    virtual void SetQuality(MovieQuality quality) = 0;
};

// Checks the value for the id and hands it to the target; throws PropertyError
// without touching the target when the put is rejected.
void PutProperty(PropertyTarget& target, int32_t dispid, const Variant& value);

}  // namespace flash
