// CPU share of the movie's sound: one MP3 stream (44.1 kHz stereo,
// 128 kbit/s, encoded by lame here) and 8 ADPCM voices, decoded and mixed
// as they play: CPU seconds per second of sound, in percent of one core.
// Writes the MP3 it used to build/bench-stream.mp3 for the Wine bench.
// Then one Nellymoser voice at 22.05 kHz, decoded and mixed the same way.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sound_load.h"
#include "swf/sound/mixer.h"
#include "swf/sound/nellymoser.h"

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

void BM_SoundNellymoser22k(benchmark::State& state) {
    // Any 64 bytes are a block: 30 s of them, made up, fed a frame at a time.
    constexpr unsigned kRate = 22050;
    constexpr double kSeconds = 30;
    std::vector<uint8_t> blocks(size_t(kSeconds * kRate / 256) * 64);
    uint32_t x = 1;
    for (auto& b : blocks) b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
    const size_t per_frame = size_t(kRate / soundbench::kFps / 256 + 1) * 64, out_frames = size_t(44100 / soundbench::kFps);
    std::vector<int16_t> pcm, out(out_frames * 2);
    double sound_seconds = 0;
    const std::clock_t cpu0 = std::clock();
    for (auto _ : state) {
        swf::sound::NellymoserDecoder decoder;
        swf::sound::Mixer mixer;
        const uint32_t voice = mixer.start_stream(kRate, 1, 0, 0);
        for (size_t at = 0; at < blocks.size(); at += per_frame) {
            pcm.clear();
            decoder.decode(std::span(blocks).subspan(at, std::min(per_frame, blocks.size() - at)), pcm);
            mixer.feed(voice, pcm.data(), pcm.size());
            mixer.mix(out.data(), out_frames);
        }
        sound_seconds += kSeconds;
    }
    const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    state.counters["sound_s"] = sound_seconds;
    state.counters["cpu_share_pct"] = 100.0 * cpu / sound_seconds;
}
BENCHMARK(BM_SoundNellymoser22k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
