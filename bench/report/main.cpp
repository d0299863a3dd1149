// Reads the JSON that zoz7_bench wrote and prints a short account: per
// sample, the shade and floor times and their paired ratio, the cost per
// light, the counting rates, the preview's render, PNG encoding and
// end-to-end times, the tools' times on large inputs, and last one line per
// material and light count with the shade/floor ratio and its spread.
//
// Several files are the runs of several processes, read as one run: a
// process can run at one cost of a shade throughout (under wine, a ratio at
// 4 lights of 1.19 in one process and 1.32 in the next), so `make bench`
// runs a few.
//
// Exit status: 0; 1 when a file cannot be read, a benchmark failed, or one
// the last lines need is missing; 2 when a shade or floor run allocated.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/report/account.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: zoz7_bench_report BENCHMARK.json [BENCHMARK.json ...]\n";
        return 1;
    }
    std::vector<nlohmann::json> documents;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i]);
        if (!in) {
            std::cerr << argv[i] << ": cannot be read\n";
            return 1;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        nlohmann::json results;
        try {
            results = zoz7::bench::parse_results(std::move(text));
        } catch (nlohmann::json::exception const& e) {
            std::cerr << argv[i] << ": " << e.what() << "\n";
            return 1;
        }
        if (!results.is_object() || !results.contains("benchmarks") ||
            !results.at("benchmarks").is_array()) {
            std::cerr << argv[i] << ": no \"benchmarks\" array: not zoz7_bench's JSON output\n";
            return 1;
        }
        documents.push_back(std::move(results));
    }
    return static_cast<int>(
        zoz7::bench::write_account(zoz7::bench::merged_results(documents), std::cout));
}
