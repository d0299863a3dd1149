// PNG files as the preview reads textures and writes pictures.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zoz7::preview {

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

// What tells one version of a file from another: which file it is (device
// and inode), its size, and when its bytes (mtime) and its status (ctime,
// which no program can set back) last changed, to the nanosecond.
struct File_Version {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;

    auto tied() const {
        return std::tie(device, inode, size, modified_s, modified_ns, changed_s, changed_ns);
    }
    bool operator==(File_Version const& o) const { return tied() == o.tied(); }
    bool operator<(File_Version const& o) const { return tied() < o.tied(); }

    static File_Version of(struct stat const& st);
};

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

using Text_Chunks = std::vector<std::pair<std::string, std::string>>;

// What a picture's colour bytes hold, which its PNG states: linear light
// (a gAMA chunk of 1.0), or light through the sRGB transfer function (an
// sRGB chunk). Alpha is linear in both, as PNG has it.
enum class Encoding { linear, srgb };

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
