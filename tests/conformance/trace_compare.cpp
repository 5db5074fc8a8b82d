#include "trace_compare.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace conformance {

namespace {

// A whole line read as a decimal number ("1.5", "-2e-3", "NaN", "Infinity").
std::optional<double> whole_number(const std::string& s) {
    if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return std::nullopt;
    std::string lower;
    for (char c : s) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // strtod also reads hexadecimal and "nan(...)": not numbers in a trace.
    if (lower.find('x') != std::string::npos || lower.find('(') != std::string::npos) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || *end != '\0') return std::nullopt;
    return d;
}

std::string first_difference(size_t line, const std::string& actual, const std::string& expected) {
    return "line " + std::to_string(line + 1) + ": expected [" + expected + "] got [" + actual + "]";
}

}  // namespace

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

bool numbers_close(double actual, double expected, const Approximations& a) {
    if (actual == expected) return true;
    if (std::isinf(actual) || std::isinf(expected)) return false;
    double diff = std::fabs(actual - expected);
    if (diff <= a.epsilon.value_or(DBL_EPSILON)) return true;
    double largest = std::max(std::fabs(actual), std::fabs(expected));
    return diff <= largest * a.max_relative.value_or(DBL_EPSILON);
}

bool traces_match(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                  const std::optional<Approximations>& approximations, std::string& why) {
    if (!approximations) {
        for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
            const std::string none = "<no line>";
            const std::string& a = i < actual.size() ? actual[i] : none;
            const std::string& e = i < expected.size() ? expected[i] : none;
            if (i >= actual.size() || i >= expected.size() || a != e) {
                why = first_difference(i, a, e);
                return false;
            }
        }
        return true;
    }
    const Approximations& ap = *approximations;
    if (actual.size() != expected.size()) {
        why = std::to_string(actual.size()) + " lines, expected " + std::to_string(expected.size());
        return false;
    }
    std::vector<std::regex> patterns;
    for (const std::string& p : ap.number_patterns) {
        try {
            patterns.emplace_back(p, std::regex::ECMAScript);
        } catch (const std::regex_error&) {
            why = "bad number pattern " + p;
            return false;
        }
    }
    for (size_t i = 0; i < actual.size(); ++i) {
        const std::string& a = actual[i];
        const std::string& e = expected[i];
        if (auto an = whole_number(a), en = whole_number(e); an && en) {
            if ((std::isnan(*an) && std::isnan(*en)) || numbers_close(*an, *en, ap)) continue;
            why = first_difference(i, a, e);
            return false;
        }
        bool compared = false;
        for (const std::regex& re : patterns) {
            std::smatch am, em;
            if (!std::regex_search(a, am, re) || !std::regex_search(e, em, re)) continue;
            compared = true;
            for (size_t g = 1; g < am.size() && g < em.size(); ++g) {
                auto an = am[g].matched ? whole_number(am[g].str()) : std::nullopt;
                auto en = em[g].matched ? whole_number(em[g].str()) : std::nullopt;
                if (!an || !en || !numbers_close(*an, *en, ap)) {
                    why = first_difference(i, a, e);
                    return false;
                }
            }
            if (std::regex_replace(a, re, "") != std::regex_replace(e, re, "")) {
                why = first_difference(i, a, e);
                return false;
            }
            break;
        }
        if (!compared && a != e) {
            why = first_difference(i, a, e);
            return false;
        }
    }
    return true;
}

}  // namespace conformance
