/*
 * Copies the identity, size and both timestamps of a stat result into fixed-width integers, so
 * that two versions compare field by field whatever widths the platform gives its stat types.
 */
#include "tools/preview/files/file_version.h"

namespace zoz7::preview {

File_Version File_Version::of(struct stat const& st) {
    File_Version v;
    v.device = static_cast<std::uint64_t>(st.st_dev);
    v.inode = static_cast<std::uint64_t>(st.st_ino);
    v.size = static_cast<std::uint64_t>(st.st_size);
    v.modified_s = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    v.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    v.changed_s = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    v.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    return v;
}

}  // namespace zoz7::preview
