// Which file a picture or an MTL file is written to: the one -o (or
// --export-mtl) names, once its links are followed, and only where the
// tool may write it.
#pragma once

#include <string>
#include <vector>

namespace zoz7::preview {

// The file path names once symbolic links in its last component are followed:
// an existing regular file, or a name nothing has yet. Throws File_Error,
// naming path, for anything else (a directory, device, FIFO, socket, a
// chain of links that does not end), for a file the user may not write, and
// for the same file (device and inode, so any spelling or hard link) as one
// of inputs, the files the run reads.
std::string output_target(std::string const& path, std::vector<std::string> const& inputs);

}  // namespace zoz7::preview
