// The errors the tools' command lines and descriptions throw, which each
// tool's main turns into its exit status: both stand for status 2, a fault
// in what the user gave, so that a script can tell it from a failure to
// write (status 1). A tool's own errors join these in its errors.h.
#pragma once

#include <stdexcept>

namespace zoz7::tools {

// A command line the tool refuses; the message names the option and the
// fault, and the tool exits with status 2.
class Usage_Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A description that cannot be used as written; the message names the
// place and the fault.
class Description_Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace zoz7::tools
