// The list of corpus tests that pass: a run fails when one of them stops
// passing, and a test that starts passing is added by a deliberate update.
// The file is plain text: '#' comment lines on top, then one test a line,
// "picture NAME" or "trace NAME", sorted.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace conformance {

struct ListedTest {
    std::string kind;  // "picture" or "trace"
    std::string name;  // the folder under the corpus
    auto operator<=>(const ListedTest&) const = default;
    std::string line() const { return kind + " " + name; }
};

struct PassingList {
    std::vector<std::string> header;  // the comment lines on top, kept as they are (later ones are dropped)
    std::set<ListedTest> tests;
};

// Reads the list text; a line that is neither a comment, blank, nor
// "KIND NAME" with a known kind goes to bad_lines.
PassingList parse_passing_list(const std::string& text, std::vector<std::string>& bad_lines);
std::string format_passing_list(const PassingList& list);

struct RatchetVerdict {
    std::vector<ListedTest> losses;  // listed, did not pass
    std::vector<ListedTest> gains;   // passed, not listed
};

// ran: the tests this run tried (a listed test it did not try is not a loss,
// so a filtered run judges only what it ran); passed: those that passed.
RatchetVerdict judge(const PassingList& list, const std::set<ListedTest>& ran, const std::set<ListedTest>& passed);

}  // namespace conformance
