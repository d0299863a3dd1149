// Fuzz target: the PNG reader that zoz7-preview's image textures go
// through, on any bytes. An image it returns must be as large as it says
// and within the bound it was given; a refusal must be a file error with a
// short message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/preview/image/png_io.h"

namespace {

[[noreturn]] void fail(char const* what) {
    std::fprintf(stderr, "zoz7 fuzz: %s\n", what);
    std::abort();
}

// Small, so that a header naming a large image costs little to decode; the
// preview's own bound changes only the size check.
constexpr int max_side = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    try {
        zoz7::preview::Rgba8_Image const image =
            zoz7::preview::read_png_bytes(data, size, "fuzz.png", max_side);
        if (image.width < 1 || image.height < 1 || image.width > max_side ||
            image.height > max_side) {
            fail("an image outside the bound it was read with");
        }
        if (image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4u) {
            fail("pixels that do not match the image's size");
        }
    } catch (zoz7::preview::File_Error const& e) {
        if (std::string(e.what()).size() > 400) fail("a message longer than its limit");
    }
    return 0;
}
