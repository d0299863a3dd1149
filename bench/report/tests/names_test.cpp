// Benchmark names as Google Benchmark writes them, and names it might write.
#include "bench/report/names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using zoz7::bench::parse_name;
using zoz7::bench::whole_number;

// The expected values split a name at every slash. A piece counts as a setting only in its known
// form, so threads:4 is one, while a bare threads and size:8 stay parts.
TEST(BenchmarkNames, ArgumentsByPlaceAndSettingsByKey) {
    struct Case {
        std::string name;
        // In name order, with empty pieces kept: the two slashes ending "odd:name//" give two
        // empty parts, and an empty name gives one.
        std::vector<std::string> parts;
        // A setting written without a value, such as real_time, maps to an empty string, so its
        // presence shows in the key alone.
        std::map<std::string, std::string> settings;
    };
    Case const cases[] = {
        {"pair/complex/directional/16/plain",
         {"pair", "complex", "directional", "16", "plain"},
         {}},
        // The settings that broke the report: threads after real_time.
        {"counting/acquire_release/real_time/threads:1",
         {"counting", "acquire_release"},
         {{"real_time", ""}, {"threads", "1"}}},
        {"preview/default/1024x1024/15/iterations:1/real_time",
         {"preview", "default", "1024x1024", "15"},
         {{"iterations", "1"}, {"real_time", ""}}},
        {"input/shade/lights/100000/iterations:1/repeats:3/real_time",
         {"input", "shade", "lights", "100000"},
         {{"iterations", "1"}, {"repeats", "3"}, {"real_time", ""}}},
        {"x/7/min_time:0.100/min_warmup_time:0.500/threads:4/manual_time",
         {"x", "7"},
         {{"min_time", "0.100"},
          {"min_warmup_time", "0.500"},
          {"threads", "4"},
          {"manual_time", ""}}},
        {"x/process_time/real_time", {"x"}, {{"process_time", ""}, {"real_time", ""}}},
        // Named arguments and anything else stay parts.
        {"x/size:8/threads", {"x", "size:8", "threads"}, {}},
        {"odd:name//", {"odd:name", "", ""}, {}},
        {"", {""}, {}},
    };
    for (Case const& c : cases) {
        auto const parsed = parse_name(c.name);
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the
        // streamed name tells which one failed.
        EXPECT_EQ(parsed.parts, c.parts) << c.name;
        EXPECT_EQ(parsed.settings, c.settings) << c.name;
    }
}

TEST(BenchmarkNames, PartsOutOfRangeAndNumbers) {
    auto const n = parse_name("preview/default/1024x1024/15/iterations:1");
    EXPECT_EQ(n.part(0), "preview");
    // iterations:1 went to the settings, so the parts end at index 3 and 4 is the first index past
    // them.
    EXPECT_EQ(n.part(4), "");
    EXPECT_EQ(n.part(100), "");
    EXPECT_EQ(n.number(3), 15);
    EXPECT_EQ(n.number(2), std::nullopt);  // 1024x1024
    // A missing part gives no number, rather than 0.
    EXPECT_EQ(n.number(4), std::nullopt);
}

TEST(BenchmarkNames, WholeNumbersAreDigitsThatFit) {
    EXPECT_EQ(whole_number("0"), 0);
    EXPECT_EQ(whole_number("16"), 16);
    EXPECT_EQ(whole_number("1000000"), 1000000);
    EXPECT_EQ(whole_number("2147483647"), 2147483647L);
    // The whole text must be digits, so "16x" does not yield 16; the last entry overflows even 64
    // bits and must be refused, not clamped.
    for (char const* no : {"", "-1", "+1", " 1", "1 ", "1e3", "16x", "0x10", "1.5", "threads:1",
                           "99999999999999999999999"}) {
        EXPECT_EQ(whole_number(no), std::nullopt) << no;
    }
}

}  // namespace
