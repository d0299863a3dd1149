// The names Google Benchmark gives its runs, taken apart.
//
// A name is the family's own parts (what the benchmark registered, and its
// arguments), then the parts the library appends for a run's settings:
// "min_time:0.100", "min_warmup_time:…", "iterations:1", "repeats:3",
// "threads:4", and "process_time", "real_time" or "manual_time". The
// report reads the first kind by place and the second by key, so a setting
// added to a benchmark never moves its arguments.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zoz7::bench {

struct Benchmark_Name {
    std::vector<std::string> parts;               // "pair", "complex", "directional", "16", …
    std::map<std::string, std::string> settings;  // "threads" -> "1"; "real_time" -> ""

    // The part at `index`, or "" where there is none.
    std::string const& part(std::size_t index) const;
    // The part at `index` as a whole number (digits only), if it is one.
    std::optional<long> number(std::size_t index) const;
};

// Never fails: a name of a shape not listed above comes back as its parts.
Benchmark_Name parse_name(std::string_view name);

// Digits only, that fit a long: "16" yes; "", "-1", "1e3", "16x" no.
std::optional<long> whole_number(std::string_view text);

}  // namespace zoz7::bench
