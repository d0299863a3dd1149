// Parsing JSON text strictly: a duplicate key is an error rather than a
// silent choice of one value, and a syntax error says where it is.
#pragma once

#include <string>
#include <string_view>

#include "tools/common/numbers.h"

namespace zoz7_tools {

// Throws Description_Error: "line L, column C: invalid JSON: ..." (just
// "column C" for a text of one line), or "duplicate key ...".
json parse_json(std::string_view text);

}  // namespace zoz7_tools
