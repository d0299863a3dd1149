// What the tools take to read large inputs: zoz7-shade's whole path for one
// description line of many lights (parse, check, build the sample, shade,
// print the report), and zoz7-preview's for a scene of many lights or many
// materials (parse, check, build the host's lights, textures and materials).
// Each size against ten times it shows whether the cost stays linear.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

#include "bench/benchmarks.h"
#include "tools/common/description.h"
#include "tools/common/json_reader.h"
#include "tools/common/report.h"

#if defined(ZOZ7_BENCH_PREVIEW)
#include "tools/preview/render/world.h"
#include "tools/preview/scene/scene.h"
#endif

namespace zoz7::bench {
namespace {

std::string repeated(std::string const& item, long n) {
    std::string text;
    text.reserve(item.size() * static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
        if (i != 0) text += ", ";
        text += item;
    }
    return text;
}

// The texts are made once a size, outside the timing.
std::string const& shade_line(long lights) {
    static std::map<long, std::string> made;
    std::string& text = made[lights];
    if (text.empty()) {
        text = R"({"material": "complex", "fields": {"diffuse_color": [0.5, 0.5, 0.5]},)"
               R"( "normal": [0, 0, 1], "camera": {"vector": [0, 0, 1]}, "lights": [)" +
               repeated(R"({"color": [0.001, 0.001, 0.001], "direction": [0, 0.6, 0.8]})", lights) +
               "]}";
    }
    return text;
}

void shade_lights(benchmark::State& state) {
    std::string const& line = shade_line(static_cast<long>(state.range(0)));
    std::size_t printed = 0;
    for (auto _ : state) {
        zoz7::tools::Description const description =
            zoz7::tools::parse_description(zoz7::tools::parse_json(line));
        zoz7::tools::Sample sample(description);
        stand_in::Call_Log log;
        OL_RGBA const result = sample.shade(log);
        std::string const report = zoz7::tools::json_report(sample, result, log);
        printed = report.size();
        benchmark::DoNotOptimize(report.data());
    }
    state.counters["items"] = static_cast<double>(state.range(0));
    state.counters["input_bytes"] = static_cast<double>(line.size());
    state.counters["output_bytes"] = static_cast<double>(printed);
}

#if defined(ZOZ7_BENCH_PREVIEW)

enum class Many { lights, materials };

std::string const& scene_text(Many what, long n) {
    static std::map<std::pair<Many, long>, std::string> made;
    std::string& text = made[{what, n}];
    if (!text.empty()) return text;
    std::string materials = R"("m": {"material": "complex"})";
    std::string lights = R"({"kind": "ambient", "color": [0.2, 0.2, 0.2]})";
    if (what == Many::lights) {
        lights += ", " + repeated(R"({"kind": "directional", "color": [0.001, 0.001, 0.001],)"
                                  R"( "direction": [0, 0.6, 0.8]})",
                                  n);
    } else {
        for (long i = 0; i < n; ++i) {
            materials += R"(, "m)" + std::to_string(i) +
                         R"(": {"material": "complex_textured", "fields": {"diffuse_color":)"
                         R"( [0.5, 0.5, 0.5]}, "textures": {"texture": "checks"}})";
        }
    }
    text = R"({"image": {"width": 64, "height": 64, "samples": 1}, "textures": {"checks":)"
           R"( {"kind": "checker", "colors": [[1, 1, 1, 1], [0, 0, 0, 1]]}}, "materials": {)" +
           materials + R"(}, "lights": [)" + lights +
           R"(], "objects": [{"kind": "sphere", "center": [0, 0, 0], "radius": 1,)"
           R"( "material": "m"}]})";
    return text;
}

void preview_scene(benchmark::State& state, Many what) {
    std::string const& text = scene_text(what, state.range(0));
    for (auto _ : state) {
        zoz7::preview::Scene_Setup const setup = zoz7::preview::parse_scene(text, ".", "bench");
        zoz7::preview::World const world(setup);
        benchmark::DoNotOptimize(&world);
    }
    state.counters["items"] = static_cast<double>(state.range(0));
    state.counters["input_bytes"] = static_cast<double>(text.size());
}

#endif

}  // namespace

void register_input_benchmarks() {
    // A run or two of seconds each is plenty, and the least of three is the
    // cost with the least interference.
    auto once = [](benchmark::internal::Benchmark* b) {
        with_minimum(b)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3);
    };
    once(benchmark::RegisterBenchmark("input/shade/lights", shade_lights)
             ->Arg(100000)
             ->Arg(1000000));
#if defined(ZOZ7_BENCH_PREVIEW)
    once(benchmark::RegisterBenchmark("input/preview/lights",
                                      [](benchmark::State& s) { preview_scene(s, Many::lights); })
             ->Arg(100000)
             ->Arg(1000000));
    once(
        benchmark::RegisterBenchmark("input/preview/materials",
                                     [](benchmark::State& s) { preview_scene(s, Many::materials); })
            ->Arg(10000)
            ->Arg(100000));
#endif
}

}  // namespace zoz7::bench
