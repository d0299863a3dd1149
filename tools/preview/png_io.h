// PNG files as the preview reads textures and writes pictures.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zoz7_preview {

// 8-bit RGBA, top row first, four bytes a pixel.
struct Rgba8_Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// A file that could not be read or written; the message names the file.
class File_Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Any PNG (palette, grey, 16-bit, with or without alpha), converted to
// 8-bit RGBA. Images larger than max_side on a side are refused.
Rgba8_Image read_png(std::string const& path, int max_side);

using Text_Chunks = std::vector<std::pair<std::string, std::string>>;

// Writes image to a new file in the directory of the file path names (its
// symbolic links followed) and puts it in that file's place once it is
// complete and synced, so that the file holds either what it held before or
// the whole new image; see Replacement_File. Refuses, with File_Error, a
// path that is not a regular file or a new name, and one of inputs, the
// files the run reads. The PNG is encoded on up to threads threads (see
// encode_png), to the same bytes whatever their number.
void write_png_atomically(std::string const& path, Rgba8_Image const& image,
                          Text_Chunks const& text, std::vector<std::string> const& inputs = {},
                          int threads = 1);

}  // namespace zoz7_preview
