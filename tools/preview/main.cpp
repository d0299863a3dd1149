// zoz7-preview: render material previews to PNG over the library and the
// stand-in host.
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>

#include "tools/common/command_line.h"
#include "tools/common/excerpt.h"
#include "tools/common/fields.h"
#include "tools/common/version.h"
#include "tools/preview/commands/help.h"
#include "tools/preview/commands/options.h"
#include "tools/preview/commands/render_command.h"
#include "tools/preview/commands/scene_commands.h"
#include "tools/preview/commands/serve_command.h"
#include "tools/preview/scene/presets.h"
#include "tools/preview/scene/scene.h"

using namespace zoz7::preview;

// Runs one action and turns its outcome into the exit status: 2 for a command line that
// parse_options refuses with Usage_Error, 1 for output that could not be finished or an exception
// caught by the second try block.
int main(int argc, char** argv) {
    Options options;
    try {
        options = parse_options(zoz7::tools::arguments(argc, argv));
    } catch (Usage_Error const& e) {
        std::fprintf(stderr, "zoz7-preview: %s (see --help)\n", e.what());
        return 2;
    }
    if (options.action == Options::Action::help) {
        std::fputs(help_text, stdout);
        // The status hangs on finish_standard_output, not on what fputs returned; version, presets
        // and default_scene end the same way.
        return zoz7::tools::finish_standard_output("zoz7-preview") ? 0 : 1;
    }
    if (options.action == Options::Action::version) {
        std::printf("zoz7-preview %s\n", zoz7::tools::version);
        return zoz7::tools::finish_standard_output("zoz7-preview") ? 0 : 1;
    }
    if (options.action == Options::Action::fields) {
        return zoz7::tools::fields_command("zoz7-preview", options.fields);
    }
    if (options.action == Options::Action::import_mtl) return import_mtl_command(options);
    if (options.action == Options::Action::presets) {
        std::cout << presets_listing();
        return zoz7::tools::finish_standard_output("zoz7-preview") ? 0 : 1;
    }
    if (options.action == Options::Action::default_scene) {
        std::cout << default_scene_text();
        return zoz7::tools::finish_standard_output("zoz7-preview") ? 0 : 1;
    }
    try {
        // The order settles which option wins when several are set: serve, then lint, then
        // export_mtl, and a watched or single render when none of them is.
        if (options.serve) return serve_command(options);
        if (options.lint) return lint_command(options);
        if (options.export_mtl) return export_mtl_command(options);
        return options.watch ? watch_command(options) : render_command(options);
    } catch (std::bad_alloc const&) {
        // bad_alloc derives from std::exception, so its handler has to stand first to be reached.
        // It prints a fixed string, while the general handler builds an excerpt, which may itself
        // need memory.
        std::fprintf(stderr, "zoz7-preview: out of memory\n");
        return 1;
    } catch (std::exception const& e) {
        // What the system refused past every other answer (a thread, say).
        std::fprintf(stderr, "zoz7-preview: %s\n",
                     zoz7::tools::excerpt(e.what(), zoz7::tools::file_name_limit).c_str());
        return 1;
    }
}
