// What tells one version of a file from another, for the caches and the
// watch that must notice a file that changed under the same name.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <tuple>

namespace zoz7::preview {

// Which file it is (device and inode), its size, and when its bytes
// (mtime) and its status (ctime, which no program can set back) last
// changed, to the nanosecond.
struct File_Version {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;

    auto tied() const {
        return std::tie(device, inode, size, modified_s, modified_ns, changed_s, changed_ns);
    }
    bool operator==(File_Version const& o) const { return tied() == o.tied(); }
    bool operator<(File_Version const& o) const { return tied() < o.tied(); }

    static File_Version of(struct stat const& st);
};

}  // namespace zoz7::preview
