/*
 * Names, creates and clears away the temporary files that stand beside a target until they replace
 * it. Both ways of naming fill in the same pattern: mkstemp does it while creating the file, a
 * small generator does it for a file that gets its name later. The clean-up looks for names of
 * that shape, then lets the lock decide: a file whose lock is refused has a live writer and is
 * left alone.
 */
#include "tools/preview/files/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tools/preview/errors.h"
#include "tools/preview/files/paths.h"
#include "tools/preview/files/stop_signals.h"

namespace zoz7::preview {
namespace {

std::string system_error(std::string const& what, int error) {
    return what + ": " + std::strerror(error);
}

// The parts of a temporary file's name (see temporary_files.h).
std::string temporary_prefix(std::string const& target) { return "." + name_of(target) + ".zoz7-"; }
constexpr std::size_t random_letters = 6;
constexpr std::string_view temporary_letters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// ".NAME.zoz7-XXXXXX" beside target; the Xs are for the caller to fill.
std::string temporary_pattern(std::string const& target) {
    std::string name =
        prefix_of(target) + temporary_prefix(target) + std::string(random_letters, 'X');
    // size() leaves out the closing NUL, so 4095 characters is the longest name that passes;
    // remove_on_stop copies size() + 1 bytes into its buffer with no check of its own.
    if (name.size() >= removable_path_size) {
        throw File_Error(target + ": path too long");
    }
    return name;
}

bool is_temporary_name(std::string const& name, std::string const& prefix) {
    // For a target named a.png the prefix is .a.png.zoz7-, 12 characters, so just names of 18 can
    // match.
    if (name.size() != prefix.size() + random_letters ||
        name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return name.find_first_not_of(temporary_letters, prefix.size()) == std::string::npos;
}

}  // namespace

void mark_in_use(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // nothing to do: see temporary_files.h
    }
}

int make_named_temporary(std::string const& target, std::string& name) {
    std::string pattern = temporary_pattern(target);
    keep_on_stop();
    int const fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw File_Error(system_error(
            "cannot create a file beside " + target + " in " + folder_of(target), errno));
    }
    mark_in_use(fd);
    // mkstemp has written its letters over the Xs, so pattern is now the real name.
    name = pattern;
    remove_on_stop(name);
    return fd;
}

std::string random_temporary_name(std::string const& target) {
    // Seeded once per process; later calls carry the sequence on rather than start it again.
    static std::uint64_t state =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32);
    std::string name = temporary_pattern(target);
    for (std::size_t i = name.size() - random_letters; i < name.size(); ++i) {
        state += 0x9e3779b97f4a7c15u;  // splitmix64
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        z ^= z >> 31;
        name[i] = temporary_letters[z % temporary_letters.size()];
    }
    return name;
}

void remove_dead_temporaries(std::string const& target) {
    int const dir = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    // On success the listing owns dir: openat and unlinkat still use it, and closedir closes it.
    DIR* const listing = ::fdopendir(dir);
    if (listing == nullptr) {
        ::close(dir);
        return;
    }
    std::string const prefix = temporary_prefix(target);
    while (dirent const* entry = ::readdir(listing)) {
        std::string const name = entry->d_name;
        if (!is_temporary_name(name, prefix)) continue;
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO of that name from
        // holding up the open.
        int const fd =
            ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat file {};
        struct stat now {};
        // The lock is tried without waiting, and once taken it is held until the close, past the
        // unlink.
        if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            // Still the file that was checked, not one renamed there since.
            ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == file.st_dev && now.st_ino == file.st_ino) {
            ::unlinkat(dir, name.c_str(), 0);
        }
        ::close(fd);
    }
    ::closedir(listing);
}

}  // namespace zoz7::preview
