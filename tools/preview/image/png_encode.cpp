#include "tools/preview/image/png_encode.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace zoz7::preview {
namespace {

constexpr std::size_t channels = 4;
constexpr std::size_t band_target_bytes = 64 * 1024;

// zlib's settings as libpng makes them for filtered 8-bit rows.
constexpr int level = Z_DEFAULT_COMPRESSION;
constexpr int window_bits = 15;
constexpr int memory_level = 8;
constexpr int strategy = Z_FILTERED;

// ---- Filtering ------------------------------------------------------------

int paeth(int a, int b, int c) {
    int const p = a + b - c;
    int const pa = std::abs(p - a);
    int const pb = std::abs(p - b);
    int const pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Row filtered by one of the five filters of PNG into out. prior is the
// row above, or all zeros for the first row.
void apply_filter(int type, std::uint8_t const* row, std::uint8_t const* prior, std::size_t n,
                  std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        int const x = row[i];
        int const a = i >= channels ? row[i - channels] : 0;
        int const b = prior[i];
        int const c = i >= channels ? prior[i - channels] : 0;
        int predicted = 0;
        switch (type) {
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = paeth(a, b, c);
                break;
            default:
                break;
        }
        out[i] = static_cast<std::uint8_t>(x - predicted);
    }
}

// The bytes as signed, summed in magnitude: what libpng's choice of filter
// minimises, a cheap stand-in for how well a row compresses.
std::size_t magnitude(std::uint8_t const* bytes, std::size_t n) {
    std::size_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += bytes[i] < 128 ? bytes[i] : 256u - bytes[i];
    return sum;
}

// Writes the filter byte and the row filtered by whichever filter gives the
// least magnitude, the first of them on a tie; trial holds n bytes.
void filter_row(std::uint8_t const* row, std::uint8_t const* prior, std::size_t n,
                std::uint8_t* out, std::uint8_t* trial) {
    std::size_t best = 0;
    for (int type = 0; type < 5; ++type) {
        apply_filter(type, row, prior, n, trial);
        std::size_t const sum = magnitude(trial, n);
        if (type == 0 || sum < best) {
            best = sum;
            out[0] = static_cast<std::uint8_t>(type);
            std::copy(trial, trial + n, out + 1);
        }
    }
}

// ---- Bands ----------------------------------------------------------------

struct Band {
    std::vector<std::uint8_t> deflated;  // a raw deflate stream, byte aligned
    uLong adler = 1;                     // of the filtered rows
    std::size_t filtered_size = 0;
};

struct Deflater {
    z_stream z{};
    Deflater() {
        // Raw deflate: the zlib header and check value are written once for
        // the whole stream.
        if (deflateInit2(&z, level, Z_DEFLATED, -window_bits, memory_level, strategy) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~Deflater() { deflateEnd(&z); }
    Deflater(Deflater const&) = delete;
    Deflater& operator=(Deflater const&) = delete;
};

// Rows first..last-1, filtered and deflated; the last band of the image
// ends the stream, every other one ends with a sync flush, so that the next
// band's stream continues it.
Band encode_band(Rgba8_Image const& image, int first, int last) {
    std::size_t const row_bytes = static_cast<std::size_t>(image.width) * channels;
    std::vector<std::uint8_t> filtered(static_cast<std::size_t>(last - first) * (row_bytes + 1));
    std::vector<std::uint8_t> trial(row_bytes);
    std::vector<std::uint8_t> const zeros(first == 0 ? row_bytes : 0);
    std::uint8_t const* pixels = image.pixels.data();
    for (int y = first; y < last; ++y) {
        std::uint8_t const* row = pixels + static_cast<std::size_t>(y) * row_bytes;
        std::uint8_t const* prior = y == 0 ? zeros.data() : row - row_bytes;
        filter_row(row, prior, row_bytes,
                   filtered.data() + static_cast<std::size_t>(y - first) * (row_bytes + 1),
                   trial.data());
    }

    Band band;
    band.filtered_size = filtered.size();
    band.adler = adler32(1L, filtered.data(), static_cast<uInt>(filtered.size()));
    Deflater d;
    bool const end = last == image.height;
    int const flush = end ? Z_FINISH : Z_SYNC_FLUSH;
    band.deflated.resize(deflateBound(&d.z, filtered.size()) + 16);
    d.z.next_in = filtered.data();
    d.z.avail_in = static_cast<uInt>(filtered.size());
    for (;;) {
        d.z.next_out = band.deflated.data() + d.z.total_out;
        d.z.avail_out = static_cast<uInt>(band.deflated.size() - d.z.total_out);
        int const status = deflate(&d.z, flush);
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && status != Z_BUF_ERROR) throw std::bad_alloc();
        // A sync flush is complete once deflate leaves room unused.
        if (!end && d.z.avail_in == 0 && d.z.avail_out != 0) break;
        band.deflated.resize(band.deflated.size() * 2);
    }
    band.deflated.resize(d.z.total_out);
    return band;
}

// ---- The file around the bands ----------------------------------------------

struct Container_State {
    std::jmp_buf jump;
    char message[256];
    std::vector<std::uint8_t>* out;
    bool out_of_memory;
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<Container_State*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(state->jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<Container_State*>(png_get_error_ptr(png));
    // The vector's capacity is reserved beforehand; growing it here is the
    // fallback, and its failure must not unwind through libpng.
    try {
        state->out->insert(state->out->end(), data, data + length);
    } catch (std::bad_alloc const&) {
        state->out_of_memory = true;
    }
    if (state->out_of_memory) png_error(png, "out of memory");
}

void on_flush(png_structp) {}

// Everything between setjmp and longjmp is plain data, so that the jump
// skips no destructor. idat holds the chunks' data, one after another, and
// sizes their lengths. Returns false with state.message set on failure.
bool write_container(Rgba8_Image const& image, Encoding encoding, png_text* text, int text_count,
                     std::uint8_t const* idat, std::size_t const* sizes, std::size_t chunks,
                     Container_State& state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (png == nullptr) {
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    if (setjmp(state.jump) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, nullptr, on_write, on_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (encoding == Encoding::srgb) {
        // The sRGB chunk with the gAMA and cHRM that PNG asks to go with it,
        // so that a reader that knows only those still decodes the bytes as
        // sRGB, near enough; 60 bytes on the file.
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    } else {
        png_set_gAMA_fixed(png, info, PNG_FP_1);  // the bytes are the light itself
    }
    if (text_count > 0) png_set_text(png, info, text, text_count);
    png_write_info(png, info);
    // The image data is compressed already: libpng frames it, chunk by
    // chunk, with their CRCs.
    static png_byte const idat_name[5] = {'I', 'D', 'A', 'T', '\0'};
    static png_byte const iend_name[5] = {'I', 'E', 'N', 'D', '\0'};
    std::size_t at = 0;
    for (std::size_t i = 0; i < chunks; ++i) {
        png_write_chunk(png, idat_name, idat + at, sizes[i]);
        at += sizes[i];
    }
    png_write_chunk(png, iend_name, nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Rows a band holds: about 64 KiB of filtered rows, at least one row. Big
// enough that starting each band's deflate afresh costs little in size
// (under 1 % at a megapixel), small enough that a megapixel makes several
// bands for every core.
int band_rows(int width) {
    std::size_t const row = static_cast<std::size_t>(width) * channels + 1;
    return static_cast<int>(std::max<std::size_t>(1, band_target_bytes / row));
}

}  // namespace

struct Png_Bands::State {
    int height;
    int rows;  // a band's
    std::vector<Band> bands;
    std::vector<char> encoded;  // each band's; set by the thread that encoded it
    // Rows each band still waits for: its own and the one above it.
    std::unique_ptr<std::atomic<int>[]> waiting;

    State(int width, int image_height)
        : height(image_height),
          rows(band_rows(width)),
          bands(static_cast<std::size_t>((image_height + rows - 1) / rows)),
          encoded(bands.size(), 0),
          waiting(new std::atomic<int>[bands.size()]) {
        for (std::size_t i = 0; i < bands.size(); ++i) {
            int const first = static_cast<int>(i) * rows;
            int const last = std::min(first + rows, height);
            waiting[i] = last - first + (first > 0 ? 1 : 0);
        }
    }

    void encode(Rgba8_Image const& image, std::size_t i) {
        int const first = static_cast<int>(i) * rows;
        bands[i] = encode_band(image, first, std::min(first + rows, height));
        encoded[i] = 1;
    }

    void arrived(Rgba8_Image const& image, std::size_t i) noexcept {
        if (waiting[i].fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        try {
            encode(image, i);
        } catch (...) {
            // finish encodes it again, and reports what fails there.
        }
    }
};

Png_Bands::Png_Bands(int width, int height) : state_(std::make_unique<State>(width, height)) {}
Png_Bands::~Png_Bands() = default;

void Png_Bands::row_done(Rgba8_Image const& image, int y) noexcept {
    State& s = *state_;
    std::size_t const band = static_cast<std::size_t>(y / s.rows);
    s.arrived(image, band);
    // The last row of a band is the row above the next one's first.
    if ((y + 1) % s.rows == 0 && band + 1 < s.bands.size()) s.arrived(image, band + 1);
}

std::vector<std::uint8_t> encode_png(Rgba8_Image const& image, Text_Chunks const& text, int threads,
                                     Encoding encoding) {
    return Png_Bands(image.width, image.height).finish(image, text, threads, encoding);
}

std::vector<std::uint8_t> Png_Bands::finish(Rgba8_Image const& image, Text_Chunks const& text,
                                            int threads, Encoding encoding, Priority priority) {
    State& s = *state_;
    std::vector<std::size_t> left;
    for (std::size_t i = 0; i < s.bands.size(); ++i) {
        if (s.encoded[i] == 0) left.push_back(i);
    }
    parallel_for(left.size(), threads, priority, [&](std::size_t k) { s.encode(image, left[k]); });
    std::vector<Band>& bands = s.bands;
    std::size_t const count = bands.size();

    // The zlib stream: its header (RFC 1950: deflate with a 32 KiB window,
    // the level flag zlib gives the default level, the check bits), the
    // bands, and the Adler-32 of all the filtered rows, the bands' own
    // combined in order.
    std::vector<std::uint8_t> idat;
    std::vector<std::size_t> sizes;
    std::size_t total = 2 + 4;
    for (Band const& b : bands) total += b.deflated.size();
    idat.reserve(total);
    unsigned const cmf = 0x78;
    unsigned flg = 2u << 6;
    flg += (31 - (cmf * 256 + flg) % 31) % 31;
    idat.push_back(static_cast<std::uint8_t>(cmf));
    idat.push_back(static_cast<std::uint8_t>(flg));
    uLong adler = 1;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t>& d = bands[i].deflated;
        idat.insert(idat.end(), d.begin(), d.end());
        sizes.push_back(d.size() + (i == 0 ? 2 : 0));
        adler =
            adler32_combine(adler, bands[i].adler, static_cast<z_off_t>(bands[i].filtered_size));
        std::vector<std::uint8_t>().swap(d);
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        idat.push_back(static_cast<std::uint8_t>(adler >> shift));
    }
    sizes.back() += 4;

    // libpng wants writable strings; these copies outlive the write.
    std::vector<std::string> strings;
    strings.reserve(text.size() * 2);
    std::vector<png_text> chunks;
    std::size_t text_bytes = 0;
    for (auto const& [key, value] : text) {
        strings.push_back(key);
        std::string& k = strings.back();
        strings.push_back(value);
        std::string& v = strings.back();
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = k.data();
        chunk.text = v.data();
        chunk.text_length = v.size();
        chunks.push_back(chunk);
        text_bytes += 12 + k.size() + 1 + v.size();
    }

    std::vector<std::uint8_t> file;
    // Signature, IHDR, the encoding's chunks, the text, 12 bytes around each IDAT's data, IEND.
    file.reserve(8 + 25 + 16 + 13 + 44 + text_bytes + idat.size() + 12 * sizes.size() + 12);
    Container_State state{};
    state.out = &file;
    if (!write_container(image, encoding, chunks.data(), static_cast<int>(chunks.size()),
                         idat.data(), sizes.data(), sizes.size(), state)) {
        if (state.out_of_memory) throw std::bad_alloc();
        throw File_Error(state.message);
    }
    return file;
}

}  // namespace zoz7::preview
