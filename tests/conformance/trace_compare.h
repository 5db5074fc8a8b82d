// Judging a movie's trace output against the expected output.txt.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corpus_test.h"

namespace conformance {

// The lines of a text with "\r\n" and "\n" line ends, without a last empty one.
std::vector<std::string> split_lines(const std::string& text);

// Whether actual is within the approximations' bounds of expected: equal,
// or |actual - expected| <= epsilon, or within max_relative of the larger
// magnitude (each bound defaulting to the double's epsilon).
bool numbers_close(double actual, double expected, const Approximations& a);

// Whether the trace lines match. Without approximations every line must be
// equal. With them the line counts must agree and, per line: two lines that
// are each one number are compared as numbers (NaN matches NaN); else the first pattern found in
// both lines has its groups compared as numbers and the rest of the lines,
// with every match of the pattern taken out, compared as text; else the lines
// are compared as text. why gets the first difference.
bool traces_match(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                  const std::optional<Approximations>& approximations, std::string& why);

}  // namespace conformance
