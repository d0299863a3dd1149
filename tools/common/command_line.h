// What the tools' command lines share: the error a bad one throws (in
// errors.h), and the last step of every run, which makes sure standard
// output really took what was written to it.
#pragma once

#include <string_view>
#include <vector>

#include "tools/common/errors.h"

namespace zoz7::tools {

// argv after the program's name.
std::vector<std::string_view> arguments(int argc, char** argv);

// Flushes standard output (std::cout and stdout) and hands its file back;
// if anything written to it was lost, says so on standard error, after
// "tool: ", and returns false.
bool finish_standard_output(char const* tool);

}  // namespace zoz7::tools
