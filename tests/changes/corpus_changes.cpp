// corpus_changes: plays every movie of the corpus and draws each frame twice,
// whole (a renderer without caches) and by the player's invalid rectangles
// into a buffer that keeps the previous frames; the two pictures must be the
// same, pixel for pixel, frame by frame. With --threads N the invalid
// rectangles of every frame are drawn band by band on N threads while the
// whole frames stay on one: the pictures must still be the same.
//
//   corpus_changes --corpus DIR [--frames N] [--scale F] [--jobs N] [--only SUBSTRING] [--threads N]
//
// Each movie runs for its test's frame count (at most --frames, default 150)
// at its own stage size times F (default 1) and its quality, with its input events. Exit code 0 when
// every frame matched, 1 otherwise (each mismatch is printed).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../conformance/toml.h"
#include "input_events.h"
#include "swf/player.h"
#include "swf/render/renderer.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

struct Outcome {
    int frames = 0;
    long long pixels_drawn = 0, pixels_total = 0;  // by the invalid rectangles, and whole frames
    std::string failure;
};

// The player's own mapping of the stage onto width x height pixels.
Outcome check_movie(const fs::path& dir, int max_frames, double scale, int threads) {
    Outcome out;
    const conformance::Toml toml = conformance::parse_toml(read_text(dir / "test.toml"));
    if (conformance::toml_bool(toml, "ignore")) return out;
    const int frames = int(std::clamp<long long>(
        conformance::toml_int(toml, "num_frames").value_or(conformance::toml_int(toml, "num_ticks").value_or(1)), 1,
        max_frames));
    const auto quality = swf::quality_from_name(
        conformance::toml_string(toml, "player_options|with_renderer|quality").value_or("high"));
    const std::string swf_text = read_text(dir / "test.swf");
    std::string error;
    auto player = swf::Player::load(std::vector<uint8_t>(swf_text.begin(), swf_text.end()), error,
                                    swf::Player::files_beside((dir / "test.swf").string()));
    if (!player) return out;
    const swf::format::Rect r = player->stage_rect();
    const int width = std::clamp(int(r.width() * scale / 20 + 0.5), 1, 2048),
              height = std::clamp(int(r.height() * scale / 20 + 0.5), 1, 2048);
    player->set_view_size(width, height);
    player->set_render_threads(threads, threads > 1);
    swfrender::InputPlayback input(swfrender::read_input_events(read_text(dir / "input.json")));
    std::vector<uint32_t> whole(size_t(width) * height), kept(size_t(width) * height, 0x12345678u);
    const swf::Quality q = quality ? *quality : swf::Quality::High;
    for (int k = 1; k <= frames; ++k) {
        if (k > 1) player->advance();
        input.play_to_wait(*player);
        player->take_trace_output();
        const std::vector<uint32_t> before = kept;
        const auto rects = player->render_changes(kept.data(), width, height, width * 4, q);
        const uint32_t bg = player->background_rgb();
        swf::render::Renderer fresh;  // no caches from earlier frames, one thread
        fresh.set_helpers(0);
        fresh.draw(player->display(), {whole.data(), width, height, width * 4}, player->stage_to_view(), q,
                   {uint8_t(bg >> 16), uint8_t(bg >> 8), uint8_t(bg), 255});
        ++out.frames;
        out.pixels_total += (long long)width * height;
        for (const auto& rc : rects) out.pixels_drawn += (long long)(rc.x1 - rc.x0) * (rc.y1 - rc.y0);
        for (int y = 0; y < height && out.failure.empty(); ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y) * width + x;
                bool inside = false;
                for (const auto& rc : rects) inside |= x >= rc.x0 && x < rc.x1 && y >= rc.y0 && y < rc.y1;
                if (!inside && kept[i] != before[i]) {
                    char msg[200];
                    std::snprintf(msg, sizeof msg, "frame %d: pixel (%d, %d) written outside the rectangles drawn", k,
                                  x, y);
                    out.failure = msg;
                    break;
                }
                if (kept[i] != whole[i]) {
                    char msg[200];
                    std::snprintf(msg, sizeof msg,
                                  "frame %d: pixel (%d, %d) is %08x drawn by changes, %08x drawn whole (%zu rectangles)",
                                  k, x, y, kept[i], whole[i], rects.size());
                    out.failure = msg;
                    break;
                }
            }
        if (!out.failure.empty()) break;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path corpus;
    int max_frames = 150, threads = 1;
    double scale = 1;
    unsigned jobs = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--corpus" && i + 1 < argc) corpus = argv[++i];
        else if (a == "--frames" && i + 1 < argc) max_frames = std::max(1, std::atoi(argv[++i]));
        else if (a == "--scale" && i + 1 < argc) scale = std::clamp(std::atof(argv[++i]), 0.1, 8.0);
        else if (a == "--jobs" && i + 1 < argc) jobs = unsigned(std::max(1, std::atoi(argv[++i])));
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else if (a == "--threads" && i + 1 < argc) threads = std::clamp(std::atoi(argv[++i]), 1, 16);
        else {
            std::fprintf(stderr, "usage: corpus_changes --corpus DIR [--frames N] [--scale F] [--jobs N] [--only SUBSTRING] [--threads N]\n");
            return 1;
        }
    }
    std::vector<fs::path> dirs;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(corpus, ec), end; it != end; it.increment(ec))
        if (it->path().filename() == "test.swf" && fs::exists(it->path().parent_path() / "test.toml") &&
            it->path().string().find(only) != std::string::npos)
            dirs.push_back(it->path().parent_path());
    std::sort(dirs.begin(), dirs.end());
    if (dirs.empty()) {
        std::fprintf(stderr, "corpus_changes: no movies under %s\n", corpus.string().c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    std::atomic<size_t> next{0};
    std::mutex lock;
    int failures = 0;
    long long frames = 0, drawn = 0, total = 0;
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < jobs; ++j)
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < dirs.size();) {
                const Outcome o = check_movie(dirs[i], max_frames, scale, threads);
                std::lock_guard<std::mutex> g(lock);
                frames += o.frames;
                drawn += o.pixels_drawn;
                total += o.pixels_total;
                if (!o.failure.empty()) {
                    ++failures;
                    std::printf("MISMATCH %s: %s\n", fs::relative(dirs[i], corpus).generic_string().c_str(),
                                o.failure.c_str());
                }
            }
        });
    for (auto& w : workers) w.join();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("corpus_changes: %zu movies, %lld frames, %d mismatched; invalid rectangles drew %.1f%% of the pixels "
                "(%.0f s)\n",
                dirs.size(), frames, failures, total ? 100.0 * double(drawn) / double(total) : 0.0, secs);
    return failures ? 1 : 0;
}
