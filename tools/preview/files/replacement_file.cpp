#include "tools/preview/files/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/preview/errors.h"
#include "tools/preview/files/output_target.h"
#include "tools/preview/files/paths.h"
#include "tools/preview/files/stop_signals.h"
#include "tools/preview/files/temporary_files.h"

namespace zoz7::preview {
namespace {

std::string system_error(std::string const& what, int error) {
    return what + ": " + std::strerror(error);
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

}  // namespace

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
            fd_ = make_named_temporary(target_, named_);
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
            keep_on_stop();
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
        keep_on_stop();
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
        keep_on_stop();
        named_.clear();
        throw File_Error(system_error("cannot write " + target_, error));
    }
    keep_on_stop();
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
        remove_on_stop(name);
        int const error = link_as(name);
        if (error == 0) {
            named_ = name;
            rename_into_place(name);
            return;
        }
        keep_on_stop();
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
    int const out = make_named_temporary(target_, named_);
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
        keep_on_stop();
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
