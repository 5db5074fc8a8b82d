// The sound benchmark under Wine: the same load as the native one (an MP3
// stream and 8 ADPCM voices), decoded through Windows' ACM codec and mixed,
// in the driver's own process. Run by ./run bench (tests/e2e/bench.sh perf).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "bench.h"
#include "sound_load.h"

namespace e2e {
namespace {

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto s = [](const FILETIME& f) { return double((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7; };
    return s(kernel) + s(user);
}

TEST(Perf, DISABLED_SoundMp3StreamAnd8AdpcmCpu) {
    const char* path = std::getenv("SWFSAVER_E2E_BENCH_MP3");
    if (!path) GTEST_SKIP() << "no MP3 for the sound benchmark (SWFSAVER_E2E_BENCH_MP3; ./run bench makes it)";
    auto text = ReadTextFile(path);
    ASSERT_TRUE(text) << path;
    const std::vector<uint8_t> movie = soundbench::LoadMovie(std::vector<uint8_t>(text->begin(), text->end()));
    double sound = 0, cpu = 0;
    for (int i = 0; i < 3; ++i) {
        std::string error;
        auto p = swf::Player::load(movie, error);
        ASSERT_TRUE(p) << error;
        const double c0 = ProcessCpuSeconds();
        sound += soundbench::Play(*p);
        cpu += ProcessCpuSeconds() - c0;
    }
    // The stream alone (its tones at 8000) is louder than the 8 voices (2000 each).
    {
        std::string error;
        auto p = swf::Player::load(movie, error);
        ASSERT_TRUE(p);
        int peak = 0;
        soundbench::Play(*p, &peak);
        EXPECT_GT(peak, 12000) << "the MP3 stream was not decoded";
    }
    std::printf("\nsound under Wine: MP3 stream (ACM) + 8 ADPCM voices, %.1f s of sound\n", sound);
    std::printf("  %-34s %9.2f%%  (of one core; goal: well under 2%%)\n", "CPU share", 100 * cpu / sound);
    EXPECT_LT(cpu / sound, 0.02);
}

}  // namespace
}  // namespace e2e
