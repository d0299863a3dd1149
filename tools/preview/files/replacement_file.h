// A file written whole or not at all: a replacement that takes the
// target's place once it is complete.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zoz7::preview {

// A new file in the target's directory that replaces it on commit. Where
// the file system allows, the file has no name until it is complete and
// synced, so that no kill of the process, SIGKILL included, leaves it
// behind; it is linked into place (directly for a new target, under a
// temporary name renamed over an existing one: Linux has no link that
// replaces, so a SIGKILL between those two calls is the one that could
// leave the name). Elsewhere it is a named file ".NAME.zoz7-XXXXXX" beside
// the target, removed on every failure and on SIGINT, SIGTERM or SIGHUP;
// only SIGKILL can leave that behind. The file is locked (flock) while it
// is written, and each new Replacement_File removes the temporary files of
// its target that are ours, unlocked and so of a run that is gone: what a
// SIGKILL left lasts until the next write of the same file. The new file
// gets the mode a new file gets (0666 less the umask), or the mode and
// owner of the file it replaces.
class Replacement_File {
public:
    // Throws File_Error as output_target does, or when no file can be
    // created in the target's directory.
    Replacement_File(std::string const& path, std::vector<std::string> inputs);
    ~Replacement_File();
    Replacement_File(Replacement_File const&) = delete;
    Replacement_File& operator=(Replacement_File const&) = delete;

    std::FILE* stream() { return file_; }

    // Flushes and syncs the file, checks the target again (it may have
    // changed while the picture was written) and puts the file in its
    // place. Throws File_Error, leaving the target as it was.
    void commit();

    // The file written: path with its symbolic links followed.
    std::string const& target() const { return target_; }

private:
    void link_into_place();
    void rename_into_place(std::string const& from);
    void copy_into_place();

    std::string path_;
    std::vector<std::string> inputs_;
    std::string target_;
    std::string named_;  // the named temporary file, while it exists
    int fd_ = -1;
    std::FILE* file_ = nullptr;
    bool unnamed_ = false;
};

}  // namespace zoz7::preview
