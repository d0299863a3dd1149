#include "tools/preview/image/png_io.h"

#include <png.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "tools/common/excerpt.h"
#include "tools/preview/files/regular_file.h"

namespace zoz7::preview {
namespace {

// What a PNG whose header (signature and IHDR, the first 33 bytes) is head
// may take as a file at most: its filtered rows stored without compression,
// twice over for fixed codes and small IDAT chunks, and 16 MiB of text,
// profiles and other chunks. A file beyond it, of which no byte is read, is
// a lie about its size or holes: the header alone bounds the read. Nothing
// when the header is not one libpng would take, which it then says.
std::optional<std::uint64_t> largest_png(unsigned char const (&head)[33]) {
    static unsigned char const start[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                            0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (std::memcmp(head, start, sizeof start) != 0) return std::nullopt;
    auto const word = [&](int at) {
        return (std::uint64_t{head[at]} << 24) | (std::uint64_t{head[at + 1]} << 16) |
               (std::uint64_t{head[at + 2]} << 8) | std::uint64_t{head[at + 3]};
    };
    std::uint64_t const width = word(16), height = word(20), depth = head[24];
    std::uint64_t const channels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
    if (head[25] > 6 || channels[head[25]] == 0 || depth == 0 || depth > 16) return std::nullopt;
    std::uint64_t rows = height * ((width * depth * channels[head[25]] + 7) / 8 + 1);
    // Interlaced: seven passes, each row with its filter byte and a part byte.
    if (head[28] != 0) rows += 2 * (2 * height + 7);
    return 2 * (rows + 5 * (rows / 65535 + 1) + 6) + (std::uint64_t{16} << 20);
}

// libpng takes a chunk it keeps (text, an ICC profile) into memory of the
// length the chunk declares, before reading it: a file of 50 bytes can ask
// for gigabytes. So every chunk must end within the file, which the read
// then finds in memory that the file's own size bounds. read(offset, n,
// out) reads n bytes at offset, or returns false.
template <class Read>
void check_chunk_lengths(std::uint64_t size, Read const& read, std::string const& name) {
    static unsigned char const signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char head[8];
    // Not a PNG at all: libpng says so in its own words.
    if (!read(0, 8, head) || std::memcmp(head, signature, 8) != 0) return;
    std::uint64_t at = 8;
    while (at + 8 <= size && read(at, 8, head)) {
        std::uint64_t const length = (std::uint64_t{head[0]} << 24) |
                                     (std::uint64_t{head[1]} << 16) |
                                     (std::uint64_t{head[2]} << 8) | std::uint64_t{head[3]};
        // The chunk's data, then its CRC.
        if (length + 4 > size - at - 8) {
            throw File_Error(name + ": not a readable PNG (a chunk of " + std::to_string(length) +
                             " bytes runs past the end of the file)");
        }
        if (std::memcmp(head + 4, "IEND", 4) == 0) return;
        at += 8 + length + 4;
    }
}

// The chunks that say how an 8-bit image's bytes encode light, as offsets
// and lengths in the file (empty for a deeper image, or when it has none).
// libpng's reader turns such an image into sRGB, while the preview reads
// the bytes as they are, so that its own linear pictures read back as
// written; 16-bit images it converts as before. The chunks have been
// checked to end within the file.
template <class Read>
std::vector<std::pair<std::uint64_t, std::uint64_t>> color_chunks(std::uint64_t size,
                                                                  Read const& read) {
    static unsigned char const signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> found;
    unsigned char head[8];
    if (!read(0, 8, head) || std::memcmp(head, signature, 8) != 0) return found;
    // IHDR's bit depth, after the signature, its length and type, and the size.
    if (!read(24, 1, head) || head[0] > 8) return found;
    std::uint64_t at = 8;
    while (at + 8 <= size && read(at, 8, head)) {
        std::uint64_t const length = (std::uint64_t{head[0]} << 24) |
                                     (std::uint64_t{head[1]} << 16) |
                                     (std::uint64_t{head[2]} << 8) | std::uint64_t{head[3]};
        if (length + 12 > size - at) break;  // libpng says what is wrong
        for (char const* type : {"gAMA", "cHRM", "sRGB", "iCCP", "cICP"}) {
            if (std::memcmp(head + 4, type, 4) == 0) found.emplace_back(at, 12 + length);
        }
        if (std::memcmp(head + 4, "IEND", 4) == 0 || std::memcmp(head + 4, "IDAT", 4) == 0) break;
        at += 12 + length;
    }
    return found;
}

// The file without the chunks at drop (in file order).
template <class Read>
std::vector<unsigned char> without(std::uint64_t size, Read const& read,
                                   std::vector<std::pair<std::uint64_t, std::uint64_t>> const& drop,
                                   std::string const& name) {
    std::vector<unsigned char> bytes;
    std::uint64_t kept = size;
    for (auto const& d : drop) kept -= d.second;
    bytes.resize(static_cast<std::size_t>(kept));
    std::uint64_t from = 0;
    std::size_t to = 0;
    auto copy = [&](std::uint64_t end) {
        auto const n = static_cast<std::size_t>(end - from);
        if (!read(from, n, bytes.data() + to)) throw File_Error(name + ": cannot be read whole");
        to += n;
    };
    for (auto const& d : drop) {
        copy(d.first);
        from = d.first + d.second;
    }
    copy(size);
    return bytes;
}

// A read that png_image_begin_read_* starts, freed whatever happens.
struct Png_Read {
    png_image png;

    Png_Read() {
        std::memset(&png, 0, sizeof png);
        png.version = PNG_IMAGE_VERSION;
    }
    ~Png_Read() { png_image_free(&png); }
    Png_Read(Png_Read const&) = delete;
    Png_Read& operator=(Png_Read const&) = delete;

    [[noreturn]] void unreadable(std::string const& name) const {
        throw File_Error(name + ": not a readable PNG (" + png.message + ")");
    }

    // Once the header is read: the size it gives must be one the preview reads.
    void check_size(std::string const& name, int max_side) {
        if (png.width < 1 || png.height < 1 || png.width > static_cast<png_uint_32>(max_side) ||
            png.height > static_cast<png_uint_32>(max_side)) {
            std::string const size = std::to_string(png.width) + "x" + std::to_string(png.height);
            throw File_Error(name + ": the image is " + size + "; at most " +
                             std::to_string(max_side) + " pixels a side can be read");
        }
        png.format = PNG_FORMAT_RGBA;
    }

    Rgba8_Image decode(std::string const& name) {
        Rgba8_Image image;
        image.width = static_cast<int>(png.width);
        image.height = static_cast<int>(png.height);
        image.pixels.resize(PNG_IMAGE_SIZE(png));
        if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
            unreadable(name);
        }
        return image;
    }
};

}  // namespace

struct Png_File::State {
    std::string name;  // the file, as messages show it
    Owned_File file;
    std::vector<unsigned char> bytes;  // the file less its colour chunks, if it had any
    Png_Read read;
    struct stat status;
    bool decoded = false;
};

Png_File::Png_File(std::string const& path, int max_side) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.name = zoz7::tools::file_name(path);
    s.file = open_regular_file(path, s.name, s.status);
    auto const read = [&](std::uint64_t offset, std::size_t n, unsigned char* out) {
        return ::fseeko(s.file.get(), static_cast<off_t>(offset), SEEK_SET) == 0 &&
               std::fread(out, 1, n, s.file.get()) == n;
    };
    auto const size = static_cast<std::uint64_t>(s.status.st_size);
    unsigned char head[33];
    if (read(0, sizeof head, head)) {
        std::optional<std::uint64_t> const largest = largest_png(head);
        if (largest && size > *largest) {
            throw File_Error(s.name + ": not a readable PNG (" + std::to_string(size) +
                             " bytes, past the " + std::to_string(*largest) +
                             " that its header's image can take)");
        }
        // Holes hold no PNG: a file of them is refused before it is walked.
        auto const stored = static_cast<std::uint64_t>(s.status.st_blocks) * 512u;
        if (size > (std::uint64_t{1} << 20) && stored < size / 2) {
            throw File_Error(s.name + ": not a readable PNG (" + std::to_string(size) +
                             " bytes of which only " + std::to_string(stored) +
                             " are stored: a sparse file)");
        }
    }
    check_chunk_lengths(size, read, s.name);
    auto const drop = color_chunks(size, read);
    if (!drop.empty()) s.bytes = without(size, read, drop, s.name);
    std::rewind(s.file.get());
    if (!s.bytes.empty()
            ? png_image_begin_read_from_memory(&s.read.png, s.bytes.data(), s.bytes.size()) == 0
            : png_image_begin_read_from_stdio(&s.read.png, s.file.get()) == 0) {
        s.read.unreadable(s.name);
    }
    s.read.check_size(s.name, max_side);
}

Png_File::~Png_File() = default;

int Png_File::width() const { return static_cast<int>(state_->read.png.width); }
int Png_File::height() const { return static_cast<int>(state_->read.png.height); }

std::uint64_t Png_File::decoded_bytes() const {
    return std::uint64_t{state_->read.png.width} * std::uint64_t{state_->read.png.height} * 4u;
}

std::pair<std::uint64_t, std::uint64_t> Png_File::identity() const {
    return {static_cast<std::uint64_t>(state_->status.st_dev),
            static_cast<std::uint64_t>(state_->status.st_ino)};
}

File_Version Png_File::version() const { return File_Version::of(state_->status); }

Rgba8_Image Png_File::decode() {
    State& s = *state_;
    if (s.decoded) throw File_Error(s.name + ": decoded twice");
    s.decoded = true;
    return s.read.decode(s.name);
}

Rgba8_Image read_png(std::string const& path, int max_side) {
    return Png_File(path, max_side).decode();
}

Rgba8_Image read_png_bytes(void const* bytes, std::size_t size, std::string const& name,
                           int max_side) {
    auto const* const data = static_cast<unsigned char const*>(bytes);
    auto const read = [&](std::uint64_t offset, std::size_t n, unsigned char* out) {
        if (offset > size || n > size - offset) return false;
        std::memcpy(out, data + offset, n);
        return true;
    };
    check_chunk_lengths(size, read, name);
    auto const drop = color_chunks(size, read);
    std::vector<unsigned char> const kept =
        drop.empty() ? std::vector<unsigned char>() : without(size, read, drop, name);
    Png_Read png;
    if (drop.empty() ? png_image_begin_read_from_memory(&png.png, bytes, size) == 0
                     : png_image_begin_read_from_memory(&png.png, kept.data(), kept.size()) == 0) {
        png.unreadable(name);
    }
    png.check_size(name, max_side);
    return png.decode(name);
}

}  // namespace zoz7::preview
