// A path as the folder it is in and its name there, by its last slash, as
// the system reads it: no slash is the current folder, and the root keeps
// its slash.
#pragma once

#include <string>

namespace zoz7::preview {

inline std::string folder_of(std::string const& path) {
    std::size_t const slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash == 0 ? 1 : slash);
}

// The path up to and including its last slash; empty for a bare name.
inline std::string prefix_of(std::string const& path) {
    std::size_t const slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

inline std::string name_of(std::string const& path) {
    std::size_t const slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace zoz7::preview
