/*
 * Resolves an output path to the name that will be written, by following links in its last
 * component one at a time and checking what stands at the end. It works on names and status alone
 * and creates nothing, so the answer holds only for the moment of the call; Replacement_File asks
 * again before it puts the picture in place.
 */
#include "tools/preview/files/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/preview/errors.h"
#include "tools/preview/files/paths.h"

namespace zoz7::preview {
namespace {

std::string system_error(std::string const& what, int error) {
    return what + ": " + std::strerror(error);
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
        // readlink cuts a long target short without an error, so a completely filled buffer may
        // hold only part: 256 bytes read into 256 means another try with 512.
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace

std::string output_target(std::string const& path, std::vector<std::string> const& inputs) {
    std::string target = path;
    auto named = [&] { return target == path ? path : path + " (a link to " + target + ")"; };
    for (int links = 0;; ++links) {
        if (target.empty() || target.back() == '/') {
            throw File_Error(named() + ": names a directory, not a file");
        }
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            // A dangling link ends here too, on the name it points to.
            if (errno == ENOENT) {
                return target;  // a new file; a missing directory shows when it is created
            }
            throw File_Error(system_error("cannot write " + named(), errno));
        }
        if (S_ISLNK(st.st_mode)) {
            // The count starts at 0, so 40 links are followed and a 41st throws.
            if (links == max_links) {
                throw File_Error(path + ": more than " + std::to_string(max_links) +
                                 " symbolic links to follow");
            }
            std::string const next = read_link(target);
            // A relative link counts from its own folder: "out/a.png" linking to "b.png" gives
            // "out/b.png".
            target = next.front() == '/' ? next : prefix_of(target) + next;
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            throw File_Error(named() + ": is " + kind_of(st.st_mode) +
                             "; -o writes only a regular file or a new one");
        }
        for (std::string const& input : inputs) {
            struct stat read {};
            // stat follows the input's links, so the files themselves are compared; an input that
            // cannot be examined is passed over.
            if (::stat(input.c_str(), &read) == 0 && read.st_dev == st.st_dev &&
                read.st_ino == st.st_ino) {
                throw File_Error(named() + ": is " +
                                 (input == path
                                      ? std::string("a file this run reads")
                                      : "the same file as " + input + ", which this run reads"));
            }
        }
        // A rename over the target needs permission on its folder, not on the file, so a read-only
        // file would otherwise be replaced.
        if (::access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
            throw File_Error(named() + ": the file is read-only");
        }
        return target;
    }
}

}  // namespace zoz7::preview
