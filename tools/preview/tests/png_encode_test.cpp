// The PNG encoder: files that libpng reads back without a complaint, to the
// same pixels and text, made of one zlib stream that ends where the image
// data ends, and the same bytes on any number of threads.
#include "tools/preview/image/png_encode.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/preview/image/png_io.h"

namespace {

using namespace zoz7::preview;

using Bytes = std::vector<std::uint8_t>;

// What libpng makes of a file in memory.
struct Decoded {
    int width = 0;
    int height = 0;
    Bytes pixels;
    Text_Chunks text;
    std::string complaints;  // every error and warning, one a line
    bool gamma_valid = false;
    png_fixed_point gamma = 0;
    bool srgb_valid = false;
    int srgb_intent = -1;
    bool chrm_valid = false;
};

struct Read_State {
    std::jmp_buf jump;
    Bytes const* file;
    std::size_t at;
    char complaints[1024];
};

void note(Read_State& state, char const* what, png_const_charp message) {
    std::size_t const used = std::strlen(state.complaints);
    std::snprintf(state.complaints + used, sizeof state.complaints - used, "%s: %s\n", what,
                  message);
}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<Read_State*>(png_get_error_ptr(png));
    note(*state, "error", message);
    std::longjmp(state->jump, 1);
}

void on_warning(png_structp png, png_const_charp message) {
    note(*static_cast<Read_State*>(png_get_error_ptr(png)), "warning", message);
}

void on_read(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<Read_State*>(png_get_error_ptr(png));
    if (state->file->size() - state->at < length) png_error(png, "read past the end of the file");
    std::memcpy(data, state->file->data() + state->at, length);
    state->at += length;
}

Decoded decode(Bytes const& file) {
    Decoded d;
    Read_State state{};
    state.file = &file;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    png_infop info = png_create_info_struct(png);
    png_infop end = png_create_info_struct(png);
    if (setjmp(state.jump) == 0) {
        png_set_read_fn(png, nullptr, on_read);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        d.width = static_cast<int>(png_get_image_width(png, info));
        d.height = static_cast<int>(png_get_image_height(png, info));
        if (png_get_bit_depth(png, info) != 8 ||
            png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB_ALPHA) {
            note(state, "error", "not 8-bit RGBA");
        }
        png_bytepp rows = png_get_rows(png, info);
        for (int y = 0; y < d.height; ++y) {
            d.pixels.insert(d.pixels.end(), rows[y], rows[y] + std::size_t(d.width) * 4);
        }
        png_textp text = nullptr;
        int const count = png_get_text(png, info, &text, nullptr);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(text[i].compression, PNG_TEXT_COMPRESSION_NONE);
            d.text.emplace_back(text[i].key, std::string(text[i].text, text[i].text_length));
        }
        if (state.at != file.size()) note(state, "error", "bytes after IEND");
        d.gamma_valid = png_get_gAMA_fixed(png, info, &d.gamma) != 0;
        d.srgb_valid = png_get_sRGB(png, info, &d.srgb_intent) != 0;
        d.chrm_valid = png_get_valid(png, info, PNG_INFO_cHRM) != 0;
    }
    png_destroy_read_struct(&png, &info, &end);
    d.complaints = state.complaints;
    return d;
}

// The chunks' types in order, and the IDATs' data joined.
struct Chunks {
    std::vector<std::string> types;
    Bytes image_data;
};

Chunks chunks_of(Bytes const& file) {
    Chunks c;
    std::size_t at = 8;
    auto u32 = [&](std::size_t i) {
        return std::uint32_t{file[i]} << 24 | std::uint32_t{file[i + 1]} << 16 |
               std::uint32_t{file[i + 2]} << 8 | file[i + 3];
    };
    while (at + 12 <= file.size()) {
        std::size_t const length = u32(at);
        std::string const type(file.begin() + long(at + 4), file.begin() + long(at + 8));
        if (c.types.empty() || c.types.back() != type) c.types.push_back(type);
        if (type == "IDAT") {
            c.image_data.insert(c.image_data.end(), file.begin() + long(at + 8),
                                file.begin() + long(at + 8 + length));
        }
        at += 12 + length;
    }
    return c;
}

// The image data inflated by zlib, which must find one stream, with its
// check value right, that ends exactly where the data does.
Bytes inflate_all(Bytes const& data, std::size_t expected) {
    Bytes out(expected + 1);
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << (z.msg != nullptr ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the zlib stream";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// Smooth ramps, flat stretches, hard edges and noise, so that every filter
// gets rows it suits and bands begin in all of them.
Rgba8_Image test_image(int width, int height) {
    Rgba8_Image image{width, height, Bytes(std::size_t(width) * std::size_t(height) * 4)};
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p =
                image.pixels.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            noise = noise * 1664525u + 1013904223u;
            switch ((y / 7 + x / 50) % 4) {
                case 0:  // ramps
                    p[0] = std::uint8_t(x + y);
                    p[1] = std::uint8_t(2 * x);
                    p[2] = std::uint8_t(3 * y);
                    p[3] = 255;
                    break;
                case 1:  // flat
                    p[0] = 40, p[1] = 80, p[2] = 120, p[3] = 255;
                    break;
                case 2:  // stripes
                    p[0] = p[1] = p[2] = (x / 3) % 2 != 0 ? 250 : 5;
                    p[3] = std::uint8_t(y);
                    break;
                default:  // noise
                    std::memcpy(p, &noise, 4);
                    break;
            }
        }
    }
    return image;
}

Text_Chunks const text{{"Software", "zoz7-preview"},
                       {"Source", "a test picture"},
                       {"Sweep", "specular_exponent=2,8,32"}};

struct Shape {
    int width, height;
};

void PrintTo(Shape const& s, std::ostream* os) { *os << s.width << " x " << s.height; }

class Png_Encoding : public ::testing::TestWithParam<Shape> {};

TEST_P(Png_Encoding, LibpngReadsBackThePixelsAndTextTheSameOnAnyThreads) {
    Shape const shape = GetParam();
    Rgba8_Image const image = test_image(shape.width, shape.height);
    Bytes const one = encode_png(image, text, 1);

    Decoded const d = decode(one);
    EXPECT_EQ(d.complaints, "");
    EXPECT_EQ(d.width, shape.width);
    EXPECT_EQ(d.height, shape.height);
    EXPECT_TRUE(d.pixels == image.pixels);
    EXPECT_EQ(d.text, text);

    // The encoding and the text right after the header, then the image
    // data, then the end;
    // and the data is one zlib stream of filtered rows.
    Chunks const c = chunks_of(one);
    EXPECT_EQ(c.types, (std::vector<std::string>{"IHDR", "gAMA", "tEXt", "IDAT", "IEND"}));
    std::size_t const filtered = std::size_t(shape.height) * (std::size_t(shape.width) * 4 + 1);
    EXPECT_EQ(inflate_all(c.image_data, filtered).size(), filtered);

    for (int threads : {2, 7, 15}) {
        EXPECT_TRUE(encode_png(image, text, threads) == one) << threads << " threads";
    }

    // Bands encoded as a render finishes rows: on several threads, in any
    // order; and with only some rows reported, the rest left to finish.
    std::vector<int> order(static_cast<std::size_t>(shape.height));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    Png_Bands all(shape.width, shape.height);
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < 4; ++t) {
        pool.emplace_back([&, t] {
            for (std::size_t k = t; k < order.size(); k += 4) all.row_done(image, order[k]);
        });
    }
    for (std::thread& t : pool) t.join();
    EXPECT_TRUE(all.finish(image, text, 3, Encoding::linear) == one);
    Png_Bands some(shape.width, shape.height);
    for (std::size_t k = 0; k < order.size() / 2; ++k) some.row_done(image, order[k]);
    EXPECT_TRUE(some.finish(image, text, 3, Encoding::linear) == one);
}

// One band and a piece, many bands with a short last one, bands of two rows
// at the widest picture, a single column, and a single pixel.
INSTANTIATE_TEST_SUITE_P(Shapes, Png_Encoding,
                         ::testing::Values(Shape{1, 1}, Shape{3, 2}, Shape{300, 260},
                                           Shape{8192, 5}, Shape{1, 20000}, Shape{17, 4000}),
                         [](auto const& shape_info) {
                             return std::to_string(shape_info.param.width) + "x" +
                                    std::to_string(shape_info.param.height);
                         });

// Each encoding is stated by its chunks, which libpng reads back, before
// the text; the pixels are the bytes given, which read_png_bytes gives
// back too; and the file is the same on any number of threads.
TEST(Png_Encoding_Chunks, EachEncodingIsStatedAndThePixelsKept) {
    Rgba8_Image const image = test_image(300, 700);
    for (Encoding const encoding : {Encoding::linear, Encoding::srgb}) {
        bool const srgb = encoding == Encoding::srgb;
        SCOPED_TRACE(srgb ? "srgb" : "linear");
        Bytes const one = encode_png(image, text, 1, encoding);
        Decoded const d = decode(one);
        EXPECT_EQ(d.complaints, "");
        EXPECT_TRUE(d.pixels == image.pixels);
        EXPECT_TRUE(d.gamma_valid);
        // Linear: 1.0. sRGB: the 1/2.2 that stands for it.
        EXPECT_EQ(d.gamma, srgb ? 45455 : 100000);
        EXPECT_EQ(d.srgb_valid, srgb);
        if (srgb) {
            EXPECT_EQ(d.srgb_intent, PNG_sRGB_INTENT_PERCEPTUAL);
        }
        EXPECT_EQ(d.chrm_valid, srgb);
        EXPECT_EQ(chunks_of(one).types,
                  srgb ? (std::vector<std::string>{"IHDR", "gAMA", "sRGB", "cHRM", "tEXt", "IDAT",
                                                   "IEND"})
                       : (std::vector<std::string>{"IHDR", "gAMA", "tEXt", "IDAT", "IEND"}));
        EXPECT_TRUE(read_png_bytes(one.data(), one.size(), "picture", 8192).pixels == image.pixels);
        for (int threads : {2, 7}) {
            EXPECT_TRUE(encode_png(image, text, threads, encoding) == one) << threads << " threads";
        }
    }
}

// A flat picture shrinks to almost nothing: the bands are really deflated,
// at libpng's level, not merely stored.
TEST(Png_Encoding_Size, AFlatPictureCompresses) {
    Rgba8_Image const flat{1024, 1024, Bytes(1024 * 1024 * 4, 77)};
    EXPECT_LT(encode_png(flat, {}, 4).size(), 16000u);
}

}  // namespace
