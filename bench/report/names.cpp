/*
 * Cuts a benchmark name at its slashes and sorts each piece by the two tables into keyed settings
 * or positional parts. Positional lookups then read the parts, and numbers pass through one digit
 * parser, so a missing, empty or non-numeric part gives no number.
 */
#include "bench/report/names.h"

#include <array>
#include <limits>

namespace zoz7::bench {
namespace {

// The settings Google Benchmark appends, with a value after a colon, or alone.
constexpr std::array<std::string_view, 5> valued_settings{"min_time", "min_warmup_time",
                                                          "iterations", "repeats", "threads"};
constexpr std::array<std::string_view, 3> bare_settings{"process_time", "real_time", "manual_time"};

template <std::size_t n>
bool listed(std::array<std::string_view, n> const& list, std::string_view word) {
    for (std::string_view w : list) {
        if (w == word) return true;
    }
    return false;
}

}  // namespace

std::string const& Benchmark_Name::part(std::size_t index) const {
    // Static because a reference to it is returned and must outlive the call.
    static std::string const none;
    return index < parts.size() ? parts[index] : none;
}

std::optional<long> Benchmark_Name::number(std::size_t index) const {
    return whole_number(part(index));
}

Benchmark_Name parse_name(std::string_view name) {
    Benchmark_Name parsed;
    for (;;) {
        std::size_t const slash = name.find('/');
        std::string_view const part = name.substr(0, slash);
        std::size_t const colon = part.find(':');
        // An unlisted key keeps its piece whole: "b:c" stays a part, "threads:4" becomes a
        // setting.
        if (colon != std::string_view::npos && listed(valued_settings, part.substr(0, colon))) {
            parsed.settings[std::string(part.substr(0, colon))] = part.substr(colon + 1);
        } else if (listed(bare_settings, part)) {
            parsed.settings[std::string(part)] = "";
        } else {
            parsed.parts.emplace_back(part);
        }
        // Tested after the piece is stored, so "preview//" yields "preview" and two empty parts.
        if (slash == std::string_view::npos) return parsed;
        name.remove_prefix(slash + 1);
    }
}

std::optional<long> whole_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        int const digit = c - '0';
        // Checked before multiplying, since signed overflow is undefined. Were the maximum 127, 12
        // could take a 7 (120 / 10 = 12) but not an 8 (119 / 10 = 11).
        if (value > (std::numeric_limits<long>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace zoz7::bench
