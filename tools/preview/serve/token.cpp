#include "tools/preview/serve/token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/common/excerpt.h"
#include "tools/preview/image/png_io.h"

namespace zoz7::preview {
namespace {

bool token_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Reads all of size bytes from the system's random source.
void random_bytes(unsigned char* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t const n = ::getrandom(out + got, size - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            break;
        }
    }
    if (got == size) return;
    // A kernel without getrandom still has the device.
    int const fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        for (got = 0; got < size;) {
            ssize_t const n = ::read(fd, out + got, size - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        ::close(fd);
        if (got == size) return;
    }
    throw File_Error(std::string("cannot make the editor's token: the system's random source "
                                 "(getrandom, /dev/urandom) cannot be read: ") +
                     std::strerror(errno != 0 ? errno : EIO));
}

}  // namespace

bool same_token(std::string_view given, std::string_view token) {
    unsigned char differ = given.size() == token.size() ? 0 : 1;
    for (std::size_t i = 0; i < token.size(); ++i) {
        unsigned char const g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        differ = static_cast<unsigned char>(differ | (g ^ static_cast<unsigned char>(token[i])));
    }
    return differ == 0;
}

std::string random_token() {
    unsigned char bytes[32];
    random_bytes(bytes, sizeof bytes);
    static char const hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

std::string read_token_file(std::string const& path) {
    std::string const shown = "--token-file " + zoz7::tools::file_name(path);
    // Not blocking on a FIFO, and not reading a device or a huge file.
    int const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw File_Error(shown + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw File_Error(shown + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw File_Error(shown + ": not a regular file");
    // Whoever else can read the file can use the editor as its user; whoever
    // else can write it can choose the token.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        throw File_Error(shown + ": other users may read or write it (mode " + mode +
                         "), and with the token they could use the editor as you: chmod 600 it");
    }
    constexpr std::size_t max_token_size = 1024;
    std::string text(max_token_size + 3, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t const n = ::read(fd, text.data() + got, text.size() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw File_Error(shown + ": " + std::strerror(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    auto const bad = std::find_if_not(text.begin(), text.end(), token_character);
    if (bad != text.end()) {
        throw File_Error(shown +
                         ": the token may hold only letters, digits and - . _ ~ (it goes "
                         "into the URL as it is), not " +
                         zoz7::tools::quote(std::string_view(&*bad, 1)));
    }
    if (text.size() > max_token_size) {
        throw File_Error(shown + ": the token is longer than " + std::to_string(max_token_size) +
                         " characters");
    }
    if (text.size() < min_token_size) {
        throw File_Error(
            shown +
            (text.empty() ? ": the file is empty"
                          : ": the token has only " + std::to_string(text.size()) + " characters") +
            "; it must have at least " + std::to_string(min_token_size) +
            " (128 bits as hex), so that nobody can guess it");
    }
    return text;
}

}  // namespace zoz7::preview
