#include "flash/properties.h"

#include <array>

namespace flash {
namespace {

constexpr std::array<const char*, 5> kQualityNames = {"Low", "AutoLow", "AutoHigh", "High", "Best"};

bool SameLetters(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return i == a.size() && b[i] == '\0';
}

const char* TypeName(const Variant& v) {
    switch (v.index()) {
        case 0: return "integer";
        case 1: return "boolean";
        default: return "text";
    }
}

[[noreturn]] void Mismatch(const char* property, const Variant& v) {
    throw PropertyError(std::string("Type mismatch: ") + property + " does not take a " + TypeName(v));
}

}  // namespace

std::optional<MovieQuality> QualityFromName(const std::string& name) {
    for (size_t i = 0; i < kQualityNames.size(); ++i)
        if (SameLetters(name, kQualityNames[i])) return MovieQuality(i);
    return std::nullopt;
}

const char* QualityName(MovieQuality quality) {
    return kQualityNames[size_t(quality)];
}

void PutProperty(PropertyTarget& target, int32_t dispid, const Variant& value) {
    switch (dispid) {
        case kDispMovie:
            if (auto* s = std::get_if<std::string>(&value)) return target.SetMovie(*s);
            Mismatch("Movie", value);
        case kDispBackgroundColor:
            if (auto* i = std::get_if<int32_t>(&value)) {
                if (*i != -1 && (*i & ~0xFFFFFF) != 0)
                    throw PropertyError("BackgroundColor out of range: " + std::to_string(*i));
                return target.SetBackgroundColor(*i);
            }
            Mismatch("BackgroundColor", value);
        case kDispPlaying:
            if (auto* b = std::get_if<bool>(&value)) return target.SetPlaying(*b);
            if (auto* i = std::get_if<int32_t>(&value)) return target.SetPlaying(*i != 0);
            Mismatch("Playing", value);
        case kDispQuality2:
            if (auto* s = std::get_if<std::string>(&value)) {
                auto q = QualityFromName(*s);
                if (!q) throw PropertyError("Quality2 does not know \"" + *s + "\"");
                return target.SetQuality(*q);
            }
            Mismatch("Quality2", value);
        default:
            throw PropertyError("Member not found: dispatch id " + std::to_string(dispid));
    }
}

}  // namespace flash
