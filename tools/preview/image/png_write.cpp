/*
 * Both writers construct the Replacement_File before anything else, so a path refused there costs
 * no encoding. The finished bytes then go through one shared write, whose last step is the commit.
 */
#include "tools/preview/image/png_write.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tools/preview/files/replacement_file.h"
#include "tools/preview/image/png_encode.h"

namespace zoz7::preview {

namespace {

void write_all(Replacement_File& file, std::vector<std::uint8_t> const& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
        throw File_Error("cannot write " + file.target() + ": " + std::strerror(errno));
    }
    // Reached only once fwrite has taken every byte: a short count throws above, so a partly
    // written file is not committed.
    file.commit();
}

}  // namespace

void write_png_atomically(std::string const& path, Rgba8_Image const& image,
                          Text_Chunks const& text, std::vector<std::string> const& inputs,
                          int threads, Encoding encoding) {
    Replacement_File file(path, inputs);
    std::vector<std::uint8_t> bytes;
    // encode_png is given no file name, so its File_Error is thrown again with the target in
    // front; std::bad_alloc passes through unchanged.
    try {
        bytes = encode_png(image, text, threads, encoding);
    } catch (File_Error const& e) {
        throw File_Error("cannot write " + file.target() + ": " + e.what());
    }
    write_all(file, bytes);
}

void write_png_atomically(std::string const& path, std::vector<std::uint8_t> const& png,
                          std::vector<std::string> const& inputs) {
    Replacement_File file(path, inputs);
    write_all(file, png);
}

}  // namespace zoz7::preview
