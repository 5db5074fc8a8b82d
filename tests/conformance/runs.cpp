#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "runs.h"

namespace conformance {

namespace {

constexpr size_t kMaxCaptured = 4u << 20;

std::string take_file(int fd, const char* path) {
    std::string text;
    if (fd < 0) return text;
    lseek(fd, 0, SEEK_SET);
    char buf[65536];
    ssize_t n;
    while (text.size() < kMaxCaptured && (n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    unlink(path);
    return text;
}

// The first line of a sanitizer's report in err, or "".
std::string sanitizer_report(const std::string& err) {
    for (const char* mark : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"}) {
        size_t at = err.find(mark);
        if (at == std::string::npos) continue;
        size_t begin = err.rfind('\n', at);
        begin = begin == std::string::npos ? 0 : begin + 1;
        std::string line = err.substr(begin, err.find('\n', at) - begin);
        return line.size() > 200 ? line.substr(0, 200) : line;
    }
    return "";
}

}  // namespace

ChildRun run_bounded(const std::vector<std::string>& args, int timeout_s) {
    // Files, not pipes: the child never blocks on a full pipe while we wait.
    char out_path[] = "/tmp/conformance-out-XXXXXX", err_path[] = "/tmp/conformance-err-XXXXXX";
    int out_fd = mkstemp(out_path), err_fd = mkstemp(err_path);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ChildRun run;
    pid_t pid = fork();
    if (pid == 0) {
        if (out_fd >= 0) dup2(out_fd, 1);
        if (err_fd >= 0) dup2(err_fd, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid > 0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
        auto pause = std::chrono::microseconds(200);
        for (;;) {
            pid_t r = waitpid(pid, &run.status, WNOHANG);
            if (r == pid || r < 0) break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &run.status, 0);
                run.timed_out = true;
                break;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(5000));
        }
    } else {
        run.status = 127 << 8;
    }
    run.out = take_file(out_fd, out_path);
    run.err = take_file(err_fd, err_path);
    return run;
}

std::optional<Result> child_problem(const ChildRun& run, int timeout_s) {
    if (run.timed_out) return Result{Outcome::TimedOut, "over " + std::to_string(timeout_s) + " s"};
    if (WIFSIGNALED(run.status)) return Result{Outcome::Crashed, "signal " + std::to_string(WTERMSIG(run.status))};
    // A sanitizer build: its reports are crashes too.
    if (std::string line = sanitizer_report(run.err); !line.empty()) return Result{Outcome::Crashed, line};
    return std::nullopt;
}

}  // namespace conformance
