// Programs the tests start in the background (POSIX only).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zoz7::test {

// args[0] started with its standard output and error on out and err
// (-1: the test's own); its process id, or -1 if it could not be forked.
// Descriptors the test opened with O_CLOEXEC do not reach the program.
inline pid_t start_program(std::vector<std::string> args, int out, int err) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t const pid = ::fork();
    if (pid == 0) {
        if (out >= 0) ::dup2(out, STDOUT_FILENO);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace zoz7::test
