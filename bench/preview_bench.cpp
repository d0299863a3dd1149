// Throughput of zoz7-preview's renderer on its default scene at 1024 x 1024,
// on one thread and on every core: the library's shade under a host's load,
// intersection and compositing included, PNG encoding left out; and beside
// it the whole of the command's work, from building the scene to the PNG
// file's bytes, which is what a user waits for.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchmarks.h"
#include "tools/preview/image/image_cache.h"
#include "tools/preview/image/png_encode.h"
#include "tools/preview/render/pipeline.h"
#include "tools/preview/render/text_chunks.h"
#include "tools/preview/render/world.h"
#include "tools/preview/scene/scene.h"

namespace zoz7::bench {
namespace {

constexpr int side = 1024;

void render(benchmark::State& state) {
    zoz7::preview::Scene_Setup setup = zoz7::preview::default_scene();
    setup.width = side;
    setup.height = side;
    zoz7::preview::World const world(setup);
    int const threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        zoz7::preview::Rgba8_Image image = world.render(threads);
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
        zoz7::preview::Scene_Setup setup = zoz7::preview::default_scene();
        setup.width = side;
        setup.height = side;
        zoz7::preview::Render_Request request;
        request.threads = threads;
        zoz7::preview::Picture const picture = zoz7::preview::render_picture(setup, {}, request);
        benchmark::DoNotOptimize(picture.png.data());
        bytes = picture.png.size();
    }
    state.counters["pixels"] = side * side;
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

// The PNG encoding alone, of the same picture.
void encode(benchmark::State& state) {
    zoz7::preview::Scene_Setup setup = zoz7::preview::default_scene();
    setup.width = side;
    setup.height = side;
    zoz7::preview::World const world(setup);
    zoz7::preview::Rgba8_Image const image =
        world.render(static_cast<int>(std::thread::hardware_concurrency()));
    int const threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::uint8_t> const png =
            zoz7::preview::encode_png(image, zoz7::preview::png_text_chunks(world), threads);
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["pixels"] = side * side;
}

// The editor's quick picture of a model of 100 000 triangles: the scene
// read (the OBJ from the server's cache, placed), the BVH built and the
// picture shaded at one sample a pixel, every render of it from the start,
// as the page's edits make them.
void mesh_quick(benchmark::State& state) {
    constexpr int around = 250, across = 200;  // quads, two triangles each
    std::filesystem::path const dir =
        std::filesystem::temp_directory_path() / ("zoz7_bench_mesh_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream obj(dir / "torus.obj");
        constexpr double pi = 3.14159265358979323846;
        for (int i = 0; i < around; ++i) {
            for (int j = 0; j < across; ++j) {
                double const a = 2 * pi * i / around, b = 2 * pi * j / across;
                double const r = 1 + 0.4 * std::cos(b);
                obj << "v " << r * std::cos(a) << " " << 0.4 * std::sin(b) << " "
                    << -r * std::sin(a) << "\nvn " << std::cos(b) * std::cos(a) << " "
                    << std::sin(b) << " " << -std::cos(b) * std::sin(a) << "\n";
            }
        }
        auto const k = [](int i, int j) {
            return std::to_string((i % around) * across + (j % across) + 1);
        };
        for (int i = 0; i < around; ++i) {
            for (int j = 0; j < across; ++j) {
                std::string const c[4] = {k(i, j), k(i + 1, j), k(i + 1, j + 1), k(i, j + 1)};
                obj << "f";
                for (std::string const& v : c) obj << " " << v << "//" << v;
                obj << "\n";
            }
        }
    }
    std::string const scene = R"({"image": {"width": 640, "height": 360, "samples": 1},
        "view": {"toward_viewer": [0.3, 0.6, 1], "width": 3.5},
        "materials": {"m": {"material": "complex", "fields": {"diffuse_color": [0.8, 0.6, 0.2]}}},
        "lights": [{"kind": "directional", "color": [1, 1, 1], "direction": [-1, 1, 1]}],
        "objects": [{"kind": "mesh", "file": "torus.obj", "material": "m"}]})";
    int const threads = static_cast<int>(state.range(0));
    std::size_t triangles = 0;
    // The server's cache, which keeps the model read once as it is.
    zoz7::preview::Image_Cache cache(zoz7::preview::default_texture_budget);
    zoz7::preview::parse_scene(scene, dir.string(), "bench", zoz7::preview::default_texture_budget,
                               &cache);
    for (auto _ : state) {
        zoz7::preview::World const world(zoz7::preview::parse_scene(
            scene, dir.string(), "bench", zoz7::preview::default_texture_budget, &cache));
        zoz7::preview::Rgba8_Image image = world.render(threads);
        benchmark::DoNotOptimize(image.pixels.data());
        triangles = world.setup().mesh_triangles;
    }
    std::filesystem::remove_all(dir);
    state.counters["triangles"] = static_cast<double>(triangles);
}

// The editor's quick pass of the default scene (960 x 400, one sample a
// pixel) while three other tabs render their full pictures (16 samples)
// without pause, as the server runs them: the quick one goes ahead of them
// in the process's pool. Its median and slowest times are the counters.
void quick_under_load(benchmark::State& state) {
    zoz7::preview::Scene_Setup const full = zoz7::preview::default_scene();
    zoz7::preview::Scene_Setup quick = full;
    quick.samples = 1;
    std::atomic<bool> stop{false};
    std::vector<std::thread> tabs;
    for (int i = 0; i < 3; ++i) {
        tabs.emplace_back([&] {
            zoz7::preview::Render_Request request;
            request.cancel = &stop;
            while (!stop) zoz7::preview::render_picture(full, {}, request);
        });
    }
    zoz7::preview::Render_Request request;
    request.priority = zoz7::preview::Priority::quick;
    std::vector<double> ms;
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        zoz7::preview::Picture const picture = zoz7::preview::render_picture(quick, {}, request);
        benchmark::DoNotOptimize(picture.png.data());
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    stop = true;
    for (std::thread& t : tabs) t.join();
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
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
    auto* m =
        with_minimum(benchmark::RegisterBenchmark("preview_mesh/100k_triangles/quick", mesh_quick));
    m->UseRealTime()->Unit(benchmark::kMillisecond)->Arg(cores > 1 ? cores : 1);
    auto* q = with_minimum(
        benchmark::RegisterBenchmark("preview_editor/quick_under_3_full", quick_under_load));
    q->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
    auto* e =
        with_minimum(benchmark::RegisterBenchmark("preview_encode/default/1024x1024", encode));
    e->UseRealTime()->Unit(benchmark::kMillisecond)->Arg(1);
    if (cores > 1) {
        e->Arg(cores);
    }
}

}  // namespace zoz7::bench
