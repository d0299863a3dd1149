// Reads the JSON that zoz7_bench wrote and prints a short account: per
// sample, the shade and floor times and their ratio, the cost per light, the
// counting rates, the preview's render, PNG encoding and end-to-end times,
// the tools' times on large inputs, and last one line per material and light
// count with the shade/floor ratio.
//
// Exit status: 0, 1 when the file cannot be read or lacks a benchmark the
// account needs, 2 when a shade or floor run allocated.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

namespace {

using nlohmann::json;

// Of each benchmark, its least time over the repetitions, or its one run.
struct Run {
    double ns = 0.0;  // real time per iteration
    json fields;
};

double to_ns(double t, std::string const& unit) {
    if (unit == "us") return t * 1e3;
    if (unit == "ms") return t * 1e6;
    if (unit == "s") return t * 1e9;
    return t;
}

std::vector<std::string> split(std::string const& s, char sep) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        auto const end = s.find(sep, start);
        parts.push_back(s.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::string fixed(double x, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
    return buffer;
}

std::string pad(std::string s, std::size_t width) {
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

std::string left(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: zoz7_bench_report BENCHMARK.json\n";
        return 1;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    // The writer prints a coefficient of variation of counters that are all
    // 0 as a bare NaN, which is not JSON; such a value is of no use here.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::string::size_type at = 0; (at = text.find(": NaN", at)) != std::string::npos;) {
        text.replace(at, 5, ": null");
    }
    json doc;
    try {
        doc = json::parse(text);
    } catch (json::exception const& e) {
        std::cerr << argv[1] << ": " << e.what() << "\n";
        return 1;
    }

    std::map<std::string, Run> runs;
    bool allocated = false;
    for (json const& b : doc.at("benchmarks")) {
        std::string const run_name = b.value("run_name", b.value("name", ""));
        for (char const* counter : {"heap_allocations", "host_allocations"}) {
            if (b.contains(counter) && b.at(counter).is_number() &&
                b.at(counter).get<double>() != 0.0) {
                std::cout << "ALLOCATED: " << b.value("name", "") << " " << counter << " "
                          << b.at(counter).get<double>() << "\n";
                allocated = true;
            }
        }
        // Of repeated runs the least time; a single run as it is.
        bool const aggregate = b.value("run_type", "iteration") == "aggregate";
        if (aggregate && b.value("aggregate_name", "") != "min") continue;
        if (!aggregate && runs.count(run_name) != 0) continue;
        Run& r = runs[run_name];
        r.ns = to_ns(b.at("real_time").get<double>(), b.value("time_unit", "ns"));
        r.fields = b;
    }

    auto find = [&](std::string const& name) -> Run const* {
        auto const it = runs.find(name);
        return it == runs.end() ? nullptr : &it->second;
    };

    // Shading: one row per material, light set and texturing.
    std::vector<std::string> rows;
    for (auto const& [name, run] : runs) {
        std::vector<std::string> const parts = split(name, '/');
        if (parts.size() == 5 && parts[0] == "shade") {
            std::string const row = parts[1] + "/" + parts[2] + "/" + parts[4];
            if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
        }
    }
    int const counts[] = {0, 1, 4, 16};
    std::cout << "shade and floor, ns per sample; shade/floor; ns per light above 0 lights\n";
    std::cout << left("", 40);
    for (int n : counts) std::cout << pad(std::to_string(n) + " lights", 16);
    std::cout << pad("ratio 1, 4, 16", 20) << pad("per light 1, 4, 16", 22) << "\n";
    for (std::string const& row : rows) {
        std::vector<std::string> const p = split(row, '/');
        std::string const stem = p[0] + "/" + p[1] + "/";
        std::string ratios, per_light, times;
        // With no light the light set makes no difference.
        Run const* zero = find("shade/" + p[0] + "/directional/0/" + p[2]);
        for (int n : counts) {
            Run const* s = find("shade/" + stem + std::to_string(n) + "/" + p[2]);
            Run const* f = find("floor/" + stem + std::to_string(n) + "/" + p[2]);
            if (s == nullptr || f == nullptr) {
                times += pad("-", 16);
                continue;
            }
            times += pad(fixed(s->ns, 1) + " (" + fixed(f->ns, 1) + ")", 16);
            if (n == 0) continue;
            ratios += (ratios.empty() ? "" : " ") + fixed(s->ns / f->ns, 2);
            if (zero != nullptr) {
                per_light += (per_light.empty() ? "" : " ") + fixed((s->ns - zero->ns) / n, 1);
            }
        }
        std::cout << left(p[0] + " " + p[1] + " " + p[2], 40) << times << pad(ratios, 20)
                  << pad(per_light, 22) << "\n";
    }

    // Counting: pairs a second over all threads, by the number of threads.
    std::map<int, double> counting;
    for (auto const& [name, run] : runs) {
        if (name.rfind("counting/", 0) == 0) {
            // The time of a threaded run is wall time over every thread's pairs.
            counting[run.fields.value("threads", 1)] = run.ns > 0.0 ? 1e9 / run.ns : 0.0;
        }
    }
    if (!counting.empty()) {
        std::cout << "\nacquire/release pairs under the global lock, all threads together\n";
    }
    for (auto const& [threads, rate] : counting) {
        std::cout << "  " << pad(std::to_string(threads), 3)
                  << (threads == 1 ? " thread " : " threads") << pad(fixed(rate / 1e6, 2), 10)
                  << " million pairs/s\n";
    }

    // Preview: the render alone, the PNG encoding alone and the whole
    // command's work (scene to PNG bytes), on one thread and on all, and
    // each one's speed-up.
    struct Preview_Times {
        double render = 0.0, encode = 0.0, end_to_end = 0.0;  // ns
        double pixels = 0.0;
    };
    std::map<int, Preview_Times> preview;  // by threads
    for (auto const& [name, run] : runs) {
        std::vector<std::string> const parts = split(name, '/');
        if (parts.size() < 4 || run.ns <= 0.0) continue;
        if (parts[0] == "preview_mesh") {
            // The editor's quick picture of a large model: its own line.
            std::cout << "\npreview, quick picture (640 x 360, 1 sample) of a model of "
                      << fixed(run.fields.value("triangles", 0.0), 0) << " triangles on "
                      << parts[3] << " threads, scene to pixels: " << fixed(run.ns / 1e6, 1)
                      << " ms\n";
            continue;
        }
        Preview_Times& t = preview[std::stoi(parts[3])];
        if (parts[0] == "preview") {
            t.render = run.ns;
            t.pixels = run.fields.value("pixels", 0.0);
        } else if (parts[0] == "preview_encode") {
            t.encode = run.ns;
        } else if (parts[0] == "preview_png") {
            t.end_to_end = run.ns;
        } else {
            preview.erase(std::stoi(parts[3]));
        }
    }
    if (!preview.empty()) {
        std::cout << "\npreview, default scene at 1024 x 1024: seconds, and the speed-up over one "
                     "thread\n"
                  << left("", 14) << left("render only", 30) << left("PNG encoding", 18)
                  << "end to end (scene to PNG bytes)\n";
        Preview_Times const* one = preview.count(1) != 0 ? &preview.at(1) : nullptr;
        auto cell = [](double ns, double one_ns) {
            if (ns <= 0.0) return std::string("-");
            std::string c = fixed(ns * 1e-9, 3);
            if (one_ns > 0.0 && one_ns != ns) c += " (" + fixed(one_ns / ns, 2) + "x)";
            return c;
        };
        for (auto const& [threads, t] : preview) {
            std::string render = cell(t.render, one != nullptr ? one->render : 0.0);
            if (t.render > 0.0 && t.pixels > 0.0) {
                render += " " + fixed(t.pixels / (t.render * 1e-9) / 1e6, 2) + " Mpx/s";
            }
            std::cout << "  " << pad(std::to_string(threads), 3)
                      << (threads == 1 ? " thread  " : " threads ") << left(render, 30)
                      << left(cell(t.encode, one != nullptr ? one->encode : 0.0), 18)
                      << cell(t.end_to_end, one != nullptr ? one->end_to_end : 0.0) << "\n";
        }
        for (auto const& [threads, t] : preview) {
            if (threads == 1 || one == nullptr) continue;
            for (auto [what, a, b] : {std::tuple{"render only", one->render, t.render},
                                      std::tuple{"end to end", one->end_to_end, t.end_to_end}}) {
                if (a <= 0.0 || b <= 0.0) continue;
                std::cout << "  " << what << " on " << threads << " threads: " << fixed(a / b, 2)
                          << " = " << fixed(a / b / threads, 2) << " x " << threads << "\n";
            }
        }
    }

    // Large inputs: seconds for each size, per item, and how the time grows
    // against the input (about as much, where the cost is linear).
    std::map<std::string, std::map<long, double>> inputs;  // tool and what -> items -> ns
    for (auto const& [name, run] : runs) {
        std::vector<std::string> const parts = split(name, '/');
        if (parts.size() >= 4 && parts[0] == "input") {
            inputs[parts[1] + " " + parts[2]][std::stol(parts[3])] = run.ns;
        }
    }
    if (!inputs.empty()) {
        std::cout << "\nlarge inputs: zoz7-shade reads, shades and reports one line; zoz7-preview "
                     "reads a scene and builds it\n";
    }
    for (auto const& [what, sizes] : inputs) {
        std::vector<std::string> const p = split(what, ' ');
        std::pair<long const, double> const* smaller = nullptr;
        for (auto const& size : sizes) {
            std::cout << "  " << left("zoz7-" + p[0], 13) << pad(std::to_string(size.first), 8)
                      << " " << left(p[1], 10) << pad(fixed(size.second * 1e-9, 2), 7) << " s"
                      << pad(fixed(size.second * 1e-3 / static_cast<double>(size.first), 2), 8)
                      << " us each";
            if (smaller != nullptr && smaller->second > 0.0) {
                std::cout << ", "
                          << fixed(static_cast<double>(size.first) /
                                       static_cast<double>(smaller->first),
                                   0)
                          << " x the input in " << fixed(size.second / smaller->second, 1)
                          << " x the time";
            }
            std::cout << "\n";
            smaller = &size;
        }
    }

    // The lines a reader looks for.
    std::cout << "\n";
    bool missing = false;
    for (char const* material : {"basic_textured", "complex", "complex_textured"}) {
        for (int n : {1, 4, 16}) {
            std::string const tail =
                std::string("/") + material + "/directional/" + std::to_string(n) + "/plain";
            Run const* s = find("shade" + tail);
            Run const* f = find("floor" + tail);
            if (s == nullptr || f == nullptr) {
                std::cout << "shade/floor " << material << " " << n << " lights: missing\n";
                missing = true;
                continue;
            }
            std::cout << "shade/floor " << material << " " << n
                      << " lights: " << fixed(s->ns / f->ns, 2) << "\n";
        }
    }
    if (allocated) return 2;
    return missing ? 1 : 0;
}
