// zoz7-preview --serve: the material editor's server, run until a signal.
#pragma once

#include "tools/preview/commands/options.h"

namespace zoz7::preview {

// --serve from main: prints the URL, serves until SIGINT or SIGTERM, and
// gives the exit status (0 stopped by a signal, 1 the socket failed while
// serving, 2 bad options, an address it cannot listen on, or a bad scene,
// said on standard error).
int serve_command(Options const& options);

}  // namespace zoz7::preview
