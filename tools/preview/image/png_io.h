// PNG files as the preview reads them, textures above all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "tools/preview/errors.h"
#include "tools/preview/files/file_version.h"
#include "tools/preview/image/image.h"

namespace zoz7::preview {

// A PNG file, open with its header read: what decoding it would cost, and
// which file it is, are known before any pixel is decoded.
class Png_File {
public:
    // Throws File_Error for a file that cannot be opened, is not a PNG, or
    // is larger than max_side on a side.
    Png_File(std::string const& path, int max_side);
    ~Png_File();
    Png_File(Png_File const&) = delete;
    Png_File& operator=(Png_File const&) = delete;

    int width() const;
    int height() const;
    // The bytes decode() gives: four a pixel.
    std::uint64_t decoded_bytes() const;
    // Device and inode: the same for every name of the one file.
    std::pair<std::uint64_t, std::uint64_t> identity() const;
    // The version of the file that is open, which decode() reads.
    File_Version version() const;

    // Any PNG (palette, grey, 16-bit, with or without alpha), converted to
    // 8-bit RGBA; once only. Throws File_Error.
    Rgba8_Image decode();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Png_File(path, max_side).decode().
Rgba8_Image read_png(std::string const& path, int max_side);
// The same from a PNG file's bytes in memory; messages call it name.
Rgba8_Image read_png_bytes(void const* bytes, std::size_t size, std::string const& name,
                           int max_side);

}  // namespace zoz7::preview
