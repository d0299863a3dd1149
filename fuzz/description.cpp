// Fuzz target: zoz7-shade's reading of one description, and what the tool
// then does with it: lint it, build its sample, shade it with and without
// the trace, and write both reports.
#include "tools/common/description.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "tools/common/json_reader.h"
#include "tools/common/report.h"

namespace {

[[noreturn]] void fail(char const* what) {
    std::fprintf(stderr, "zoz7 fuzz: %s\n", what);
    std::abort();
}

bool in_unit_range(float x) { return x >= 0.0f && x <= 1.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    long const live = stand_in::counters().live_objects;
    try {
        zoz7::tools::Description const description =
            zoz7::tools::parse_description(zoz7::tools::parse_json(text));
        zoz7::tools::lint_report(description);

        auto sample = std::make_unique<zoz7::tools::Sample>(description);
        stand_in::Call_Log log;
        OL_RGBA const result = sample->shade(log);
        if (!in_unit_range(result.r) || !in_unit_range(result.g) || !in_unit_range(result.b) ||
            !in_unit_range(result.a)) {
            fail("a channel of the result is NaN or outside 0 .. 1");
        }
        zoz7::tools::json_report(*sample, result, log);

        zoz7::tools::Trace_Log trace;
        OL_RGBA const traced = sample->shade_traced(trace);
        if (std::memcmp(&traced, &result, sizeof result) != 0) {
            fail("the traced shading differs from the library's");
        }
        zoz7::tools::explain_report(*sample, result, log, trace);
    } catch (zoz7::tools::Description_Error const&) {
        // What the tool reports as an error line: a fine answer to bad input.
    }
    if (stand_in::counters().live_objects != live) {
        fail("counted objects left after the sample");
    }
    return 0;
}
