// Conformance runner over the SWF corpus: plays each test's movie in a child
// process (time-bounded), compares its pictures (drawn by swfrender) and its
// trace output with the expected ones, prints a table per top folder, and
// holds the results against the list of tests that passed before.
//
//   conformance --corpus DIR --swfrender PATH [--passing FILE [--update]] [--repeat N]
//               [--report FILE] [--filter TEXT] [--kind picture|trace] [--jobs N] [--timeout S] [--show]
//   conformance --print-trace TEST_DIR    the trace lines one test's movie gives
//
// --passing: fail (exit 1), naming them, when listed tests do not pass; tests
// that pass but are not listed are reported. --update adds those that passed
// on every one of the --repeat runs to the list; it never removes a test.
// Exit status 1 also when a movie crashed or hung, 2 on bad arguments.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corpus_test.h"
#include "ratchet.h"
#include "runs.h"

namespace fs = std::filesystem;
using namespace conformance;

namespace {

struct Job {
    const CorpusTest* test;
    std::string kind;  // "picture" or "trace"
    ListedTest id() const { return {kind, test->name}; }
};

struct Options {
    std::string corpus, swfrender, passing, report, filter, kind;
    bool update = false, show = false;
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    int timeout_s = 20;
    int repeat = 1;
};

int usage() {
    std::fprintf(stderr,
                 "usage: conformance --corpus DIR --swfrender PATH [--passing FILE [--update]] [--repeat N]\n"
                 "                   [--report FILE] [--filter TEXT] [--kind picture|trace] [--jobs N] [--timeout S]\n"
                 "                   [--show]\n"
                 "       conformance --print-trace TEST_DIR\n");
    return 2;
}

bool parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--update") {
            o.update = true;
            continue;
        }
        if (a == "--show") {
            o.show = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        std::string v = argv[++i];
        if (a == "--corpus") o.corpus = v;
        else if (a == "--swfrender") o.swfrender = v;
        else if (a == "--passing") o.passing = v;
        else if (a == "--report") o.report = v;
        else if (a == "--filter") o.filter = v;
        else if (a == "--kind" && (v == "picture" || v == "trace")) o.kind = v;
        else if (a == "--jobs") o.jobs = std::max(1, std::atoi(v.c_str()));
        else if (a == "--timeout") o.timeout_s = std::max(1, std::atoi(v.c_str()));
        else if (a == "--repeat") o.repeat = std::clamp(std::atoi(v.c_str()), 1, 20);
        else return false;
    }
    return !o.corpus.empty() && !o.swfrender.empty() && (!o.update || !o.passing.empty());
}

std::string read_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

const char* outcome_word(Outcome o) {
    switch (o) {
        case Outcome::Passed: return "pass";
        case Outcome::Failed: return "FAIL";
        case Outcome::Crashed: return "CRASH";
        case Outcome::TimedOut: return "HANG";
    }
    return "?";
}

std::vector<Result> run_all(const std::vector<Job>& jobs, const Options& o, const std::string& self) {
    std::vector<Result> results(jobs.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int j = 0; j < o.jobs; ++j)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < jobs.size();) {
                const Job& job = jobs[i];
                auto start = std::chrono::steady_clock::now();
                results[i] = job.kind == "picture" ? run_picture_test(*job.test, o.swfrender, o.timeout_s)
                                                   : run_trace_test(*job.test, self, o.timeout_s);
                results[i].seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        });
    for (auto& th : pool) th.join();
    return results;
}

// Rows per kind and top folder: tests, passed, failed, crashed, timed out.
std::string table(const std::vector<Job>& jobs, const std::vector<Result>& results) {
    struct Row {
        int tests = 0, counts[4] = {};
    };
    std::map<std::string, std::map<std::string, Row>> rows;
    for (size_t i = 0; i < jobs.size(); ++i) {
        for (const std::string& folder : {jobs[i].test->name.substr(0, jobs[i].test->name.find('/')), std::string("~all")}) {
            Row& r = rows[jobs[i].kind][folder];
            ++r.tests;
            ++r.counts[static_cast<int>(results[i].outcome)];
        }
    }
    std::ostringstream o;
    char line[256];
    for (const auto& [kind, folders] : rows) {
        std::snprintf(line, sizeof line, "%-14s %6s %6s %6s %7s %6s\n", (kind + " tests").c_str(), "tests", "pass",
                      "fail", "crash", "hang");
        o << line;
        for (const auto& [folder, r] : folders) {
            std::snprintf(line, sizeof line, "%-14s %6d %6d %6d %7d %6d\n", folder == "~all" ? "all" : folder.c_str(),
                          r.tests, r.counts[0], r.counts[1], r.counts[2], r.counts[3]);
            o << line;
        }
    }
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--print-trace") return print_trace(argv[2]);
    Options o;
    if (!parse_options(argc, argv, o)) return usage();
    if (!fs::is_directory(o.corpus)) {
        std::printf("conformance: no corpus at %s; nothing to run\n", o.corpus.c_str());
        return 0;
    }
    std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<CorpusTest> tests = find_corpus_tests(o.corpus);
    std::vector<Job> jobs;
    int ignored = 0;
    for (const CorpusTest& t : tests) {
        if (!o.filter.empty() && t.name.find(o.filter) == std::string::npos) continue;
        if (t.ignore) {
            ++ignored;
            continue;
        }
        if (!t.comparisons.empty() && o.kind != "trace") jobs.push_back({&t, "picture"});
        if (t.trace && o.kind != "picture") jobs.push_back({&t, "trace"});
    }

    // Each job's result in the first run; a test passes only when it passed in every run.
    std::vector<Result> results = run_all(jobs, o, self);
    std::vector<int> passes(jobs.size(), 0);
    for (int run = 0; run < o.repeat; ++run) {
        std::vector<Result> again = run == 0 ? results : run_all(jobs, o, self);
        for (size_t i = 0; i < jobs.size(); ++i) passes[i] += again[i].outcome == Outcome::Passed;
    }
    std::set<ListedTest> ran, passed;
    std::vector<std::string> flaky, problems, failures;
    for (size_t i = 0; i < jobs.size(); ++i) {
        ran.insert(jobs[i].id());
        if (passes[i] == o.repeat) passed.insert(jobs[i].id());
        else if (passes[i] > 0) flaky.push_back(jobs[i].id().line() + ": passed " + std::to_string(passes[i]) + " of " +
                                                std::to_string(o.repeat) + " runs");
        const Result& r = results[i];
        std::string line = std::string(outcome_word(r.outcome)) + " " + jobs[i].id().line() +
                           (jobs[i].test->known_failure ? " (known failure)" : "") + ": " + r.detail;
        if (r.outcome == Outcome::Crashed || r.outcome == Outcome::TimedOut) problems.push_back(line);
        if (r.outcome != Outcome::Passed) failures.push_back(line);
    }

    std::ostringstream out;
    out << table(jobs, results);
    if (ignored) out << ignored << " tests ignored (ignore = true)\n";
    std::string report = out.str() + "\n";
    for (const std::string& f : failures) report += f + "\n";
    // The slowest tests: what bounds the run's time.
    std::vector<size_t> by_time(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) by_time[i] = i;
    std::sort(by_time.begin(), by_time.end(), [&](size_t a, size_t b) { return results[a].seconds > results[b].seconds; });
    report += "\nslowest:\n";
    for (size_t k = 0; k < std::min<size_t>(10, by_time.size()); ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "  %6.2f s ", results[by_time[k]].seconds);
        report += line + jobs[by_time[k]].id().line() + "\n";
    }
    if (o.show)
        for (const std::string& f : failures) out << f << "\n";
    if (!flaky.empty()) {
        out << "\nflaky (not counted as passing):\n";
        for (const std::string& f : flaky) out << "  " << f << "\n";
    }
    if (!problems.empty()) {
        out << "\ncrashed or hung:\n";
        for (const std::string& p : problems) out << "  " << p << "\n";
    }

    bool failed = !problems.empty();
    if (!o.passing.empty()) {
        std::vector<std::string> bad_lines;
        PassingList list = parse_passing_list(read_text(o.passing), bad_lines);
        for (const std::string& b : bad_lines) out << "conformance: " << o.passing << ": not a test line: " << b << "\n";
        failed = failed || !bad_lines.empty();
        RatchetVerdict v = judge(list, ran, passed);
        std::map<ListedTest, std::string> detail;
        for (size_t i = 0; i < jobs.size(); ++i) detail[jobs[i].id()] = results[i].detail;
        if (!v.losses.empty()) {
            out << "\n" << v.losses.size() << " listed tests no longer pass:\n";
            for (const ListedTest& t : v.losses) out << "  " << t.line() << ": " << detail[t] << "\n";
            failed = true;
        }
        // In a full run every listed test must still be in the corpus.
        if (o.filter.empty() && o.kind.empty()) {
            std::vector<ListedTest> missing;
            for (const ListedTest& t : list.tests)
                if (!ran.count(t)) missing.push_back(t);
            if (!missing.empty()) {
                out << "\n" << missing.size() << " listed tests are not in the corpus (or are ignored):\n";
                for (const ListedTest& t : missing) out << "  " << t.line() << "\n";
                failed = true;
            }
        }
        if (!v.gains.empty()) {
            bool writing = o.update && bad_lines.empty();
            out << "\n" << v.gains.size() << (writing ? " tests added to " : " tests pass but are not listed in ")
                << o.passing << ":\n";
            std::set<std::string> known_failures;
            for (const Job& j : jobs)
                if (j.test->known_failure) known_failures.insert(j.test->name);
            for (const ListedTest& t : v.gains)
                out << "  " << t.line() << (known_failures.count(t.name) ? " (a known failure of the peer player)" : "")
                    << "\n";
            if (o.update && !bad_lines.empty()) {
                out << "(not written: mend the lines above first)\n";
            } else if (o.update) {
                for (const ListedTest& t : v.gains) list.tests.insert(t);
                std::ofstream(o.passing, std::ios::binary) << format_passing_list(list);
            } else {
                out << "(add them with ./run conformance --update)\n";
            }
        }
        out << "\nlisted tests: " << list.tests.size() << ", lost " << v.losses.size() << ", gained "
            << v.gains.size() << "\n";
    }
    std::fputs(out.str().c_str(), stdout);
    if (!o.report.empty()) std::ofstream(o.report) << report;
    return failed ? 1 : 0;
}
