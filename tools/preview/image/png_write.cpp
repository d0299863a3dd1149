#include "tools/preview/image/png_write.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tools/preview/files/replacement_file.h"
#include "tools/preview/image/png_encode.h"

namespace zoz7::preview {

void write_png_atomically(std::string const& path, Rgba8_Image const& image,
                          Text_Chunks const& text, std::vector<std::string> const& inputs,
                          int threads, Encoding encoding) {
    Png_Bands bands(image.width, image.height);
    write_png_atomically(path, bands, image, text, inputs, threads, encoding);
}

void write_png_atomically(std::string const& path, Png_Bands& bands, Rgba8_Image const& image,
                          Text_Chunks const& text, std::vector<std::string> const& inputs,
                          int threads, Encoding encoding) {
    Replacement_File file(path, inputs);
    std::vector<std::uint8_t> bytes;
    try {
        bytes = bands.finish(image, text, threads, encoding);
    } catch (File_Error const& e) {
        throw File_Error("cannot write " + file.target() + ": " + e.what());
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
        throw File_Error("cannot write " + file.target() + ": " + std::strerror(errno));
    }
    file.commit();
}

}  // namespace zoz7::preview
