#include "tools/common/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace zoz7::tools {

std::vector<std::string_view> arguments(int argc, char** argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

bool finish_standard_output(char const* tool) {
    int error = 0;
    std::cout.flush();
    bool lost = !std::cout;
    errno = 0;
    if (std::fflush(stdout) != 0) {
        lost = true;
        error = errno;
    }
    if (std::ferror(stdout) != 0) lost = true;
#ifndef _WIN32
    // A file system may report a failed write only when the file is closed.
    // Standard output closed from the start (EBADF) lost nothing unless
    // something was written, which the checks above have seen.
    errno = 0;
    if (!lost && ::close(STDOUT_FILENO) != 0 && errno != EBADF) {
        lost = true;
        error = errno;
    }
#endif
    if (!lost) return true;
    if (error != 0) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", tool, std::strerror(error));
    } else {
        std::fprintf(stderr, "%s: cannot write standard output\n", tool);
    }
    return false;
}

}  // namespace zoz7::tools
