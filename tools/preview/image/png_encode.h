// A picture as the bytes of a PNG file, encoded on several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/preview/errors.h"
#include "tools/preview/image/image.h"
#include "tools/preview/render/parallel.h"

namespace zoz7::preview {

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

// The same file, its bands encoded while the picture is rendered: each band
// as soon as its rows and the row above it are final, on the thread that
// finished the last of them, whose cache still holds them. The encoding
// then no longer waits for the render's last row, which would put it on
// the whole command's critical path. The bytes are encode_png's.
class Png_Bands {
public:
    Png_Bands(int width, int height);
    ~Png_Bands();
    Png_Bands(Png_Bands const&) = delete;
    Png_Bands& operator=(Png_Bands const&) = delete;

    // Row y of image (of the size given) is final. Safe from any thread,
    // once for each row. A band that cannot be encoded here (memory ran
    // out) is left to finish.
    void row_done(Rgba8_Image const& image, int y) noexcept;
    // The file, once every row is final: the bands not yet encoded are
    // encoded now, on up to threads threads of the process's pool at
    // priority. Throws as encode_png does.
    std::vector<std::uint8_t> finish(Rgba8_Image const& image, Text_Chunks const& text, int threads,
                                     Encoding encoding, Priority priority = Priority::full);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zoz7::preview
