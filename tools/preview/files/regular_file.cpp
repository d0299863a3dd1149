#include "tools/preview/files/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/preview/errors.h"

namespace zoz7::preview {
namespace {

char const* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

[[noreturn]] void refuse_kind(std::string const& shown, mode_t mode) {
    if (S_ISDIR(mode)) throw File_Error("cannot read " + shown + ": " + std::strerror(EISDIR));
    throw File_Error("cannot read " + shown + ": not a regular file (" + kind_of(mode) + ")");
}

}  // namespace

Owned_File open_regular_file(std::string const& path, std::string const& shown,
                             struct stat& status) {
    // A look before the open keeps devices, whose open may act (a tape
    // rewinds, a terminal is taken), from being opened at all; the look after
    // it is of the file actually open, whatever was put at the name between.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        refuse_kind(shown, status.st_mode);
    }
    int const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw File_Error("cannot open " + shown + ": " + std::strerror(errno));
    if (::fstat(fd, &status) != 0) {
        int const why = errno;
        ::close(fd);
        throw File_Error("cannot read " + shown + ": " + std::strerror(why));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        refuse_kind(shown, status.st_mode);
    }
    int const flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* const file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        int const why = errno;
        ::close(fd);
        throw File_Error("cannot open " + shown + ": " + std::strerror(why));
    }
    return Owned_File(file);
}

}  // namespace zoz7::preview
