// zoz7-preview's commands that read a scene or an MTL file and print what
// they find or write it as another format, rather than rendering it.
#pragma once

#include "tools/preview/commands/options.h"

namespace zoz7::preview {

// --lint: each finding a line, "KEY: what and why"; status 3 when there is
// one, as zoz7-shade --lint.
int lint_command(Options const& o);
// --import-mtl: the materials as a scene's, on standard output.
int import_mtl_command(Options const& o);
// --export-mtl: the scene's materials written in place of FILE, whole or
// not at all, and never over a file the scene reads.
int export_mtl_command(Options const& o);

}  // namespace zoz7::preview
