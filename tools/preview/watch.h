// zoz7-preview --watch: the picture made again whenever a file it was made
// from changes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zoz7::preview {

// Called by a render with every file it read (the scene first) once it has
// read them and before it renders, so that a change while it renders is
// seen.
using Files_Read = std::function<void(std::vector<std::string> const& files)>;

// One render: it reports its own result or failure, fills files with every
// file it read or tried to read (the scene first), calls files_read when it
// has read them all, and returns false when the watch cannot go on
// (standard output lost).
using Watched_Render =
    std::function<bool(std::vector<std::string>& files, Files_Read const& files_read)>;

// Calls render, then waits for a change to one of the files it named (at
// first the scene alone) and calls it again, for as long as the process
// runs: SIGINT and SIGTERM end it with status 0 (exit_on_stop_signals,
// which this calls first). A change is a file written, created, removed,
// renamed over or away, or its attributes changed, found by inotify on the
// folders that hold the files (so that an editor that saves by renaming a
// new file over the old one is seen) and on the folders their symbolic
// links lead to; a file whose folder is missing is waited for in the
// nearest folder there is. Without inotify (no more instances or watches
// to be had) the files are looked at every quarter of a second instead. A
// burst of changes makes one render, once 100 ms pass without another (or
// a second after the first, should they never stop). Returns 1 once render
// returns false, having said why.
int watch(std::string const& scene, Watched_Render const& render);

}  // namespace zoz7::preview
