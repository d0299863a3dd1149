// Pictures as the preview holds them in memory, and what their PNG files
// say of them besides the pixels.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zoz7::preview {

// 8-bit RGBA, top row first, four bytes a pixel.
struct Rgba8_Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// A PNG's tEXt chunks, keyword and text, in file order.
using Text_Chunks = std::vector<std::pair<std::string, std::string>>;

// What a picture's colour bytes hold, which its PNG states: linear light
// (a gAMA chunk of 1.0), or light through the sRGB transfer function (an
// sRGB chunk). Alpha is linear in both, as PNG has it.
enum class Encoding { linear, srgb };

}  // namespace zoz7::preview
