// The cost of one lit sample, and of the calls that sample cannot do without.
//
// For each material and light count, a "pair" benchmark times the library's
// exported shade on one sample, and the floor of the very same sample: only
// what any shade must do, each light's illuminate, each texture lookup and
// each pow with the arguments the traced shade gave it, called back to back.
// Their ratio is what the shading itself adds.
//
// The two are timed in alternating rounds, a batch of floors then a batch of
// shades, and each round gives its own ratio: whatever else the machine does
// in a round weighs on both of its halves, where two benchmarks run at
// different moments each meet other work of their own.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/host_parts.h"
#include "core/counted.h"
#include "host/stand_in/stand_in.h"
#include "materials/basic_textured/shading.h"
#include "materials/complex/shading.h"
#include "materials/complex_textured/shading.h"

namespace zoz7::bench {
namespace {

constexpr std::size_t max_lights = 16;

enum class Material { basic_textured, complex, complex_textured };
enum class Light_Set { directional, mixed };

char const* name(Material m) {
    switch (m) {
        case Material::basic_textured:
            return "basic_textured";
        case Material::complex:
            return "complex";
        case Material::complex_textured:
            return "complex_textured";
    }
    return "?";
}

// What a traced shade call says about the calls it made.
struct Call_Trace : zoz7::No_Trace {
    void normal(OL_Vector const& n, double) { oriented_normal = n; }
    void light(zoz7::Light_Step const& step) {
        if (step.specular) {
            pow_bases[pow_count++] = static_cast<double>(static_cast<float>(step.highlight));
        }
    }
    void result(OL_RGBA const& c) { traced = c; }

    OL_Vector oriented_normal{};
    std::array<double, max_lights> pow_bases{};
    std::size_t pow_count = 0;
    OL_RGBA traced{};
};

// The compiler may neither assume a hidden value nor drop a kept one. For a
// double, benchmark::DoNotOptimize lets GCC pick a memory operand, and the
// floor's pow loop built that way came out twice as slow as the calls it
// times; naming a register keeps the loop to the calls.
inline void hide(double& x) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm volatile("" : "+x"(x));
#else
    benchmark::DoNotOptimize(x);
#endif
}

inline void keep(double x) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm volatile("" : : "x"(x));
#else
    benchmark::DoNotOptimize(x);
#endif
}

bool same_bits(OL_RGBA const& p, OL_RGBA const& q) { return std::memcmp(&p, &q, sizeof p) == 0; }

// One lit sample: a scene with a single-precision camera (so the camera query
// allocates nothing), a light list, a material and the shade arguments.
//
// The normal is tilted away from the camera vector, and every directional
// light lies near the camera's mirror image about it, so that each one earns
// a diffuse and a specular term: the dearest path through a light.
class Sample {
public:
    Sample(Material material, Light_Set set, std::size_t light_count, bool textured)
        : material_(material) {
        scene_.set_camera({0.0f, 0.0f, 1.0f});
        scene_.set_lights(&lights_);
        for (std::size_t i = 0; i < light_count; ++i) {
            float const t = static_cast<float>(i) / max_lights;
            OL_Color const colour{0.05f + 0.01f * t, 0.04f, 0.03f + 0.02f * t};
            bool const ambient = set == Light_Set::mixed && i % 2 == 1;
            OL_Light_Sample const sample =
                ambient ? stand_in::ambient(colour)
                        : stand_in::directional(
                              colour, {0.43f + 0.02f * std::cos(6.0f * t),
                                       0.86f + 0.02f * std::sin(6.0f * t), 0.29f + 0.01f * t});
            light_data_[i] = lights_.add(make_light(sample));
        }
        light_count_ = light_count;
        build_material(textured);
    }

    struct Lookup {
        OL_Texture_Data const* texture;
        OL_Parameter const* parameters;
        int count;
    };

    // Shades once through the exported operation, as the host does.
    OL_RGBA shade() const {
        return handle_.data->shade(scene_.rendition(), &normal_, &point_, nullptr,
                                   parameters_pointer_, parameter_count_, &face_normal_);
    }

    // The same call traced, through the material's own shading code.
    Call_Trace trace() const {
        Call_Trace trace;
        OL_Rendition const* r = scene_.rendition();
        switch (material_) {
            case Material::basic_textured:
                zoz7::basic_textured::shade(
                    *static_cast<OL_Basic_Textured_Material_Data const*>(handle_.data), r, &normal_,
                    &point_, nullptr, parameters_pointer_, parameter_count_, &face_normal_, trace);
                break;
            case Material::complex:
                zoz7::complex::shade(*static_cast<OL_Complex_Material_Data const*>(handle_.data), r,
                                     &normal_, &point_, nullptr, parameters_pointer_,
                                     parameter_count_, &face_normal_, trace);
                break;
            case Material::complex_textured:
                zoz7::complex_textured::shade(
                    *static_cast<OL_Complex_Textured_Material_Data const*>(handle_.data), r,
                    &normal_, &point_, nullptr, parameters_pointer_, parameter_count_,
                    &face_normal_, trace);
                break;
        }
        return trace;
    }

    // What no shade of this sample can avoid, called back to back: the
    // lookups with the arguments shade passes, each light's illuminate with
    // the oriented normal, and each pow with the arguments shade gives it.
    class Floor {
    public:
        Floor(Sample const& sample, Call_Trace const& trace)
            : rendition_(sample.scene_.rendition()),
              point_(&sample.point_),
              normal_(&sample.normal_),
              parameters_(sample.parameters_pointer_),
              oriented_normal_(trace.oriented_normal),
              lookups_(sample.lookups_),
              lookup_count_(sample.lookup_count_),
              light_count_(sample.light_count_),
              pow_bases_(trace.pow_bases),
              pow_count_(trace.pow_count),
              exponent_(static_cast<double>(sample.exponent_)) {
            for (std::size_t i = 0; i < light_count_; ++i) {
                lights_[i] = sample.light_data_[i];
            }
        }

        void run() const {
            for (std::size_t i = 0; i < lookup_count_; ++i) {
                Lookup const& l = lookups_[i];
                OL_RGBA texel =
                    l.texture->lookup(l.parameters, l.count, point_, normal_, rendition_);
                benchmark::DoNotOptimize(texel);
            }
            for (std::size_t i = 0; i < light_count_; ++i) {
                OL_Light_Sample s =
                    lights_[i]->illuminate(rendition_, &oriented_normal_, point_, parameters_);
                benchmark::DoNotOptimize(s);
            }
            for (std::size_t i = 0; i < pow_count_; ++i) {
                double base = pow_bases_[i];
                double exponent = exponent_;
                hide(base);
                hide(exponent);
                keep(std::pow(base, exponent));
            }
        }

    private:
        OL_Rendition const* rendition_;
        OL_Point const* point_;
        OL_Vector const* normal_;
        OL_Parameter const* parameters_;
        OL_Vector oriented_normal_;
        std::array<OL_Light_Data const*, max_lights> lights_{};
        std::array<Lookup, 3> lookups_;
        std::size_t lookup_count_;
        std::size_t light_count_;
        std::array<double, max_lights> pow_bases_;
        std::size_t pow_count_;
        double exponent_;
    };

private:
    void build_material(bool textured) {
        OL_RGBA const texel{0.8f, 0.7f, 0.6f, 0.9f};
        switch (material_) {
            case Material::basic_textured: {
                OL_Basic_Textured_Material m;
                handle_ = m;
                auto& d = *static_cast<OL_Basic_Textured_Material_Data*>(handle_.data);
                d.diffuse_color = {0.6f, 0.5f, 0.4f};
                d.specular_color = {0.9f, 0.9f, 0.8f};
                exponent_ = d.specular_exponent = 12.5f;
                if (textured) {
                    zoz7::store(d.texture, make_texture(texel, false, true));
                    // The whole array, as shade passes it on.
                    lookups_[lookup_count_++] = {d.texture.data, parameters_.data(),
                                                 static_cast<int>(parameters_.size())};
                }
                break;
            }
            case Material::complex: {
                OL_Complex_Material m;
                handle_ = m;
                auto& d = *static_cast<OL_Complex_Material_Data*>(handle_.data);
                d.diffuse_color = {0.6f, 0.5f, 0.4f};
                d.ambient_color = {0.2f, 0.2f, 0.3f};
                d.emission_color = {0.01f, 0.02f, 0.0f};
                d.specular_color = {0.9f, 0.9f, 0.8f};
                exponent_ = d.specular_exponent = 12.5f;
                break;
            }
            case Material::complex_textured: {
                OL_Complex_Textured_Material m;
                handle_ = m;
                auto& d = *static_cast<OL_Complex_Textured_Material_Data*>(handle_.data);
                d.diffuse_color = {0.6f, 0.5f, 0.4f};
                d.emission_color = {0.01f, 0.02f, 0.0f};
                d.specular_color = {0.9f, 0.9f, 0.8f};
                exponent_ = d.specular_exponent = 12.5f;
                if (textured) {
                    // One texture per stage, each with its own element.
                    zoz7::store(d.texture, make_texture(texel, false, true));
                    zoz7::store(d.specular_texture, make_texture(texel, true, false));
                    zoz7::store(d.emission_texture,
                                make_texture({0.1f, 0.1f, 0.1f, 1.0f}, false, false));
                    d.texture_index = 0;
                    d.specular_texture_index = 1;
                    d.emission_texture_index = 2;
                    lookups_[lookup_count_++] = {d.texture.data, &parameters_[0], 1};
                    lookups_[lookup_count_++] = {d.specular_texture.data, &parameters_[1], 1};
                    lookups_[lookup_count_++] = {d.emission_texture.data, &parameters_[2], 1};
                }
                break;
            }
        }
        if (textured) {
            parameters_pointer_ = parameters_.data();
            parameter_count_ = static_cast<int>(parameters_.size());
        }
    }

    Material material_;
    stand_in::Light_List lights_;
    stand_in::Scene scene_;
    OL_Material handle_;
    std::array<OL_Light_Data const*, max_lights> light_data_{};
    std::size_t light_count_ = 0;
    OL_Vector normal_{0.26726124f, 0.5345225f, 0.8017837f};
    OL_Vector face_normal_{0.3f, 0.5f, 0.8f};
    OL_Point point_{1.0f, 2.0f, 3.0f};
    std::array<OL_Parameter, 3> parameters_{{{0.25f, 0.5f}, {0.5f, 0.25f}, {0.75f, 0.75f}}};
    OL_Parameter const* parameters_pointer_ = nullptr;
    int parameter_count_ = 0;
    std::array<Lookup, 3> lookups_{};
    std::size_t lookup_count_ = 0;
    float exponent_ = 0.0f;
};

// Sets the counters every shading benchmark reports: allocations must be 0.
class Allocation_Watch {
public:
    Allocation_Watch() : heap_(heap_allocations()), host_(stand_in::counters().allocations) {}
    void report(benchmark::State& state) const {
        state.counters["heap_allocations"] = static_cast<double>(heap_allocations() - heap_);
        state.counters["host_allocations"] =
            static_cast<double>(stand_in::counters().allocations - host_);
    }

private:
    long heap_;
    long host_;
};

using Clock = std::chrono::steady_clock;

// A batch lasts long enough that reading the clock (0.1 us under wine) is
// lost in it, and short enough that most rounds see no interruption at all.
constexpr std::chrono::microseconds batch_time(50);

double ns_since(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::nano>(end - start).count();
}

// How many shades make a batch of about batch_time.
std::size_t shades_per_batch(Sample const& sample) {
    for (std::size_t calls = 1;; calls *= 2) {
        Clock::time_point const start = Clock::now();
        for (std::size_t i = 0; i < calls; ++i) {
            OL_RGBA result = sample.shade();
            benchmark::DoNotOptimize(result);
        }
        double const ns = ns_since(start, Clock::now());
        double const wanted = std::chrono::duration<double, std::nano>(batch_time).count();
        if (ns >= wanted / 4 || calls >= (std::size_t{1} << 24)) {
            return std::max<std::size_t>(
                1, static_cast<std::size_t>(wanted / ns * static_cast<double>(calls)));
        }
    }
}

// The value that the fraction q of the values lie below, between the two
// nearest; v is sorted.
double quantile(std::vector<double> const& v, double q) {
    if (v.empty()) return 0.0;
    double const at = q * static_cast<double>(v.size() - 1);
    std::size_t const below = static_cast<std::size_t>(at);
    if (below + 1 >= v.size()) return v.back();
    double const part = at - static_cast<double>(below);
    return v[below] + (v[below + 1] - v[below]) * part;
}

// One round: ns per call of its floors and of its shades.
struct Round {
    double floor_ns, shade_ns;
};

// Medians of the rounds' times and ratios, and the ratios' quartiles.
void report_rounds(benchmark::State& state, std::vector<Round> const& rounds, char const* suffix) {
    std::vector<double> floor_ns, shade_ns, ratios;
    for (Round const& r : rounds) {
        floor_ns.push_back(r.floor_ns);
        shade_ns.push_back(r.shade_ns);
        // A floor with nothing to call (no light, no texture) has no ratio.
        if (r.floor_ns > 0.0) ratios.push_back(r.shade_ns / r.floor_ns);
    }
    for (auto* v : {&floor_ns, &shade_ns, &ratios}) std::sort(v->begin(), v->end());
    std::string const s = suffix;
    state.counters["floor_ns" + s] = quantile(floor_ns, 0.5);
    state.counters["shade_ns" + s] = quantile(shade_ns, 0.5);
    if (!ratios.empty()) {
        state.counters["ratio" + s] = quantile(ratios, 0.5);
        state.counters["ratio_q1" + s] = quantile(ratios, 0.25);
        state.counters["ratio_q3" + s] = quantile(ratios, 0.75);
    }
}

// Each iteration is one round: a batch of floors, then as many shades.
//
// This machine, a virtual one shared with other work, runs for spells of a
// tenth of a second or more at about 0.6 of its speed, and in those spells
// the ratio is another (at one light 3.59 against 3.94). So besides every
// round's figures ("_all") the run reports those of its fastest quarter of
// rounds, the machine at its speed wherever it was there for a quarter of
// the run.
//
// The host's MXCSR flags are those of a host that has computed anything:
// inexact is set. With ZOZ7_BENCH_HOST_FLAGS=clear in the environment, the
// shades run as for a host with no flags set, the floors as they always do.
void pair_benchmark(benchmark::State& state, Material m, Light_Set set, std::size_t lights,
                    bool textured) {
    static bool const clear_host_flags = [] {
        char const* value = std::getenv("ZOZ7_BENCH_HOST_FLAGS");
        return value != nullptr && std::string(value) == "clear";
    }();
    Sample const sample(m, set, lights, textured);
    Call_Trace const trace = sample.trace();
    if (!same_bits(sample.shade(), trace.traced)) {
        state.SkipWithError("the traced shading differs from the library's");
        return;
    }
    Sample::Floor const floor(sample, trace);
    std::size_t const calls = shades_per_batch(sample);
    double const per_call = 1.0 / static_cast<double>(calls);
    std::vector<Round> rounds;
    rounds.reserve(static_cast<std::size_t>(state.max_iterations));
    Allocation_Watch const watch;
    for (auto _ : state) {
        Clock::time_point const start = Clock::now();
        for (std::size_t i = 0; i < calls; ++i) {
            floor.run();
        }
        Clock::time_point const middle = Clock::now();
        if (clear_host_flags) {
            // Once a batch: shade hands the host back the flags it found.
            _mm_setcsr(_mm_getcsr() & ~0x3Fu);
        }
        for (std::size_t i = 0; i < calls; ++i) {
            OL_RGBA result = sample.shade();
            benchmark::DoNotOptimize(result);
        }
        Clock::time_point const end = Clock::now();
        rounds.push_back({ns_since(start, middle) * per_call, ns_since(middle, end) * per_call});
    }
    watch.report(state);
    report_rounds(state, rounds, "_all");
    std::sort(rounds.begin(), rounds.end(), [](Round const& a, Round const& b) {
        return a.floor_ns + a.shade_ns < b.floor_ns + b.shade_ns;
    });
    rounds.resize((rounds.size() + 3) / 4);
    report_rounds(state, rounds, "");
    state.counters["rounds"] = static_cast<double>(state.iterations());
    state.counters["calls_per_batch"] = static_cast<double>(calls);
    state.counters["pow_calls"] = static_cast<double>(trace.pow_count);
}

}  // namespace

void register_shade_benchmarks() {
    for (Material m : {Material::basic_textured, Material::complex, Material::complex_textured}) {
        for (bool textured : {false, true}) {
            if (textured && m == Material::complex) {
                continue;  // it has no texture to look up
            }
            for (Light_Set set : {Light_Set::directional, Light_Set::mixed}) {
                for (std::size_t lights : {0u, 1u, 4u, 16u}) {
                    if (set == Light_Set::mixed && lights < 4) {
                        continue;  // with no light or one there is nothing to mix
                    }
                    std::string const tail =
                        std::string("/") + name(m) + "/" +
                        (set == Light_Set::directional ? "directional" : "mixed") + "/" +
                        std::to_string(lights) + "/" + (textured ? "textured" : "plain");
                    with_minimum(benchmark::RegisterBenchmark(
                        ("pair" + tail).c_str(), pair_benchmark, m, set, lights, textured));
                }
            }
        }
    }
}

}  // namespace zoz7::bench
