// image/: pictures written as PNG files read back with libpng, and PNGs of
// other forms read as RGBA.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/preview/image/png_io.h"
#include "tools/preview/image/png_write.h"
#include "tools/preview/scene/scene.h"
#include "tools/preview/tests/preview_fixtures.h"

namespace {

using namespace zoz7::preview;
using namespace zoz7::preview::tests;

TEST_F(Png_Files, PicturesReadBackWithLibpng) {
    Rgba8_Image image;
    image.width = 3;
    image.height = 2;
    image.pixels = {255, 0, 0, 255, 0,  255, 0,  255, 0,   0,   255, 255,
                    1,   2, 3, 4,   10, 20,  30, 40,  250, 251, 252, 253};
    std::string const path = (dir / "out.png").string();
    write_png_atomically(path, image, {{"Sweep", "specular_exponent=2,8"}});
    EXPECT_EQ(listing(), std::vector<std::string>{"out.png"});

    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    EXPECT_EQ(png_get_image_width(png, info), 3u);
    EXPECT_EQ(png_get_image_height(png, info), 2u);
    EXPECT_EQ(png_get_bit_depth(png, info), 8);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB_ALPHA);
    png_bytepp rows = png_get_rows(png, info);
    EXPECT_EQ(int{rows[1][4]}, 10);  // second row, second pixel
    EXPECT_EQ(int{rows[1][11]}, 253);
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(text[0].key, "Sweep");
    EXPECT_STREQ(text[0].text, "specular_exponent=2,8");
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);

    // read_png gives back the same bytes.
    Rgba8_Image const again = read_png(path, max_side);
    EXPECT_EQ(again.width, 3);
    EXPECT_TRUE(again.pixels == image.pixels);
}

TEST_F(Png_Files, OtherPngFormsReadAsRgba) {
    Rgba8_Image const rgb = read_png(scenes + "/rgb.png", max_side);
    EXPECT_EQ(rgb.pixels, (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
    EXPECT_THROW(read_png(scenes + "/rgb.png", 1), File_Error);  // wider than allowed
    EXPECT_THROW(read_png(scenes + "/not_a_png.png", max_side), File_Error);
}

}  // namespace
