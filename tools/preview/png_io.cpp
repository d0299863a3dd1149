#include "tools/preview/png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/preview/output_file.h"
#include "tools/preview/png_encode.h"

namespace zoz7_preview {
namespace {

std::string system_error(std::string const& what) { return what + ": " + std::strerror(errno); }

// ---- Reading ----------------------------------------------------------------

struct File_Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, File_Closer>;

}  // namespace

Rgba8_Image read_png(std::string const& path, int max_side) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw File_Error(system_error("cannot open " + path));
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_stdio(&png, file.get()) == 0) {
        std::string const why = png.message;
        png_image_free(&png);
        throw File_Error(path + ": not a readable PNG (" + why + ")");
    }
    if (png.width < 1 || png.height < 1 || png.width > static_cast<png_uint_32>(max_side) ||
        png.height > static_cast<png_uint_32>(max_side)) {
        std::string const size = std::to_string(png.width) + "x" + std::to_string(png.height);
        png_image_free(&png);
        throw File_Error(path + ": the image is " + size + "; at most " + std::to_string(max_side) +
                         " pixels a side can be read");
    }
    png.format = PNG_FORMAT_RGBA;
    Rgba8_Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        std::string const why = png.message;
        png_image_free(&png);
        throw File_Error(path + ": not a readable PNG (" + why + ")");
    }
    return image;
}

void write_png_atomically(std::string const& path, Rgba8_Image const& image,
                          Text_Chunks const& text, std::vector<std::string> const& inputs,
                          int threads) {
    Replacement_File file(path, inputs);
    std::vector<std::uint8_t> bytes;
    try {
        bytes = encode_png(image, text, threads);
    } catch (File_Error const& e) {
        throw File_Error("cannot write " + file.target() + ": " + e.what());
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
        throw File_Error(system_error("cannot write " + file.target()));
    }
    file.commit();
}

}  // namespace zoz7_preview
