// Reference counting under the host's global lock: one acquire and one
// release of a texture, the pair a handle copy and its destruction make.
#include <benchmark/benchmark.h>

#include <thread>

#include "bench/benchmarks.h"
#include "bench/host_parts.h"
#include "core/counted.h"

namespace zoz7::bench {
namespace {

// A handle of our own, so that the pair is exactly acquire and release.
struct Texture_Ref {
    OL_Texture_Data* data;
};

// Shared by every thread of a run; it holds one reference throughout, so no
// release in the loop takes the count to 0.
OL_Texture_Data* shared_texture() {
    static OL_Texture const held = [] {
        OL_Texture handle;
        zoz7::store(handle, make_texture({1.0f, 1.0f, 1.0f, 1.0f}, false, false));
        return handle;
    }();
    return held.data;
}

void acquire_release(benchmark::State& state) {
    OL_Texture_Data* const texture = shared_texture();
    for (auto _ : state) {
        zoz7::acquire(texture);
        Texture_Ref ref{texture};
        zoz7::release(ref);
        benchmark::DoNotOptimize(ref);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

void register_counting_benchmarks() {
    int const cores = static_cast<int>(std::thread::hardware_concurrency());
    auto* b =
        with_minimum(benchmark::RegisterBenchmark("counting/acquire_release", acquire_release));
    b->UseRealTime();
    for (int threads : {1, 2, 4, 8}) {
        b->Threads(threads);
    }
    if (cores > 8) {
        b->Threads(cores);
    }
}

}  // namespace zoz7::bench
