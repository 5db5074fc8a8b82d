// Running one corpus test, its picture or its trace, in a child process with
// a time bound, so that a crash or a hang is a result like any other.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corpus_test.h"

namespace conformance {

enum class Outcome { Passed, Failed, Crashed, TimedOut };

struct Result {
    Outcome outcome = Outcome::Passed;
    std::string detail;
    double seconds = 0;  // how long the child ran
};

struct ChildRun {
    int status = 0;  // as from waitpid
    bool timed_out = false;
    std::string out, err;  // the first 4 MiB of each
};

// Runs argv[0] (a path) with argv, killed after timeout_s seconds.
ChildRun run_bounded(const std::vector<std::string>& argv, int timeout_s);

// The outcome of a child that did not exit cleanly, or nothing: a crash
// (signal, or a sanitizer's report in its errors) or a hang.
std::optional<Result> child_problem(const ChildRun& run, int timeout_s);

// The stage pictures of the test's comparisons, drawn by swfrender.
Result run_picture_test(const CorpusTest& t, const std::string& swfrender, int timeout_s);

// The trace output, played by this program (self) in a child.
Result run_trace_test(const CorpusTest& t, const std::string& self, int timeout_s);
// In the child: plays the test in dir and prints the lines its trace shows.
int print_trace(const std::string& dir);

}  // namespace conformance
