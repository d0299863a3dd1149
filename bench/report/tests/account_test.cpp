// The report's account of benchmark results written here by hand: what it
// reads, what it leaves out, and how it says that something is wrong.
#include "bench/report/account.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using nlohmann::json;
using testing::HasSubstr;
using testing::Not;
using zoz7::bench::Verdict;

// One repetition of a shade/floor pair, as the benchmark reports it.
json pair_run(std::string const& name, double shade_ns, double floor_ns, double ratio, double q1,
              double q3) {
    return {{"name", name},         {"run_name", name},      {"run_type", "iteration"},
            {"real_time", 1000.0},  {"time_unit", "ns"},     {"shade_ns", shade_ns},
            {"floor_ns", floor_ns}, {"ratio", ratio},        {"ratio_q1", q1},
            {"ratio_q3", q3},       {"heap_allocations", 0}, {"host_allocations", 0}};
}

json timed(std::string const& name, double real_time, char const* unit = "ns") {
    return {{"name", name},
            {"run_name", name},
            {"run_type", "iteration"},
            {"real_time", real_time},
            {"time_unit", unit}};
}

// Every pair the last lines need, each run once at a ratio of 2.
json every_pair() {
    json list = json::array();
    for (char const* material : {"basic_textured", "complex", "complex_textured"}) {
        for (int n : {1, 4, 16}) {
            list.push_back(pair_run(
                std::string("pair/") + material + "/directional/" + std::to_string(n) + "/plain",
                200.0, 100.0, 2.0, 1.9, 2.1));
        }
    }
    return list;
}

struct Account {
    Verdict verdict;
    std::string text;
};

Account account_of(json const& benchmarks) {
    std::ostringstream out;
    Verdict const v = zoz7::bench::write_account(json{{"benchmarks", benchmarks}}, out);
    return {v, out.str()};
}

TEST(BenchReport, ReadsTheBenchmarksItKnowsAndLeavesOutTheRest) {
    json list = every_pair();
    // The counting benchmarks' names end in threads:N, which once stopped
    // the report before its summary.
    list.push_back(timed("counting/acquire_release/real_time/threads:1", 50.0));
    list.push_back(timed("counting/acquire_release/real_time/threads:4", 100.0));
    list.push_back(timed("preview/default/1024x1024/1/iterations:1/real_time", 2000.0, "ms"));
    list.push_back(timed("preview/default/1024x1024/4/iterations:1/real_time", 500.0, "ms"));
    list.push_back(timed("input/shade/lights/100000/iterations:1/repeats:3/real_time", 0.25, "s"));
    // Names and entries of shapes the report has no use for.
    for (char const* odd : {"mystery", "mystery/a/b:c/threads:x", "counting/x/threads:many",
                            "preview/default/1024x1024/threads:2", "preview//", "input/shade",
                            "input/shade/lights/-5", "input/shade/lights/0",
                            "pair/complex/directional/sixteen/plain", "pair", ""}) {
        list.push_back(timed(odd, 10.0));
    }
    list.push_back(json{{"name", 7}, {"real_time", "fast"}});
    list.push_back(json::array({1, 2}));
    list.push_back(nullptr);

    Account const a = account_of(list);
    EXPECT_EQ(a.verdict, Verdict::complete);
    EXPECT_THAT(a.text, HasSubstr("    1 thread      20.00 million pairs/s\n"));
    EXPECT_THAT(a.text, HasSubstr("    4 threads     10.00 million pairs/s\n"));
    EXPECT_THAT(a.text, Not(HasSubstr("many")));
    EXPECT_THAT(a.text, HasSubstr("render only on 4 threads: 4.00 = 1.00 x 4\n"));
    EXPECT_THAT(a.text, HasSubstr("  zoz7-shade     100000 lights       0.25 s    2.50 us each\n"));
    EXPECT_THAT(a.text, Not(HasSubstr("mystery")));
    EXPECT_THAT(
        a.text,
        HasSubstr("shade/floor complex 16 lights: 2.00 (rounds 1.90-2.10; floor 100.0 ns)\n"));
}

// A repetition that ran far slower than the fastest (a shared machine's
// slow spell) moves the ratio; the repetitions at the fastest one's speed
// give every figure, each the median of theirs.
TEST(BenchReport, PairsCountTheRepetitionsAtSpeed) {
    json list = every_pair();
    std::string const name = "pair/complex/directional/16/plain";
    for (json& run : list) {
        if (run["name"] == name) run = pair_run(name, 200.0, 100.0, 1.25, 1.125, 1.5);
    }
    list.push_back(pair_run(name, 210.0, 100.0, 1.5, 1.25, 1.75));
    list.push_back(pair_run(name, 350.0, 250.0, 1.0, 0.75, 1.25));  // twice the time
    list.push_back(pair_run(name, 205.0, 95.0, 1.75, 1.5, 2.0));
    list.push_back(pair_run("pair/complex/directional/0/plain", 10.0, 0.0, 0.0, 0.0, 0.0));

    Account const a = account_of(list);
    EXPECT_EQ(a.verdict, Verdict::complete);
    EXPECT_THAT(a.text, HasSubstr("shade/floor complex 16 lights: 1.50 (rounds 1.25-1.75; 3 of "
                                  "4 repetitions at speed: 1.25-1.75; floor 100.0 ns)\n"));
    // The table: times of those three, and per light above no light.
    EXPECT_THAT(a.text, HasSubstr("   205.0 (100.0)"));
    EXPECT_THAT(a.text, HasSubstr("    10.0 (0.0)"));
    EXPECT_THAT(a.text, HasSubstr(" 12.2\n"));  // (205 - 10) / 16
}

// Repetitions as Google Benchmark aggregates them, with the bench's min.
json aggregate(std::string const& name, char const* which, double real_time) {
    json a = timed(name, real_time);
    a["run_type"] = "aggregate";
    a["aggregate_name"] = which;
    a["name"] = name + "_" + which;
    return a;
}

// One thread's cost is its fastest repetition; threads contending take the
// median, since their fastest is a run whose threads did not overlap.
TEST(BenchReport, CountingRatesFromTheirRepetitions) {
    json list = every_pair();
    for (int threads : {1, 8}) {
        std::string const name =
            "counting/acquire_release/real_time/threads:" + std::to_string(threads);
        list.push_back(aggregate(name, "min", 8.0));
        list.push_back(aggregate(name, "median", 125.0));
        list.push_back(aggregate(name, "mean", 400.0));
    }
    Account const a = account_of(list);
    EXPECT_THAT(a.text, HasSubstr("    1 thread     125.00 million pairs/s\n"));
    EXPECT_THAT(a.text, HasSubstr("    8 threads      8.00 million pairs/s\n"));
}

// Several processes' results read as one run: a pair's repetitions from all
// of them, at the speed of the fastest whichever process it ran in; of
// aggregates the least min and the median of the medians.
TEST(BenchReport, ProcessesReadAsOneRun) {
    std::string const pair = "pair/complex/directional/4/plain";
    std::string const counting = "counting/acquire_release/real_time/threads:";
    json first = every_pair();
    for (json& run : first) {
        if (run["name"] == pair) run = pair_run(pair, 300.0, 100.0, 3.0, 2.5, 3.5);  // slower
    }
    first.push_back(aggregate(counting + "1", "min", 10.0));
    first.push_back(aggregate(counting + "4", "median", 100.0));
    json second = json::array(
        {pair_run(pair, 240.0, 100.0, 2.4, 2.25, 2.5), pair_run(pair, 250.0, 100.0, 2.5, 2.0, 2.75),
         aggregate(counting + "1", "min", 8.0), aggregate(counting + "4", "median", 200.0)});
    json third = json::array({aggregate(counting + "4", "median", 400.0)});

    std::ostringstream out;
    json const merged = zoz7::bench::merged_results(
        {json{{"benchmarks", first}}, json{{"benchmarks", second}}, json{{"benchmarks", 3}},
         json::array(), json{{"benchmarks", third}}});
    EXPECT_EQ(zoz7::bench::write_account(merged, out), Verdict::complete);
    std::string const text = out.str();
    EXPECT_THAT(text, HasSubstr("shade/floor complex 4 lights: 2.45 (rounds 2.12-2.62; 2 of 3 "
                                "repetitions at speed: 2.40-2.50; floor 100.0 ns)\n"));
    EXPECT_THAT(text, HasSubstr("    1 thread     125.00 million pairs/s\n"));
    EXPECT_THAT(text, HasSubstr("    4 threads      5.00 million pairs/s\n"));
}

TEST(BenchReport, SaysWhatIsWrongAndFails) {
    json missing = every_pair();
    missing.erase(missing.begin());
    Account const a = account_of(missing);
    EXPECT_EQ(a.verdict, Verdict::incomplete);
    EXPECT_THAT(a.text, HasSubstr("shade/floor basic_textured 1 lights: missing\n"));

    json failed = every_pair();
    failed[4] = {{"name", failed[4]["name"]},
                 {"run_name", failed[4]["name"]},
                 {"run_type", "iteration"},
                 {"error_occurred", true},
                 {"error_message", "the traced shading differs from the library's"}};
    Account const b = account_of(failed);
    EXPECT_EQ(b.verdict, Verdict::incomplete);
    EXPECT_THAT(b.text, HasSubstr("FAILED: pair/complex/directional/4/plain: the traced shading "
                                  "differs from the library's\n"));

    json allocated = every_pair();
    allocated[8]["host_allocations"] = 3;
    Account const c = account_of(allocated);
    EXPECT_EQ(c.verdict, Verdict::allocated);
    EXPECT_THAT(
        c.text,
        HasSubstr("ALLOCATED: pair/complex_textured/directional/16/plain host_allocations 3"));
}

TEST(BenchReport, DocumentsOfAnotherShapeAreIncompleteNotAFault) {
    json const negative = pair_run("pair/complex/directional/16/plain", -5.0, -5.0, 1.0, 1.0, 1.0);
    for (json const& doc : {json(nullptr), json::array(), json{{"benchmarks", 3}},
                            json{{"benchmarks", json::array({json{{"ratio", "x"}}})}},
                            json{{"benchmarks", json::array({negative, negative})}}}) {
        std::ostringstream out;
        EXPECT_EQ(zoz7::bench::write_account(doc, out), Verdict::incomplete) << doc.dump();
    }
}

TEST(BenchReport, BareNaNReadsAsNull) {
    json const doc = zoz7::bench::parse_results(R"({"benchmarks": [{"cv": NaN, "x": 1}]})");
    EXPECT_TRUE(doc["benchmarks"][0]["cv"].is_null());
    EXPECT_EQ(doc["benchmarks"][0]["x"], 1);
    EXPECT_THROW(zoz7::bench::parse_results("{\"benchmarks\": ["), json::exception);
}

}  // namespace
