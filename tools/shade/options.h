// zoz7-shade's command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/command_line.h"

namespace zoz7::shade_tool {

enum class Mode { json, explain, lint };

struct Options {
    bool help = false;     // --help: print it and do nothing else
    bool version = false;  // --version: the same
    // --fields: print the field reference, as what follows it asks.
    std::optional<std::vector<std::string>> fields;
    Mode mode = Mode::json;
    std::optional<std::string> path;  // none, or "-": standard input
};

// The arguments after the program's name, any bytes. Throws
// zoz7::tools::Usage_Error: an unknown option, two files, --explain with
// --lint.
Options parse_options(std::vector<std::string_view> const& args);

}  // namespace zoz7::shade_tool
