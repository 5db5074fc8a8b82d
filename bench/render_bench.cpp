// Time to draw one 1920x1080 frame: the sample show and a few corpus movies,
// one core, in milliseconds per frame (median of the repetitions).
//
// The sample show is build/sample-show/Movie.swf beside the build folder
// (SWFSAVER_SAMPLE_SHOW names another file); the corpus is ../shared/swf-corpus
// beside the source tree (SWF_CORPUS names another folder).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "swf/player.h"
#include "swf/render/gradient.h"

namespace {

namespace fs = std::filesystem;

fs::path exe_dir() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : p.parent_path();
}

fs::path sample_show() {
    if (const char* e = std::getenv("SWFSAVER_SAMPLE_SHOW")) return e;
    // <products>/native/bin/swfsaver_bench -> <products>/sample-show/Movie.swf
    return exe_dir() / ".." / ".." / "sample-show" / "Movie.swf";
}

fs::path corpus() {
    if (const char* e = std::getenv("SWF_CORPUS")) return e;
    return exe_dir() / ".." / ".." / ".." / ".." / "shared" / "swf-corpus";
}

std::unique_ptr<swf::Player> load(const fs::path& path, std::string& why) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        why = "not found: " + path.string();
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    return swf::Player::load(std::move(bytes), why);
}

void render_frame(benchmark::State& state, const fs::path& movie, int frame, swf::Quality q) {
    std::string why;
    auto player = load(movie, why);
    if (!player) {
        state.SkipWithError(("skipped, " + why).c_str());
        return;
    }
    for (int i = 1; i < frame; ++i) player->advance();
    const int w = 1920, h = 1080;
    std::vector<uint32_t> pixels(size_t(w) * h);
    player->render(pixels.data(), w, h, w * 4, q);  // warm the caches
    for (auto _ : state) {
        player->render(pixels.data(), w, h, w * 4, q);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    // Time per iteration is the time per frame (the benchmarks report in ms).
}

void BM_SampleShow(benchmark::State& state) {
    render_frame(state, sample_show(), int(state.range(0)), swf::Quality::High);
}
BENCHMARK(BM_SampleShow)->Arg(1)->Arg(15)->Arg(45)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SampleShowLow(benchmark::State& state) {
    render_frame(state, sample_show(), int(state.range(0)), swf::Quality::Low);
}
BENCHMARK(BM_SampleShowLow)->Arg(15)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void corpus_case(benchmark::State& state, const char* name) {
    render_frame(state, corpus() / name / "test.swf", 1, swf::Quality::High);
}
// Quality "low" shades gradients from their filtered ramp.
void corpus_case_low(benchmark::State& state, const char* name) {
    render_frame(state, corpus() / name / "test.swf", 1, swf::Quality::Low);
}
BENCHMARK_CAPTURE(corpus_case, heavy_tesselation, "visual/simple_shapes/heavy_tesselation")
    ->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(corpus_case, masks, "visual/simple_shapes/masks")
    ->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(corpus_case, gradient_radial, "visual/gradient_radial_same_ratios")
    ->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(corpus_case, gradients, "from_shumway/acid/acid-gradient-0")
    ->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(corpus_case_low, gradients_low, "from_shumway/acid/acid-gradient-0")
    ->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(corpus_case, filters_bevel, "visual/filters/bevel")
    ->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(corpus_case, layers, "visual/simple_shapes/layers")
    ->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// One 1920x1080 frame of gradient shading alone at quality "low" (the
// sample show's background colours): arg 0 linear, 1 radial, 2 linear
// through linear RGB; arg 1: 0 by the per-pixel formula, 1 from the fine
// table (its build included once per frame).
void BM_GradientShadeLow(benchmark::State& state) {
    using namespace swf;
    format::Gradient g;
    g.records = {{0, {10, 16, 48, 255}}, {128, {46, 28, 96, 255}}, {255, {104, 30, 74, 255}}};
    if (state.range(0) == 2) g.interpolation = format::Gradient::Interpolation::LinearRGB;
    render::GradientPaint p;
    p.filtered = true;
    p.shape = state.range(0) == 1 ? render::GradientShape::Radial : render::GradientShape::Linear;
    const double s = 32768.0 / 1400;  // the square 1400 pixels wide, centred
    p.device_to_square = {s, 0, 0, s, -16384 * 1920.0 / 1400, -16384 * 1080.0 / 1400};
    std::vector<uint32_t> row(1920);
    for (auto _ : state) {
        render::GradientLut lut;
        render::build_gradient_lut(g, {}, lut);
        if (state.range(1)) render::build_fine_table(lut);
        p.lut = &lut;
        for (int y = 0; y < 1080; ++y) render::shade_gradient(p, y, 0, 0, 1920, row.data());
        benchmark::DoNotOptimize(row.data());
    }
}
BENCHMARK(BM_GradientShadeLow)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
