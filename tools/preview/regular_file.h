// Files the preview reads: only regular ones, so that no name a scene or a
// client gives can make it wait on a FIFO or a device, or read one forever.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

namespace zoz7::preview {

struct File_Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Owned_File = std::unique_ptr<std::FILE, File_Closer>;

// Opens path for reading if it is a regular file, without blocking on
// whatever else it names and without opening a device at all; status gets
// what fstat says of the file open. Throws File_Error, naming the file as
// shown: "cannot open SHOWN: WHY" when it cannot be opened, "cannot read
// SHOWN: Is a directory" for a folder and "cannot read SHOWN: not a regular
// file (a FIFO)" and so on for anything else.
Owned_File open_regular_file(std::string const& path, std::string const& shown,
                             struct stat& status);

}  // namespace zoz7::preview
