// What zoz7-shade prints for one sample, in each of its three modes.
#pragma once

#include <string>
#include <vector>

#include "host/stand_in/stand_in.h"
#include "tools/common/description.h"
#include "tools/common/trace_log.h"

namespace zoz7::tools {

// One line of JSON: the result's bits and floats, the host calls that the
// shade call made, and the camera's precision afterwards.
std::string json_report(Sample& sample, OL_RGBA result, stand_in::Call_Log const& log);

// A readable account of the same call, step by step.
std::string explain_report(Sample& sample, OL_RGBA result, stand_in::Call_Log const& log,
                           Trace_Log const& trace);

// What in a description is likely a mistake, one finding a line.
std::vector<std::string> lint_report(Description const& description);

}  // namespace zoz7::tools
