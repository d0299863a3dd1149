// A picture as the bytes of a PNG file, encoded on several threads.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/preview/png_io.h"

namespace zoz7_preview {

// The PNG file of image: 8 bits a channel, RGBA, not interlaced; after
// IHDR the chunks that state encoding (linear: gAMA of 1.0; srgb: sRGB,
// perceptual, with the gAMA and cHRM that stand for it in readers that do
// not know sRGB), the text as tEXt chunks, then the image data, then IEND.
//
// libpng compresses a picture on one thread, which at a megapixel takes as
// long as a fifteenth of the render, so the rows are cut into bands of a
// fixed number of rows, and each band is filtered and deflated on its own
// (zlib's deflate, as libpng sets it, ended by a sync flush on a byte
// boundary), on up to threads threads. One band after another, the bands
// make the one zlib stream of the image; each band is one IDAT chunk. The
// bands depend on the image's width alone, so the bytes are the same
// whatever threads is.
//
// Throws File_Error with libpng's message for what libpng refuses (a bad
// text keyword, say), and std::bad_alloc when memory runs out.
std::vector<std::uint8_t> encode_png(Rgba8_Image const& image, Text_Chunks const& text, int threads,
                                     Encoding encoding = Encoding::linear);

}  // namespace zoz7_preview
