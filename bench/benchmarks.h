// The benchmark families, registered by main.
#pragma once

#include <benchmark/benchmark.h>

namespace zoz7::bench {

// Adds the fastest of the repetitions to the statistics of b: on a shared
// machine other work only ever adds time, so the least is the best estimate
// of a cost, and it is what the report reads.
benchmark::internal::Benchmark* with_minimum(benchmark::internal::Benchmark* b);

void register_shade_benchmarks();
void register_counting_benchmarks();
void register_preview_benchmarks();  // only where the preview renderer is built
void register_input_benchmarks();    // only where the tools are built

}  // namespace zoz7::bench
