// zoz7-preview's picture: a scene rendered to -o (or --pick's account of
// one pixel), and --watch, which renders it again on every change.
#pragma once

#include <string>
#include <vector>

#include "tools/preview/commands/options.h"
#include "tools/preview/files/watch.h"

namespace zoz7::preview {

// What render_command returns under --watch once standard output is lost:
// the watch ends, with status 1.
constexpr int output_lost = -1;

// One render, or --pick; the exit status. tried, when given, gets the files
// the scene read or tried to read, and --watch's render line is flushed
// rather than standard output finished; files_read is called with them once
// the scene has been read, before the render.
int render_command(Options const& o, std::vector<std::string>* tried = nullptr,
                   Files_Read const& files_read = {});

// --watch: render_command again on every change, past any render that fails.
int watch_command(Options const& o);

}  // namespace zoz7::preview
