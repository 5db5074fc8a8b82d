#include "swf/avm1/value.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace swf::avm1 {

double Value::fresh_nan() {
    // A quiet NaN with a payload from a counter (never the bare NaN).
    static thread_local uint64_t count = 0;
    count = (count + 1) & 0x7FFFFFFFFFFFFull;
    if (!count) count = 1;
    const uint64_t bits = 0x7FF8000000000000ull | count;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

const Value& Value::not_a_number() {
    static const Value nan(std::numeric_limits<double>::quiet_NaN());
    return nan;
}

bool Value::same_number(double a, double b) {
    if (a == b) return true;
    return a != a && b != b && std::memcmp(&a, &b, sizeof a) == 0;
}

namespace {

// 10^e by squaring and multiplying, 1 / 10^-e for negative e: the rounding
// these steps carry is part of the digits Flash prints.
double power_of_ten(int e) {
    double r = 1, b = 10;
    for (int k = e < 0 ? -e : e; k; k >>= 1) {
        if (k & 1) r *= b;
        b *= b;
    }
    return e < 0 ? 1 / r : r;
}

// The 15 significant digits of a positive finite d as Flash prints them, and
// the decimal exponent of the first. Flash scales d into [1, 10) by dividing
// by the power of ten, takes the digits one at a time (the fraction times ten
// each step, in doubles) and rounds the 15th by the 16th (5 and up rounds
// away from zero). So 1.7976931348623157e308 prints "...231" and
// 1.234567891234565e-308 "...457", unlike a correctly rounded conversion.
void flash_digits(double d, std::string& digits, int& exp) {
    exp = static_cast<int>(std::floor(std::log10(d)));
    double scale = power_of_ten(exp);
    double m = scale > 0 && std::isfinite(scale) ? d / scale : d * 1e16 / power_of_ten(exp + 16);
    if (m >= 10) m /= 10, ++exp;
    if (m < 1) m *= 10, --exp;
    std::string all;
    for (int i = 0; i < 16; ++i) {
        const int digit = std::clamp(static_cast<int>(m), 0, 9);
        all += static_cast<char>('0' + digit);
        m = (m - digit) * 10;
    }
    digits = all.substr(0, 15);
    if (all[15] >= '5') {
        int i = 14;
        for (; i >= 0 && digits[static_cast<size_t>(i)] == '9'; --i) digits[static_cast<size_t>(i)] = '0';
        if (i >= 0) {
            ++digits[static_cast<size_t>(i)];
        } else {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exp;
        }
    }
}

}  // namespace

std::string number_to_string(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    if (d == 0) return "0";
    if (std::fabs(d) < 1e15 && d == std::floor(d)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        return buf;
    }
    // 15 significant digits; plain decimals from 1e-5 up to 1e15, the
    // exponent form outside ("1.5e-6", "1e+21").
    const bool negative = d < 0;
    std::string digits;
    int exp = 0;
    flash_digits(std::fabs(d), digits, exp);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out;
    if (exp >= -5 && exp < 15) {
        if (exp < 0) {
            out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
        } else {
            const size_t whole = static_cast<size_t>(exp) + 1;
            if (digits.size() <= whole) out = digits + std::string(whole - digits.size(), '0');
            else out = digits.substr(0, whole) + "." + digits.substr(whole);
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += std::string("e") + (exp < 0 ? "-" : "+") + std::to_string(std::abs(exp));
    }
    return negative ? "-" + out : out;
}

std::string number_to_radix(double d, int radix) {
    if (radix == 10 || radix < 2 || radix > 36) return number_to_string(d);
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    // Flash prints the integer part only, as a 32-bit value.
    int32_t v = to_int32(d);
    bool neg = v < 0;
    uint64_t u = neg ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
    std::string out;
    do {
        int digit = static_cast<int>(u % radix);
        out.insert(out.begin(), static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10));
        u /= radix;
    } while (u);
    return neg ? "-" + out : out;
}

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Parses a decimal number at s[i..]; returns the end index, or i when none.
size_t scan_decimal(const std::string& s, size_t i, double& out) {
    size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (!digits) return start;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            i = j;
        } else if (j == s.size()) {
            i = j;  // an exponent mark at the very end without digits counts for nothing: "2e", "-5e+"
        }
    }
    out = std::strtod(s.substr(start, i - start).c_str(), nullptr);
    return i;
}

}  // namespace

double string_to_number(const std::string& s, int version) {
    size_t i = 0, n = s.size();
    if (version <= 4) {
        double v = 0;
        while (i < n && is_ws(s[i])) ++i;
        size_t end = scan_decimal(s, i, v);
        return end == i ? 0 : v;
    }
    // Leading white space is skipped; trailing white space makes NaN.
    while (i < n && is_ws(s[i])) ++i;
    size_t e = n;
    if (i == e) return NAN;
    std::string t = s.substr(i, e - i);
    if (version >= 6 && i == 0 && t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        // A sign may follow the prefix: "0x-10" is -16. White space before
        // the prefix makes it no hex number (NaN).
        const bool negative = t[2] == '-';
        const size_t digits = (t[2] == '-' || t[2] == '+') ? 3 : 2;
        if (digits == t.size()) return NAN;
        uint64_t v = 0;
        for (size_t k = digits; k < t.size(); ++k) {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t[k])));
            int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
            if (d < 0) return NAN;
            v = (v << 4) | static_cast<uint64_t>(d);
            v &= 0xFFFFFFFFull;
        }
        const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(v));
        return negative ? -static_cast<double>(n) : static_cast<double>(n);
    }
    if (version >= 6 && i == 0) {
        // A leading 0 makes an octal number when every digit is octal and
        // nothing comes before it but a sign; the value wraps to 32 bits.
        size_t k = (t[0] == '-' || t[0] == '+') ? 1 : 0;
        if (t.size() > k + 1 && t[k] == '0' &&
            t.find_first_not_of("01234567", k) == std::string::npos) {
            uint32_t v = 0;
            for (size_t q = k; q < t.size(); ++q) v = v * 8 + static_cast<uint32_t>(t[q] - '0');
            if (t[0] == '-') v = 0u - v;
            return static_cast<double>(static_cast<int32_t>(v));
        }
    }
    double v = 0;
    size_t end = scan_decimal(t, 0, v);
    if (end != t.size()) return NAN;
    return v;
}

int32_t to_int32(double d) { return static_cast<int32_t>(to_uint32(d)); }

int to_bounded_int(double d) {
    constexpr double kLimit = 1 << 30;
    if (std::isnan(d)) return 0;
    return static_cast<int>(std::clamp(d, -kLimit, kLimit));
}

uint32_t to_uint32(double d) {
    if (!std::isfinite(d)) return 0;
    double t = std::trunc(d);
    double m = std::fmod(t, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<uint32_t>(m);
}

}  // namespace swf::avm1
