// Throughput of zoz7-preview's renderer on its default scene at 1024 x 1024,
// on one thread and on every core: the library's shade under a host's load,
// intersection and compositing included, PNG encoding left out; and beside
// it the whole of the command's work, from building the scene to the PNG
// file's bytes, which is what a user waits for.
#include <benchmark/benchmark.h>

#include <thread>

#include "bench/benchmarks.h"
#include "tools/preview/png_encode.h"
#include "tools/preview/scene.h"
#include "tools/preview/world.h"

namespace zoz7_bench {
namespace {

constexpr int side = 1024;

void render(benchmark::State& state) {
    zoz7_preview::Scene_Setup setup = zoz7_preview::default_scene();
    setup.width = side;
    setup.height = side;
    zoz7_preview::World const world(setup);
    int const threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        zoz7_preview::Rgba8_Image image = world.render(threads);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.counters["pixels"] = side * side;
    state.counters["samples"] = world.samples();
}

// Scene to PNG bytes; only the file's write and sync are left out, which
// take the same time on any number of threads.
void render_to_png(benchmark::State& state) {
    int const threads = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        zoz7_preview::Scene_Setup setup = zoz7_preview::default_scene();
        setup.width = side;
        setup.height = side;
        zoz7_preview::World const world(setup);
        // As zoz7-preview does it: the bands encoded as their rows are done.
        zoz7_preview::Png_Bands bands(world.width(), world.height());
        zoz7_preview::Rgba8_Image const image = world.render(threads, {}, nullptr, &bands);
        std::vector<std::uint8_t> const png =
            bands.finish(image, world.labels(), threads, zoz7_preview::Encoding::linear);
        benchmark::DoNotOptimize(png.data());
        bytes = png.size();
    }
    state.counters["pixels"] = side * side;
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

// The PNG encoding alone, of the same picture.
void encode(benchmark::State& state) {
    zoz7_preview::Scene_Setup setup = zoz7_preview::default_scene();
    setup.width = side;
    setup.height = side;
    zoz7_preview::World const world(setup);
    zoz7_preview::Rgba8_Image const image =
        world.render(static_cast<int>(std::thread::hardware_concurrency()));
    int const threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::uint8_t> const png =
            zoz7_preview::encode_png(image, world.labels(), threads);
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["pixels"] = side * side;
}

}  // namespace

void register_preview_benchmarks() {
    int const cores = static_cast<int>(std::thread::hardware_concurrency());
    auto* b = with_minimum(benchmark::RegisterBenchmark("preview/default/1024x1024", render));
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1);
    if (cores > 1) {
        b->Arg(cores);
    }
    auto* png =
        with_minimum(benchmark::RegisterBenchmark("preview_png/default/1024x1024", render_to_png));
    png->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1);
    if (cores > 1) {
        png->Arg(cores);
    }
    auto* e =
        with_minimum(benchmark::RegisterBenchmark("preview_encode/default/1024x1024", encode));
    e->UseRealTime()->Unit(benchmark::kMillisecond)->Arg(1);
    if (cores > 1) {
        e->Arg(cores);
    }
}

}  // namespace zoz7_bench
