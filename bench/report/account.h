// The report's account of one run of zoz7_bench: what `make bench` prints.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zoz7::bench {

// What the report makes of the results.
enum class Verdict {
    complete = 0,    // every shade/floor line is there
    incomplete = 1,  // a benchmark failed, or one the last lines need is missing
    allocated = 2,   // a shade or floor run allocated
};

// Writes the account of `results`, the benchmark's JSON output, to `out`.
// Benchmarks it does not know are left out of the account, whatever their
// names; it throws nothing on any JSON object.
Verdict write_account(nlohmann::json const& results, std::ostream& out);

// The results of several runs of zoz7_bench (each a process of its own) as
// those of one: their benchmarks in one list, every repetition of a
// benchmark under its name. Documents without a "benchmarks" array add
// nothing.
nlohmann::json merged_results(std::vector<nlohmann::json> const& documents);

// The JSON in `text`, where Google Benchmark's bare NaN (a coefficient of
// variation of counters that are all 0; not JSON) reads as null. Throws
// nlohmann::json::exception where it is not JSON even so.
nlohmann::json parse_results(std::string text);

}  // namespace zoz7::bench
