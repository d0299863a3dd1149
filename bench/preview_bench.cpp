// Throughput of zoz7-preview's renderer on its default scene at 1024 x 1024,
// on one thread and on every core: the library's shade under a host's load,
// intersection and compositing included, PNG encoding left out.
#include <benchmark/benchmark.h>

#include <thread>

#include "bench/benchmarks.h"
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

}  // namespace

void register_preview_benchmarks() {
    int const cores = static_cast<int>(std::thread::hardware_concurrency());
    auto* b = with_minimum(benchmark::RegisterBenchmark("preview/default/1024x1024", render));
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1);
    if (cores > 1) {
        b->Arg(cores);
    }
}

}  // namespace zoz7_bench
