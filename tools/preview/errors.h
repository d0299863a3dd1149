// The errors that decide zoz7-preview's exit status, as main answers them
// (see "Exit status" in --help):
//   Usage_Error        a bad option, sweep or pick: status 2
//   Description_Error  a scene or MTL file that cannot be used: status 2
//   File_Error         a file that cannot be read (a scene, a texture, a
//                      token file) or an -o that is refused before the
//                      render: status 2; the picture that cannot be
//                      written once rendered: status 1
// --watch and --serve answer them as their requests' faults and go on.
#pragma once

#include <stdexcept>

#include "tools/common/errors.h"

namespace zoz7::preview {

using zoz7::tools::Description_Error;
using zoz7::tools::Usage_Error;

// A file that could not be read or written; the message names the file.
class File_Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace zoz7::preview
