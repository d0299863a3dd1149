#include "tools/preview/png_io.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zoz7_preview {
namespace {

std::string system_error(std::string const& what) { return what + ": " + std::strerror(errno); }

// ---- Reading ----------------------------------------------------------------

struct File_Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, File_Closer>;

// ---- Writing ----------------------------------------------------------------

// Where libpng's error handler jumps back to, with its message.
struct Write_State {
    std::jmp_buf jump;
    char message[256];
};

[[noreturn]] void on_write_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<Write_State*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(state->jump, 1);
}

void on_write_warning(png_structp, png_const_charp) {}

// Everything between setjmp and longjmp is plain data, so that the jump
// skips no destructor. Returns false with state.message set on failure.
bool write_stream(std::FILE* file, Rgba8_Image const& image, png_text* text, int text_count,
                  png_bytep* rows, Write_State& state) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_write_error, on_write_warning);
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
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (text_count > 0) {
        png_set_text(png, info, text, text_count);
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The temporary file a signal should take with it, if any.
char pending_path[4096];
volatile std::sig_atomic_t pending = 0;

extern "C" void remove_pending_and_die(int signal) {
    if (pending != 0) {
        ::unlink(pending_path);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class Temporary_File {
public:
    explicit Temporary_File(std::string const& target) {
        std::size_t const slash = target.rfind('/');
        std::string const dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        std::string const base = slash == std::string::npos ? target : target.substr(slash + 1);
        if (base.empty()) {
            throw File_Error(target + ": names a directory, not a file");
        }
        path_ = (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";
        if (path_.size() >= sizeof pending_path) {
            throw File_Error(target + ": path too long");
        }
        std::vector<char> name(path_.begin(), path_.end());
        name.push_back('\0');
        std::memcpy(pending_path, name.data(), name.size());
        for (int s : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(s, remove_pending_and_die);
        }
        fd_ = ::mkstemp(pending_path);
        if (fd_ >= 0) {
            pending = 1;
        } else {
            throw File_Error(system_error("cannot create a file beside " + target + " in " + dir));
        }
        path_ = pending_path;
        // mkstemp makes the file private; give it the mode a new file gets.
        mode_t const mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }

    ~Temporary_File() {
        if (file_ != nullptr) {
            std::fclose(file_);
        } else if (fd_ >= 0) {
            ::close(fd_);
        }
        if (pending != 0) {
            ::unlink(path_.c_str());
            pending = 0;
        }
    }

    Temporary_File(Temporary_File const&) = delete;
    Temporary_File& operator=(Temporary_File const&) = delete;

    std::FILE* open_stream() {
        file_ = ::fdopen(fd_, "wb");
        if (file_ == nullptr) {
            throw File_Error(system_error("cannot write " + path_));
        }
        return file_;
    }

    // Closes the file and renames it to target; afterwards there is nothing
    // left to remove.
    void commit(std::string const& target) {
        int error = 0;
        if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) {
            error = errno;
        }
        if (std::fclose(file_) != 0 && error == 0) {
            error = errno;
        }
        file_ = nullptr;
        fd_ = -1;
        if (error != 0) {
            errno = error;
            throw File_Error(system_error("cannot write " + target));
        }
        if (std::rename(path_.c_str(), target.c_str()) != 0) {
            throw File_Error(system_error("cannot write " + target));
        }
        pending = 0;
    }

private:
    std::string path_;
    int fd_ = -1;
    std::FILE* file_ = nullptr;
};

}  // namespace

struct Png_File::State {
    std::string path;
    File file;
    png_image png;
    struct stat status;
    bool decoded = false;

    ~State() { png_image_free(&png); }

    [[noreturn]] void unreadable() const {
        throw File_Error(path + ": not a readable PNG (" + png.message + ")");
    }
};

Png_File::Png_File(std::string const& path, int max_side) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.path = path;
    std::memset(&s.png, 0, sizeof s.png);
    s.png.version = PNG_IMAGE_VERSION;
    s.file.reset(std::fopen(path.c_str(), "rb"));
    if (!s.file) {
        throw File_Error(system_error("cannot open " + path));
    }
    if (::fstat(::fileno(s.file.get()), &s.status) != 0) {
        throw File_Error(system_error("cannot read " + path));
    }
    if (png_image_begin_read_from_stdio(&s.png, s.file.get()) == 0) s.unreadable();
    if (s.png.width < 1 || s.png.height < 1 || s.png.width > static_cast<png_uint_32>(max_side) ||
        s.png.height > static_cast<png_uint_32>(max_side)) {
        std::string const size = std::to_string(s.png.width) + "x" + std::to_string(s.png.height);
        throw File_Error(path + ": the image is " + size + "; at most " + std::to_string(max_side) +
                         " pixels a side can be read");
    }
    s.png.format = PNG_FORMAT_RGBA;
}

Png_File::~Png_File() = default;

int Png_File::width() const { return static_cast<int>(state_->png.width); }
int Png_File::height() const { return static_cast<int>(state_->png.height); }

std::uint64_t Png_File::decoded_bytes() const {
    return std::uint64_t{state_->png.width} * std::uint64_t{state_->png.height} * 4u;
}

std::pair<std::uint64_t, std::uint64_t> Png_File::identity() const {
    return {static_cast<std::uint64_t>(state_->status.st_dev),
            static_cast<std::uint64_t>(state_->status.st_ino)};
}

Rgba8_Image Png_File::decode() {
    State& s = *state_;
    if (s.decoded) throw File_Error(s.path + ": decoded twice");
    s.decoded = true;
    Rgba8_Image image;
    image.width = width();
    image.height = height();
    image.pixels.resize(PNG_IMAGE_SIZE(s.png));
    if (png_image_finish_read(&s.png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        s.unreadable();
    }
    return image;
}

Rgba8_Image read_png(std::string const& path, int max_side) {
    return Png_File(path, max_side).decode();
}

void write_png_atomically(std::string const& path, Rgba8_Image const& image,
                          Text_Chunks const& text) {
    // libpng wants writable strings; these copies outlive the write.
    std::vector<std::string> strings;
    strings.reserve(text.size() * 2);
    std::vector<png_text> chunks;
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
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        rows[y] = const_cast<png_bytep>(image.pixels.data()) +
                  y * static_cast<std::size_t>(image.width) * 4u;
    }

    Temporary_File temporary(path);
    std::FILE* stream = temporary.open_stream();
    Write_State state{};
    if (!write_stream(stream, image, chunks.data(), static_cast<int>(chunks.size()), rows.data(),
                      state)) {
        throw File_Error("cannot write " + path + ": " + state.message);
    }
    temporary.commit(path);
}

}  // namespace zoz7_preview
