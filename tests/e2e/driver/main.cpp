// e2e_driver.exe: the Wine bench's cases (GoogleTest), or with --demo ARGS a
// run of the saver that reports what it did.
#include "bench.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// A case that hangs is reported by name and ends the driver, instead of
// running into the bench's bound for the whole run; bench.sh then stops every
// Wine process of the prefix.
class CaseWatchdog : public testing::EmptyTestEventListener {
public:
    explicit CaseWatchdog(DWORD limitMs) : limitMs_(limitMs) {
        CreateThread(nullptr, 0, &CaseWatchdog::Watch, this, 0, nullptr);
    }
    void OnTestStart(const testing::TestInfo& info) override {
        std::lock_guard<std::mutex> lock(mutex_);
        name_ = std::string(info.test_suite_name()) + "." + info.name();
        start_ = GetTickCount();
        running_ = true;
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }

private:
    static DWORD WINAPI Watch(void* self) {
        auto& dog = *static_cast<CaseWatchdog*>(self);
        for (;;) {
            Sleep(1000);
            std::lock_guard<std::mutex> lock(dog.mutex_);
            if (dog.running_ && GetTickCount() - dog.start_ > dog.limitMs_) {
                std::printf("\n[  HUNG    ] %s ran longer than %lu s: the driver ends here\n", dog.name_.c_str(),
                            dog.limitMs_ / 1000);
                std::fflush(stdout);
                ExitProcess(3);
            }
        }
    }
    DWORD limitMs_;
    std::mutex mutex_;
    std::string name_;
    DWORD start_ = 0;
    bool running_ = false;
};

// Starts the saver with `requested`, watches it for `seconds`, takes a few
// screenshots, ends it the way a user would (a key press, then closing its
// windows) and prints what happened. A bare /p or /a gets the handle of a
// Display Properties stand-in of the bench's own, as Windows would pass it;
// the preview then ends by hiding that window. Exit code 0 when the saver
// ended by itself or on that input, 1 when it had to be killed or did not start.
int RunDemo(const std::string& requested, int seconds) {
    using namespace e2e;
    std::string arguments = requested;
    std::unique_ptr<PreviewHost> host;
    const bool takesWindow = arguments.size() == 2 && (arguments[0] == '/' || arguments[0] == '-') &&
                             std::strchr("pPaA", arguments[1]);
    if (takesWindow) {
        host = std::make_unique<PreviewHost>();
        arguments += " " + HandleArgument(host->Target.Handle());
    }
    // Screenshots are named after the mode letter, so /s, /c and /p keep theirs.
    std::string shotPrefix = "demo-";
    for (char c : requested)
        if (std::isalnum(static_cast<unsigned char>(c))) shotPrefix += char(std::tolower(static_cast<unsigned char>(c)));
    if (shotPrefix == "demo-") shotPrefix += "none";
    std::printf("demo: screen %dx%d, starting %s %s\n", ScreenWidth(), ScreenHeight(),
                Bench().Saver.c_str(), arguments.c_str());
    std::fflush(stdout);
    Saver saver(arguments);
    if (!saver.Started()) return 1;
    const DWORD shots[] = {1000, 3000, 6000};
    int shot = 0;
    std::optional<DWORD> code;
    while (!(code = saver.WaitForExit(250)) && saver.MillisecondsSinceStart() < DWORD(seconds) * 1000) {
        if (shot < 3 && saver.MillisecondsSinceStart() >= shots[shot]) {
            const std::string path = SavePng(CaptureScreen(), shotPrefix + "-" + std::to_string(shot + 1));
            std::printf("demo: %.1f s: screenshot %s\n", saver.MillisecondsSinceStart() / 1000.0,
                        path.empty() ? "failed" : path.c_str());
            std::fflush(stdout);
            ++shot;
        }
    }
    bool ended = code.has_value();
    if (!ended && host) {
        std::printf("demo: still running after %d s: hiding the preview window\n", seconds);
        host->Target.Hide();
        code = saver.WaitForExit(kEndsAfterInputMs);
    } else if (!ended) {
        std::printf("demo: still running after %d s: pressing a key\n", seconds);
        PressKey(VK_SPACE);
        code = saver.WaitForExit(kEndsAfterInputMs);
    }
    if (!code) {
        std::printf("demo: still running: closing its windows\n");
        for (const auto& w : saver.Windows()) PostMessageA(w.Handle, WM_CLOSE, 0, 0);
        code = saver.WaitForExit(kEndsAfterInputMs);
    }
    std::printf("demo: windows seen:\n%s", saver.DescribeWindowsSeen().c_str());
    if (saver.VisibleWindowsSeen().empty()) std::printf("\n");
    if (!code) {
        std::printf("demo: the saver did not end: killed\n");
        saver.Kill();
        return 1;
    }
    std::printf("demo: the saver ended %s after %.1f s with exit code %lu\n",
                ended ? "by itself" : "on input", saver.MillisecondsSinceStart() / 1000.0, *code);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--demo") == 0) {
        std::string arguments;
        for (int i = 2; i < argc; ++i) arguments += (i > 2 ? " " : "") + std::string(argv[i]);
        const char* seconds = std::getenv("SWFSAVER_DEMO_SECONDS");
        return RunDemo(arguments.empty() ? "/s" : arguments, seconds ? std::atoi(seconds) : 8);
    }
    testing::InitGoogleTest(&argc, argv);
    std::printf("bench: saver %s, screen %dx%d, %u mixer device(s)\n", e2e::Bench().Saver.c_str(),
                e2e::ScreenWidth(), e2e::ScreenHeight(), e2e::MixerDeviceCount());
    if (!e2e::FileExists(e2e::Bench().Saver)) {
        std::fprintf(stderr, "bench: %s is missing\n", e2e::Bench().Saver.c_str());
        return 2;
    }
    const char* caseSeconds = std::getenv("SWFSAVER_E2E_CASE_TIMEOUT");
    testing::UnitTest::GetInstance()->listeners().Append(
        new CaseWatchdog(DWORD(caseSeconds ? std::atoi(caseSeconds) : 120) * 1000));
    return RUN_ALL_TESTS();
}
