// Parsing JSON text strictly: a duplicate key is an error rather than a
// silent choice of one value, and a syntax error says where it is.
#pragma once

#include <string>
#include <string_view>

#include "tools/common/numbers.h"

namespace zoz7::tools {

// Arrays and objects nest at most this deep.
constexpr int max_json_depth = 64;

// Throws Description_Error: "line L, column C: invalid JSON: ..." (just
// "column C" for a text of one line), "duplicate key ...", or "invalid JSON:
// ..." for a number beyond a double or nesting deeper than max_json_depth.
json parse_json(std::string_view text);

}  // namespace zoz7::tools
