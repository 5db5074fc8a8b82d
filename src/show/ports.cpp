#include "show/ports.h"

#include <cctype>
#include <string_view>

namespace saver {

int GetMasterVolume(Mixer& mixer) {
    if (mixer.DeviceCount() <= 0) return 0;
    return mixer.ReadVolume();
}

void SetMasterVolume(Mixer& mixer, int volume) {
    if (mixer.DeviceCount() <= 0) return;
    mixer.SetVolume(volume);
}

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// The shell hands an address to its handler as "%1" inside quotes: a quote
// would end that argument and start others, blanks and control characters
// let ShellExecute and the handler split it differently. No address of a
// link needs any of them (they are written %22, %20 and so on).
bool BreaksOut(unsigned char c) {
    return c <= ' ' || c == 0x7F || c == '"';
}

bool AllSafe(std::string_view text) {
    for (unsigned char c : text) {
        if (BreaksOut(c)) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> WebAddressToOpen(const std::string& address) {
    if (!AllSafe(address)) return std::nullopt;
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (StartsWithNoCase(address, scheme)) {
            if (address.size() == scheme.size()) return std::nullopt;
            return address;
        }
    }
    if (StartsWithNoCase(address, "www.")) return "http://" + address;
    return std::nullopt;
}

std::optional<std::string> MailAddressToOpen(const std::string& address) {
    if (!AllSafe(address)) return std::nullopt;
    return "mailto:" + address;
}

}  // namespace saver
