/*
 * Registers the benchmark families the build includes, then has the benchmark library parse its
 * flags and run the selected ones. Registration must precede the run, which sees only what is
 * registered by then.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/benchmarks.h"

namespace zoz7::bench {

benchmark::internal::Benchmark* with_minimum(benchmark::internal::Benchmark* b) {
    return b->ComputeStatistics("min", [](std::vector<double> const& v) {
        // Repetitions of 5, 3 and 4 give 3; the empty case avoids dereferencing the end iterator.
        return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
    });
}

}  // namespace zoz7::bench

int main(int argc, char** argv) {
    zoz7::bench::register_shade_benchmarks();
    zoz7::bench::register_counting_benchmarks();
#if defined(ZOZ7_BENCH_PREVIEW)
    zoz7::bench::register_preview_benchmarks();
#endif
#if defined(ZOZ7_BENCH_TOOLS)
    zoz7::bench::register_input_benchmarks();
#endif
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows; anything left over ends the program before a
    // benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
