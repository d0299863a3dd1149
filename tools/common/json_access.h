// Small steps that the tools' readers of JSON descriptions share. A fault is
// a Description_Error "where: what", where is a dotted path with [index]
// for array elements ("lights[2].color"), so that it names the place alike
// whichever tool finds it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/excerpt.h"
#include "tools/common/numbers.h"

namespace zoz7::tools {

[[noreturn]] inline void fail(std::string const& where, std::string const& what) {
    throw Description_Error(where.empty() ? what : where + ": " + what);
}

// A key of the input is shown as excerpt() shows it.
inline std::string at(std::string const& where, std::string_view key) {
    return where.empty() ? excerpt(key) : where + "." + excerpt(key);
}

inline std::string at(std::string const& where, std::size_t index) {
    return where + "[" + std::to_string(index) + "]";
}

inline void require_object(json const& value, std::string const& where) {
    if (!value.is_object()) fail(where, "expected an object");
}

inline json const& require_array(json const& value, std::size_t size, std::string const& where) {
    if (!value.is_array() || value.size() != size) {
        fail(where, "expected an array of " + std::to_string(size) + " numbers");
    }
    return value;
}

// The first key of object, in the object's order, that is not one of allowed.
inline std::optional<std::string> unknown_key(json const& object,
                                              std::initializer_list<std::string_view> allowed) {
    for (auto const& item : object.items()) {
        if (std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end()) {
            return item.key();
        }
    }
    return std::nullopt;
}

// The candidate nearest to name by edit distance (insertions, deletions and
// substitutions), when one is within 2 and nearer than any other: what a
// misspelt key most likely meant.
template <class Names>
std::optional<std::string_view> closest_name(std::string_view name, Names const& candidates) {
    constexpr std::size_t most = 2;
    std::optional<std::string_view> best;
    std::size_t best_distance = most + 1;
    bool tied = false;
    std::vector<std::size_t> row;
    for (std::string_view const candidate : candidates) {
        std::size_t const longer = std::max(name.size(), candidate.size());
        if (longer - std::min(name.size(), candidate.size()) > most) continue;
        row.resize(candidate.size() + 1);
        for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
        for (std::size_t i = 1; i <= name.size(); ++i) {
            std::size_t diagonal = row[0];
            row[0] = i;
            for (std::size_t j = 1; j <= candidate.size(); ++j) {
                std::size_t const above = row[j];
                row[j] = std::min({above + 1, row[j - 1] + 1,
                                   diagonal + (name[i - 1] == candidate[j - 1] ? 0 : 1)});
                diagonal = above;
            }
        }
        std::size_t const distance = row.back();
        if (distance < best_distance) {
            best = candidate;
            best_distance = distance;
            tied = false;
        } else if (distance == best_distance) {
            tied = true;
        }
    }
    if (tied || best_distance == 0) return std::nullopt;
    return best;
}

// " (did you mean \"x\"?)" for the nearest of candidates, or nothing.
template <class Names>
std::string did_you_mean(std::string_view name, Names const& candidates) {
    auto const nearest = closest_name(name, candidates);
    return nearest ? " (did you mean " + quote(*nearest) + "?)" : std::string();
}

}  // namespace zoz7::tools
