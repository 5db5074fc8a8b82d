#include "settings/integer.h"

#include "settings/errors.h"

#include <string>

namespace settings {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits in the given base up to `limit`; nothing may follow them.
std::optional<uint64_t> Digits(std::string_view s, unsigned base, uint64_t limit) {
    if (s.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0 || unsigned(d) >= base) return std::nullopt;
        value = value * base + unsigned(d);
        if (value > limit) return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<int32_t> TryStrToInt(std::string_view text) {
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);

    std::size_t prefix = 0;
    if (s.starts_with("0x") || s.starts_with("0X")) {
        prefix = 2;
    } else if (!s.empty() && (s.front() == '$' || s.front() == 'x' || s.front() == 'X')) {
        prefix = 1;
    }
    if (prefix > 0) {
        auto v = Digits(s.substr(prefix), 16, 0xFFFFFFFFu);
        if (!v) return std::nullopt;
        return static_cast<int32_t>(static_cast<uint32_t>(*v));
    }

    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    auto v = Digits(s, 10, negative ? 2147483648u : 2147483647u);
    if (!v) return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(*v) : static_cast<int64_t>(*v));
}

int32_t StrToInt(std::string_view text) {
    if (auto v = TryStrToInt(text)) return *v;
    throw ConvertError(std::string(text));
}

}  // namespace settings
