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

#include "tools/common/excerpt.h"
#include "tools/common/numbers.h"

namespace zoz7_tools {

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

}  // namespace zoz7_tools
