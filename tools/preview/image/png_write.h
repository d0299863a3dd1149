// A picture written as a PNG file, in place of the file -o names, whole or
// not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/preview/errors.h"
#include "tools/preview/image/image.h"

namespace zoz7::preview {

// Writes image to a new file in the directory of the file path names (its
// symbolic links followed) and puts it in that file's place once it is
// complete and synced, so that the file holds either what it held before or
// the whole new image; see Replacement_File. Refuses, with File_Error, a
// path that is not a regular file or a new name, and one of inputs, the
// files the run reads. The PNG is encoded on up to threads threads (see
// encode_png), to the same bytes whatever their number, and states
// encoding.
void write_png_atomically(std::string const& path, Rgba8_Image const& image,
                          Text_Chunks const& text, std::vector<std::string> const& inputs = {},
                          int threads = 1, Encoding encoding = Encoding::linear);

// The same for a file already encoded (render_picture's).
void write_png_atomically(std::string const& path, std::vector<std::uint8_t> const& png,
                          std::vector<std::string> const& inputs);

}  // namespace zoz7::preview
