// e2e_driver.exe: the Wine bench's cases (GoogleTest), or with --demo ARGS a
// run of the saver that reports what it did.
#include "bench.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Starts the saver with `arguments`, watches it for `seconds`, takes a few
// screenshots, ends it the way a user would (a key press, then closing its
// windows) and prints what happened. Exit code 0 when the saver ended by
// itself or on that input, 1 when it had to be killed or did not start.
int RunDemo(const std::string& arguments, int seconds) {
    using namespace e2e;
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
            const std::string path = SavePng(CaptureScreen(), "demo-" + std::to_string(shot + 1));
            std::printf("demo: %.1f s: screenshot %s\n", saver.MillisecondsSinceStart() / 1000.0,
                        path.empty() ? "failed" : path.c_str());
            std::fflush(stdout);
            ++shot;
        }
    }
    bool ended = code.has_value();
    if (!ended) {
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
    return RUN_ALL_TESTS();
}
