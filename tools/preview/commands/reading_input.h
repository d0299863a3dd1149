// How a command answers input it cannot read.
#pragma once

#include <cstdio>

#include "tools/preview/image/png_io.h"
#include "tools/preview/scene/scene.h"

namespace zoz7::preview {

// Runs a command that reads a scene or an MTL file first: what cannot be
// read is status 2 with its message, as a bad option is.
template <class Command>
int reading_input(Command&& command) {
    try {
        return command();
    } catch (Description_Error const& e) {
        std::fprintf(stderr, "zoz7-preview: %s\n", e.what());
    } catch (File_Error const& e) {
        std::fprintf(stderr, "zoz7-preview: %s\n", e.what());
    }
    return 2;
}

}  // namespace zoz7::preview
