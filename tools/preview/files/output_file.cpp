#include "tools/preview/files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tools/preview/errors.h"
#include "tools/preview/files/paths.h"

namespace zoz7::preview {
namespace {

std::string system_error(std::string const& what, int error) {
    return what + ": " + std::strerror(error);
}

// The path up to and including its last slash; empty for a bare name.
std::string prefix_of(std::string const& path) {
    std::size_t const slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

char const* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// As the kernel counts them before it gives up with ELOOP.
constexpr int max_links = 40;

std::string read_link(std::string const& path) {
    std::string target(256, '\0');
    for (;;) {
        ssize_t const n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            throw File_Error(system_error("cannot read the link " + path, errno));
        }
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// ---- Named temporary files and the signals that remove them -------------------

// The named temporary file a signal should take with it, if any. Written
// only while pending is 0, so that the handler never reads it half changed.
char pending_path[4096];
volatile std::sig_atomic_t pending = 0;
volatile std::sig_atomic_t stop_exits = 0;  // see exit_on_stop_signals

extern "C" void remove_pending_and_die(int signal) {
    if (pending != 0) {
        ::unlink(pending_path);
    }
    if (stop_exits != 0 && (signal == SIGINT || signal == SIGTERM)) {
        // The picture is the old one or the new one whole: nothing is left
        // to finish, and every line printed was flushed with its render.
        ::_exit(0);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void catch_signals() {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal the tool was started to ignore (nohup) stays ignored.
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        std::signal(s, remove_pending_and_die);
    }
}

void arm(std::string const& name) {
    std::memcpy(pending_path, name.c_str(), name.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    pending = 1;
}

void disarm() {
    pending = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// A temporary file's name is ".NAME.zoz7-" and six of these, as mkstemp
// draws them too: the tag tells ours from another program's temporary files
// of the same target.
std::string temporary_prefix(std::string const& target) { return "." + name_of(target) + ".zoz7-"; }
constexpr std::size_t random_letters = 6;
constexpr std::string_view temporary_letters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// ".NAME.zoz7-XXXXXX" beside target; the Xs are for the caller to fill.
std::string temporary_pattern(std::string const& target) {
    std::string name =
        prefix_of(target) + temporary_prefix(target) + std::string(random_letters, 'X');
    if (name.size() >= sizeof pending_path) {
        throw File_Error(target + ": path too long");
    }
    return name;
}

// A file being written is locked for as long as its writer lives, so that
// a temporary name a SIGKILL left can be told from one still in use. The
// lock is on the file, not the name: it covers the name the file is linked
// under later. A file system without locks leaves the file unlocked, and
// then no later run takes it for a dead one's.
void mark_in_use(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // nothing to do: see above
    }
}

// A new named file beside target, removed by a signal while armed and
// locked as in use from the moment it is made.
int make_named_file(std::string const& target, std::string& name) {
    std::string const pattern = temporary_pattern(target);
    catch_signals();
    disarm();
    std::memcpy(pending_path, pattern.c_str(), pattern.size() + 1);
    int const fd = ::mkstemp(pending_path);
    if (fd < 0) {
        throw File_Error(system_error(
            "cannot create a file beside " + target + " in " + folder_of(target), errno));
    }
    mark_in_use(fd);
    name = pending_path;
    arm(name);
    return fd;
}

// A name of temporary_pattern's form that nothing is likely to have.
std::string random_temporary_name(std::string const& target) {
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

void sync_directory(std::string const& target) {
    int const fd = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // the rename's durability; the picture itself is synced already
        ::close(fd);
    }
}

mode_t new_file_mode() {
    mode_t const mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool is_temporary_name(std::string const& name, std::string const& prefix) {
    if (name.size() != prefix.size() + random_letters ||
        name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return name.find_first_not_of(temporary_letters, prefix.size()) == std::string::npos;
}

// Removes the temporary files beside target that a run killed by SIGKILL
// left: ours by name and owner, regular files, and unlocked, so that no
// live writer has them. Best effort: whatever cannot be checked stays.
void remove_dead_temporaries(std::string const& target) {
    int const dir = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    DIR* const listing = ::fdopendir(dir);
    if (listing == nullptr) {
        ::close(dir);
        return;
    }
    std::string const prefix = temporary_prefix(target);
    while (dirent const* entry = ::readdir(listing)) {
        std::string const name = entry->d_name;
        if (!is_temporary_name(name, prefix)) continue;
        int const fd =
            ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat file {};
        struct stat now {};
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

}  // namespace

void exit_on_stop_signals() {
    stop_exits = 1;
    catch_signals();
}

std::string output_target(std::string const& path, std::vector<std::string> const& inputs) {
    std::string target = path;
    auto named = [&] { return target == path ? path : path + " (a link to " + target + ")"; };
    for (int links = 0;; ++links) {
        if (target.empty() || target.back() == '/') {
            throw File_Error(named() + ": names a directory, not a file");
        }
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return target;  // a new file; a missing directory shows when it is created
            }
            throw File_Error(system_error("cannot write " + named(), errno));
        }
        if (S_ISLNK(st.st_mode)) {
            if (links == max_links) {
                throw File_Error(path + ": more than " + std::to_string(max_links) +
                                 " symbolic links to follow");
            }
            std::string const next = read_link(target);
            target = next.front() == '/' ? next : prefix_of(target) + next;
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            throw File_Error(named() + ": is " + kind_of(st.st_mode) +
                             "; -o writes only a regular file or a new one");
        }
        for (std::string const& input : inputs) {
            struct stat read {};
            if (::stat(input.c_str(), &read) == 0 && read.st_dev == st.st_dev &&
                read.st_ino == st.st_ino) {
                throw File_Error(named() + ": is " +
                                 (input == path
                                      ? std::string("a file this run reads")
                                      : "the same file as " + input + ", which this run reads"));
            }
        }
        if (::access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
            throw File_Error(named() + ": the file is read-only");
        }
        return target;
    }
}

Replacement_File::Replacement_File(std::string const& path, std::vector<std::string> inputs)
    : path_(path), inputs_(std::move(inputs)) {
    target_ = output_target(path_, inputs_);
    remove_dead_temporaries(target_);
    try {
        struct stat old {};
        bool const replacing = ::stat(target_.c_str(), &old) == 0;
#ifdef O_TMPFILE
        // Read as well as written, for the copy should it fail to link.
        fd_ = ::open(folder_of(target_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            unnamed_ = true;
        } else if (errno != EOPNOTSUPP && errno != ENOTSUP && errno != EISDIR && errno != EINVAL) {
            // EISDIR: a kernel that reads O_TMPFILE as O_DIRECTORY alone.
            throw File_Error(system_error(
                "cannot create a file beside " + target_ + " in " + folder_of(target_), errno));
        }
#endif
        if (fd_ < 0) {
            fd_ = make_named_file(target_, named_);
            ::fchmod(fd_, new_file_mode());  // mkstemp makes the file private
        } else {
            mark_in_use(fd_);
        }
        if (replacing) {
            // Best effort: only root may give a file away, and only to its
            // owner's groups may others.
            if (::fchown(fd_, old.st_uid, old.st_gid) != 0 &&
                ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0) {
                // the new file stays the user's, with the user's group
            }
            ::fchmod(fd_, old.st_mode & 0777);
        }
        file_ = ::fdopen(fd_, "wb");
        if (file_ == nullptr) {
            throw File_Error(system_error("cannot write " + target_, errno));
        }
    } catch (...) {
        if (fd_ >= 0) ::close(fd_);
        if (!named_.empty()) {
            ::unlink(named_.c_str());
            disarm();
        }
        throw;
    }
}

Replacement_File::~Replacement_File() {
    if (file_ != nullptr) {
        std::fclose(file_);
    } else if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!named_.empty()) {
        ::unlink(named_.c_str());
        disarm();
    }
}

void Replacement_File::commit() {
    if (std::fflush(file_) != 0 || ::fsync(fd_) != 0) {
        throw File_Error(system_error("cannot write " + target_, errno));
    }
    // The name may have come to mean another file while the picture was
    // being written.
    if (output_target(path_, inputs_) != target_) {
        throw File_Error(path_ +
                         ": changed to a link to another file while the picture was written");
    }
    if (unnamed_) {
        link_into_place();
    } else {
        rename_into_place(named_);
    }
    std::fclose(file_);  // synced and in place, so a late error here changes nothing
    file_ = nullptr;
    fd_ = -1;
    sync_directory(target_);
}

void Replacement_File::rename_into_place(std::string const& from) {
    if (std::rename(from.c_str(), target_.c_str()) != 0) {
        int const error = errno;
        ::unlink(from.c_str());
        disarm();
        named_.clear();
        throw File_Error(system_error("cannot write " + target_, error));
    }
    disarm();
    named_.clear();
}

void Replacement_File::link_into_place() {
    std::string const by_proc = "/proc/self/fd/" + std::to_string(fd_);
    // 0, or why the file could not be given the name.
    auto link_as = [&](std::string const& name) {
        if (::linkat(AT_FDCWD, by_proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return 0;
        }
        int const error = errno;
        if (error == EEXIST) return error;
#ifdef AT_EMPTY_PATH
        // Without /proc; needs CAP_DAC_READ_SEARCH.
        if (::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
#endif
        return error;
    };

    struct stat st {};
    if (::lstat(target_.c_str(), &st) != 0) {
        // A new file: linked under its own name, which fails rather than
        // replace a file made meanwhile.
        int const error = link_as(target_);
        if (error == 0) return;
        if (error != EEXIST) {
            copy_into_place();
            return;
        }
        if (output_target(path_, inputs_) != target_) {
            throw File_Error(path_ +
                             ": changed to a link to another file while the picture was written");
        }
    }
    // Linking cannot replace a file, so the picture gets a temporary name
    // for the moment between the link and the rename.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string const name = random_temporary_name(target_);
        catch_signals();
        arm(name);
        int const error = link_as(name);
        if (error == 0) {
            named_ = name;
            rename_into_place(name);
            return;
        }
        disarm();
        if (error != EEXIST) {
            copy_into_place();
            return;
        }
    }
    throw File_Error("cannot write " + target_ + ": no free temporary name beside it");
}

// For a file system that makes unnamed files but cannot link them.
void Replacement_File::copy_into_place() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        throw File_Error(system_error("cannot write " + target_, errno));
    }
    int const out = make_named_file(target_, named_);
    if (::fchown(out, st.st_uid, st.st_gid) != 0 &&
        ::fchown(out, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // as in the constructor
    }
    ::fchmod(out, st.st_mode & 0777);
    int error = 0;
    char buffer[65536];
    off_t offset = 0;
    while (error == 0) {
        ssize_t const n = ::pread(fd_, buffer, sizeof buffer, offset);
        if (n <= 0) {
            if (n < 0 && errno != EINTR) error = errno;
            if (n == 0) break;
            continue;
        }
        for (ssize_t done = 0; done < n && error == 0;) {
            ssize_t const w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w >= 0) {
                done += w;
            } else if (errno != EINTR) {
                error = errno;
            }
        }
        offset += n;
    }
    if (error == 0 && ::fsync(out) != 0) error = errno;
    if (error != 0) {
        ::close(out);
        ::unlink(named_.c_str());
        disarm();
        named_.clear();
        throw File_Error(system_error("cannot write " + target_, error));
    }
    // Closed, and so unlocked, only once it has its place.
    try {
        rename_into_place(std::string(named_));
    } catch (...) {
        ::close(out);
        throw;
    }
    ::close(out);
}

}  // namespace zoz7::preview
