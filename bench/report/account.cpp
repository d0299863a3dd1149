#include "bench/report/account.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/report/names.h"

namespace zoz7::bench {
namespace {

using nlohmann::json;

// Fields read without trusting their type: a field of another type is as
// good as absent.
std::optional<double> number_field(json const& object, char const* key) {
    if (!object.is_object()) return std::nullopt;
    auto const it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

bool true_field(json const& object, char const* key) {
    if (!object.is_object()) return false;
    auto const it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::string text_field(json const& object, char const* key) {
    if (!object.is_object()) return "";
    auto const it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

double to_ns(double t, std::string const& unit) {
    if (unit == "us") return t * 1e3;
    if (unit == "ms") return t * 1e6;
    if (unit == "s") return t * 1e9;
    return t;
}

// A run's real time per iteration in ns; 0 for no run.
double real_ns(json const* run) {
    if (run == nullptr) return 0.0;
    return to_ns(number_field(*run, "real_time").value_or(0.0), text_field(*run, "time_unit"));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t const half = v.size() / 2;
    if (v.empty()) return 0.0;
    return v.size() % 2 == 1 ? v[half] : (v[half - 1] + v[half]) / 2;
}

// The entry of `list` with the least real time; null for none.
json const* fastest(std::vector<json> const& list) {
    json const* least = nullptr;
    for (json const& r : list) {
        double const t = number_field(r, "real_time").value_or(0.0);
        if (least == nullptr || t < number_field(*least, "real_time").value_or(0.0)) {
            least = &r;
        }
    }
    return least;
}

// One benchmark's results: the runs of its repetitions (or its one run),
// and with repetitions their aggregates by name (Google Benchmark's mean,
// median, stddev and cv, and the bench's min), one of each for every
// process that ran it.
struct Result {
    Benchmark_Name name;
    std::vector<json> runs;
    std::map<std::string, std::vector<json>> aggregates;

    // Of repeated runs the least real time (other work on the machine only
    // ever adds time), of a single run its own; 0 where there is none.
    double least_ns() const { return real_ns(least_run()); }

    // Of repeated runs the median real time (of several processes, the
    // median of their medians), of a single run its own.
    double median_ns() const {
        auto const it = aggregates.find("median");
        if (it == aggregates.end()) return real_ns(least_run());
        std::vector<double> medians;
        for (json const& m : it->second) medians.push_back(real_ns(&m));
        return median(medians);
    }

    // The least "min" aggregate, or the fastest of the runs.
    json const* least_run() const {
        auto const it = aggregates.find("min");
        return fastest(it != aggregates.end() ? it->second : runs);
    }
};

// A shade/floor pair, measured in alternating rounds of floors and shades:
// a repetition's figures are those of its fastest quarter of rounds (the
// machine at its speed; see shade_bench.cpp). Of the repetitions, those
// that ran at the speed of the fastest (within a tenth of its time of a
// shade and a floor) count, and each figure is the median of theirs.
struct Pair {
    double shade_ns, floor_ns;           // per sample
    double ratio;                        // the rounds' median shade/floor
    double quartile_1, quartile_3;       // where the middle half of the rounds fell
    int repetitions = 1;                 // how many there were
    int at_speed = 1;                    // how many count
    double least = 0.0, greatest = 0.0;  // their least and greatest ratio
};

std::optional<Pair> paired(Result const& r) {
    struct Figures {
        double shade_ns, floor_ns, ratio, quartile_1, quartile_3;
    };
    std::vector<Figures> runs;
    for (json const& run : r.runs) {
        auto const shade = number_field(run, "shade_ns");
        auto const floor = number_field(run, "floor_ns");
        if (!shade || !floor) continue;
        runs.push_back({*shade, *floor, number_field(run, "ratio").value_or(0.0),
                        number_field(run, "ratio_q1").value_or(0.0),
                        number_field(run, "ratio_q3").value_or(0.0)});
    }
    if (runs.empty()) return std::nullopt;
    auto const time = [](Figures const& f) { return f.shade_ns + f.floor_ns; };
    double least_time = time(runs.front());
    for (Figures const& f : runs) least_time = std::min(least_time, time(f));
    std::vector<double> shade, floor, ratio, q1, q3;
    // The fastest counts whatever its sign.
    double const at_speed = std::max(least_time, 1.1 * least_time);
    for (Figures const& f : runs) {
        if (time(f) > at_speed) continue;
        shade.push_back(f.shade_ns);
        floor.push_back(f.floor_ns);
        ratio.push_back(f.ratio);
        q1.push_back(f.quartile_1);
        q3.push_back(f.quartile_3);
    }
    Pair p{median(shade), median(floor), median(ratio), median(q1), median(q3)};
    p.repetitions = static_cast<int>(runs.size());
    p.at_speed = static_cast<int>(ratio.size());
    p.least = *std::min_element(ratio.begin(), ratio.end());
    p.greatest = *std::max_element(ratio.begin(), ratio.end());
    return p;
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

class Account {
public:
    Account(json const& results, std::ostream& out) : out_(out) { read(results); }

    Verdict write() {
        shading();
        counting();
        preview();
        inputs();
        last_lines();
        if (allocated_) return Verdict::allocated;
        return failed_ ? Verdict::incomplete : Verdict::complete;
    }

private:
    void read(json const& results) {
        if (!results.is_object() || !results.contains("benchmarks")) return;
        json const& list = results.at("benchmarks");
        if (!list.is_array()) return;
        for (json const& b : list) {
            std::string name = text_field(b, "run_name");
            if (name.empty()) name = text_field(b, "name");
            if (name.empty()) continue;
            if (true_field(b, "error_occurred")) {
                out_ << "FAILED: " << name << ": " << text_field(b, "error_message") << "\n";
                failed_ = true;
                continue;
            }
            for (char const* counter : {"heap_allocations", "host_allocations"}) {
                double const count = number_field(b, counter).value_or(0.0);
                if (count != 0.0) {
                    out_ << "ALLOCATED: " << text_field(b, "name") << " " << counter << " " << count
                         << "\n";
                    allocated_ = true;
                }
            }
            auto [it, added] = results_.try_emplace(name);
            if (added) it->second.name = parse_name(name);
            if (text_field(b, "run_type") == "aggregate") {
                it->second.aggregates[text_field(b, "aggregate_name")].push_back(b);
            } else {
                it->second.runs.push_back(b);
            }
        }
    }

    Result const* find(std::string const& name) const {
        auto const it = results_.find(name);
        return it == results_.end() ? nullptr : &it->second;
    }

    std::optional<Pair> pair(std::string const& tail) const {
        Result const* r = find("pair/" + tail);
        return r == nullptr ? std::nullopt : paired(*r);
    }

    // Shading: one row per material, light set and texturing.
    void shading() {
        using Row = std::tuple<std::string, std::string, std::string>;  // material, set, texturing
        std::vector<Row> rows;
        for (auto const& [key, r] : results_) {
            Benchmark_Name const& n = r.name;
            if (n.parts.size() == 5 && n.part(0) == "pair" && n.number(3)) {
                Row const row{n.part(1), n.part(2), n.part(4)};
                if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
            }
        }
        if (rows.empty()) return;
        int const counts[] = {0, 1, 4, 16};
        out_ << "shade and floor, ns per sample; shade/floor, median of the paired rounds; ns "
                "per light above 0 lights\n";
        out_ << left("", 40);
        for (int n : counts) out_ << pad(std::to_string(n) + " lights", 16);
        out_ << pad("ratio 1, 4, 16", 20) << pad("per light 1, 4, 16", 22) << "\n";
        for (auto const& [material, set, texturing] : rows) {
            std::string ratios, per_light, times;
            // With no light the light set makes no difference.
            auto const zero = pair(material + "/directional/0/" + texturing);
            for (int n : counts) {
                auto const pr =
                    pair(material + "/" + set + "/" + std::to_string(n) + "/" + texturing);
                if (!pr) {
                    times += pad("-", 16);
                    continue;
                }
                times += pad(fixed(pr->shade_ns, 1) + " (" + fixed(pr->floor_ns, 1) + ")", 16);
                if (n == 0) continue;
                ratios += (ratios.empty() ? "" : " ") + fixed(pr->ratio, 2);
                if (zero) {
                    per_light += (per_light.empty() ? "" : " ") +
                                 fixed((pr->shade_ns - zero->shade_ns) / n, 1);
                }
            }
            out_ << left(material + " " + set + " " + texturing, 40) << times << pad(ratios, 20)
                 << pad(per_light, 22) << "\n";
        }
    }

    // Counting: pairs a second over all threads, by the number of threads.
    void counting() {
        std::map<long, double> rates;
        for (auto const& [key, r] : results_) {
            auto const threads =
                whole_number(r.name.settings.count("threads") != 0 ? r.name.settings.at("threads")
                                                                   : std::string("1"));
            // Threads contending take the median: the fastest repetition is
            // one whose threads happened to run one after another (under
            // wine several times the one-thread rate).
            double const ns = threads == 1 ? r.least_ns() : r.median_ns();
            // The time of a threaded run is wall time over every thread's pairs.
            if (r.name.part(0) == "counting" && threads && ns > 0.0) rates[*threads] = 1e9 / ns;
        }
        if (rates.empty()) return;
        out_ << "\nacquire/release pairs under the global lock, all threads together (one "
                "thread: the fastest repetition; more: the median)\n";
        for (auto const& [threads, rate] : rates) {
            out_ << "  " << pad(std::to_string(threads), 3)
                 << (threads == 1 ? " thread " : " threads") << pad(fixed(rate / 1e6, 2), 10)
                 << " million pairs/s\n";
        }
    }

    // Preview: the render alone, the PNG encoding alone and the whole
    // command's work (scene to PNG bytes), on one thread and on all, and
    // each one's speed-up.
    void preview() {
        struct Times {
            double render = 0.0, encode = 0.0, end_to_end = 0.0;  // ns
            double pixels = 0.0;
        };
        std::map<long, Times> by_threads;
        for (auto const& [key, r] : results_) {
            std::string const& what = r.name.part(0);
            auto const threads = r.name.number(3);
            double const ns = r.least_ns();
            if (what == "preview_editor" && r.least_run() != nullptr) {
                // Each run's own median; the report shows the run with the fastest.
                out_ << "\npreview, the editor's quick pass (960 x 400, 1 sample) while 3 "
                        "other tabs render full pictures: median "
                     << fixed(number_field(*r.least_run(), "median_ms").value_or(0.0), 1)
                     << " ms, slowest "
                     << fixed(number_field(*r.least_run(), "max_ms").value_or(0.0), 1) << " ms\n";
                continue;
            }
            if (!threads || ns <= 0.0) continue;
            if (what == "preview") {
                by_threads[*threads].render = ns;
                by_threads[*threads].pixels = number_field(*r.least_run(), "pixels").value_or(0.0);
            } else if (what == "preview_encode") {
                by_threads[*threads].encode = ns;
            } else if (what == "preview_png") {
                by_threads[*threads].end_to_end = ns;
            } else if (what == "preview_mesh") {
                // The editor's quick picture of a large model: a line of its own.
                out_ << "\npreview, quick picture (640 x 360, 1 sample) of a model of "
                     << fixed(number_field(*r.least_run(), "triangles").value_or(0.0), 0)
                     << " triangles on " << *threads
                     << " threads, scene to pixels: " << fixed(ns / 1e6, 1) << " ms\n";
            }
        }
        if (by_threads.empty()) return;
        out_ << "\npreview, default scene at 1024 x 1024: seconds, and the speed-up over one "
                "thread\n"
             << left("", 14) << left("render only", 30) << left("PNG encoding", 18)
             << "end to end (scene to PNG bytes)\n";
        Times const* one = by_threads.count(1) != 0 ? &by_threads.at(1) : nullptr;
        auto cell = [](double ns, double one_ns) {
            if (ns <= 0.0) return std::string("-");
            std::string c = fixed(ns * 1e-9, 3);
            if (one_ns > 0.0 && one_ns != ns) c += " (" + fixed(one_ns / ns, 2) + "x)";
            return c;
        };
        for (auto const& [threads, t] : by_threads) {
            std::string render = cell(t.render, one != nullptr ? one->render : 0.0);
            if (t.render > 0.0 && t.pixels > 0.0) {
                render += " " + fixed(t.pixels / (t.render * 1e-9) / 1e6, 2) + " Mpx/s";
            }
            out_ << "  " << pad(std::to_string(threads), 3)
                 << (threads == 1 ? " thread  " : " threads ") << left(render, 30)
                 << left(cell(t.encode, one != nullptr ? one->encode : 0.0), 18)
                 << cell(t.end_to_end, one != nullptr ? one->end_to_end : 0.0) << "\n";
        }
        for (auto const& [threads, t] : by_threads) {
            if (threads == 1 || one == nullptr) continue;
            for (auto [what, a, b] : {std::tuple{"render only", one->render, t.render},
                                      std::tuple{"end to end", one->end_to_end, t.end_to_end}}) {
                if (a <= 0.0 || b <= 0.0) continue;
                out_ << "  " << what << " on " << threads << " threads: " << fixed(a / b, 2)
                     << " = " << fixed(a / b / static_cast<double>(threads), 2) << " x " << threads
                     << "\n";
            }
        }
    }

    // Large inputs: seconds for each size, per item, and how the time grows
    // against the input (about as much, where the cost is linear).
    void inputs() {
        // tool and what it reads -> items -> ns
        std::map<std::pair<std::string, std::string>, std::map<long, double>> times;
        for (auto const& [key, r] : results_) {
            auto const items = r.name.number(3);
            if (r.name.part(0) == "input" && items && *items > 0) {
                times[{r.name.part(1), r.name.part(2)}][*items] = r.least_ns();
            }
        }
        if (times.empty()) return;
        out_ << "\nlarge inputs: zoz7-shade reads, shades and reports one line; zoz7-preview "
                "reads a scene and builds it\n";
        for (auto const& [what, sizes] : times) {
            auto const& [tool, kind] = what;
            std::pair<long const, double> const* smaller = nullptr;
            for (auto const& size : sizes) {
                out_ << "  " << left("zoz7-" + tool, 13) << pad(std::to_string(size.first), 8)
                     << " " << left(kind, 10) << pad(fixed(size.second * 1e-9, 2), 7) << " s"
                     << pad(fixed(size.second * 1e-3 / static_cast<double>(size.first), 2), 8)
                     << " us each";
                if (smaller != nullptr && smaller->second > 0.0) {
                    out_ << ", "
                         << fixed(static_cast<double>(size.first) /
                                      static_cast<double>(smaller->first),
                                  0)
                         << " x the input in " << fixed(size.second / smaller->second, 1)
                         << " x the time";
                }
                out_ << "\n";
                smaller = &size;
            }
        }
    }

    // The lines a reader looks for: the ratio, where the middle half of its
    // rounds fell, with repetitions how many ran at the machine's speed and
    // the range of their ratios, and the floor's time: the machine's speed
    // that the ratio was measured at (at another speed it is another).
    void last_lines() {
        out_ << "\n";
        for (char const* material : {"basic_textured", "complex", "complex_textured"}) {
            for (int n : {1, 4, 16}) {
                out_ << "shade/floor " << material << " " << n << " lights: ";
                auto const p =
                    pair(std::string(material) + "/directional/" + std::to_string(n) + "/plain");
                if (!p || p->ratio <= 0.0) {
                    out_ << "missing\n";
                    failed_ = true;
                    continue;
                }
                out_ << fixed(p->ratio, 2) << " (rounds " << fixed(p->quartile_1, 2) << "-"
                     << fixed(p->quartile_3, 2);
                if (p->repetitions > 1) {
                    out_ << "; " << p->at_speed << " of " << p->repetitions
                         << " repetitions at speed: " << fixed(p->least, 2) << "-"
                         << fixed(p->greatest, 2);
                }
                out_ << "; floor " << fixed(p->floor_ns, 1) << " ns)\n";
            }
        }
    }

    std::ostream& out_;
    std::map<std::string, Result> results_;  // by run name
    bool allocated_ = false;
    bool failed_ = false;
};

}  // namespace

Verdict write_account(json const& results, std::ostream& out) {
    return Account(results, out).write();
}

json merged_results(std::vector<json> const& documents) {
    json list = json::array();
    for (json const& d : documents) {
        if (!d.is_object() || !d.contains("benchmarks") || !d.at("benchmarks").is_array()) {
            continue;
        }
        for (json const& b : d.at("benchmarks")) list.push_back(b);
    }
    return {{"benchmarks", list}};
}

json parse_results(std::string text) {
    for (std::string::size_type at = 0; (at = text.find(": NaN", at)) != std::string::npos;) {
        text.replace(at, 5, ": null");
    }
    return json::parse(text);
}

}  // namespace zoz7::bench
