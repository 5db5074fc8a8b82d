// Trace tests: the movie plays in a child (this program with --print-trace)
// for the test's frames with its input events; the lines it traced, with the
// requests it made for tests with log_fetch, must match output.txt.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "input_events.h"
#include "request_log.h"
#include "runs.h"
#include "swf/player.h"
#include "trace_compare.h"

namespace conformance {

namespace {

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<std::string> without_trailing_blank_lines(std::vector<std::string> lines) {
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace

int print_trace(const std::string& dir) {
    CorpusTest t = read_corpus_test(dir, dir);
    std::string bytes = read_file(dir + "/test.swf"), error;
    const std::string swf = dir + "/test.swf";
    auto player =
        swf::Player::load(std::vector<uint8_t>(bytes.begin(), bytes.end()), error, swf::Player::files_beside(swf));
    if (!player) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // input.json's mouse positions are in the viewport's pixels.
    if (t.viewport_width > 0) player->set_view_size(t.viewport_width, t.viewport_height);
    // Events apply at once; a "Wait" is a frame step.
    swfrender::InputPlayback input(swfrender::read_input_events(read_file(dir + "/input.json")));
    int steps = 0;
    while (input.play_to_wait(*player)) {
        if (steps < t.frames - 1) {
            player->advance();
            ++steps;
        }
    }
    for (; steps < t.frames - 1; ++steps) player->advance();
    std::vector<std::string> lines = player->take_trace_output();
    if (t.log_fetch) lines = with_requests(lines, player->take_url_requests());
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
    return 0;
}

Result run_trace_test(const CorpusTest& t, const std::string& self, int timeout_s) {
    ChildRun run = run_bounded({self, "--print-trace", t.dir.string()}, timeout_s);
    if (auto problem = child_problem(run, timeout_s)) return *problem;
    if (WEXITSTATUS(run.status) != 0) {
        std::string err = run.err.substr(0, 300);
        while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
        return {Outcome::Failed, "exit " + std::to_string(WEXITSTATUS(run.status)) + ": " + err};
    }
    // Null characters cannot be written in output.txt: the log leaves them out.
    std::erase(run.out, '\0');
    std::vector<std::string> got = without_trailing_blank_lines(split_lines(run.out));
    std::vector<std::string> want = without_trailing_blank_lines(split_lines(read_file((t.dir / "output.txt").string())));
    std::string why;
    if (!traces_match(got, want, t.approximations, why)) return {Outcome::Failed, why};
    return {};
}

}  // namespace conformance
