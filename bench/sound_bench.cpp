// CPU share of the movie's sound: one MP3 stream (44.1 kHz stereo,
// 128 kbit/s, encoded by lame here) and 8 ADPCM voices, decoded and mixed
// as they play: CPU seconds per second of sound, in percent of one core.
// Writes the MP3 it used to build/bench-stream.mp3 for the Wine bench.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sound_load.h"

namespace {

namespace fs = std::filesystem;

fs::path products() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return (ec ? fs::current_path() : p.parent_path()) / ".." / "..";
}

std::vector<uint8_t> stream_mp3() {
    fs::path mp3 = products() / "bench-stream.mp3", raw = products() / "bench-stream.raw";
    if (!fs::exists(mp3)) {
        // Ten seconds of two tones, one a channel.
        auto left = swfwriter::sineTone(440, 44100, 441000, 8000), right = swfwriter::sineTone(660, 44100, 441000, 8000);
        std::vector<int16_t> both;
        for (size_t i = 0; i < left.size(); ++i) both.insert(both.end(), {left[i], right[i]});
        auto bytes = swfwriter::pcmBytes(both);
        std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::string cmd = "lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m s -b 128 -t '" +
                          raw.string() + "' '" + mp3.string() + "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return {};
        fs::remove(raw);
    }
    std::ifstream f(mp3, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void BM_SoundMp3StreamAnd8Adpcm(benchmark::State& state) {
    auto mp3 = stream_mp3();
    if (mp3.empty()) {
        state.SkipWithError("skipped: lame could not encode the stream");
        return;
    }
    auto movie = soundbench::LoadMovie(mp3);
    double sound_seconds = 0;
    const std::clock_t cpu0 = std::clock();
    for (auto _ : state) {
        std::string error;
        auto p = swf::Player::load(movie, error);
        if (!p) {
            state.SkipWithError(error.c_str());
            return;
        }
        sound_seconds += soundbench::Play(*p);
    }
    // CPU time over sound time: the share of one core that playing takes.
    const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    state.counters["sound_s"] = sound_seconds;
    state.counters["cpu_share_pct"] = 100.0 * cpu / sound_seconds;
}
BENCHMARK(BM_SoundMp3StreamAnd8Adpcm)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
