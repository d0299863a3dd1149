#include "tools/preview/commands/scene_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/common/excerpt.h"
#include "tools/preview/commands/reading_input.h"
#include "tools/preview/errors.h"
#include "tools/preview/files/replacement_file.h"
#include "tools/preview/image/png_io.h"
#include "tools/preview/scene/mtl.h"
#include "tools/preview/scene/scene.h"
#include "tools/preview/scene/scene_lint.h"

namespace zoz7::preview {
namespace {

// The scene a command reads: SCENE, or the default scene without one.
Scene_Setup command_scene(Options const& o) {
    return o.scene ? read_scene(*o.scene, o.texture_budget, nullptr, nullptr, o.mesh_budget)
                   : default_scene();
}

}  // namespace

// --lint: each finding a line, "KEY: what and why"; status 3 when there is
// one, as zoz7-shade --lint.
int lint_command(Options const& o) {
    return reading_input([&] {
        std::vector<Scene_Finding> const found = lint_scene(command_scene(o));
        for (Scene_Finding const& f : found) std::cout << f.where << ": " << f.text << "\n";
        if (!zoz7::tools::finish_standard_output("zoz7-preview")) return 1;
        return found.empty() ? 0 : 3;
    });
}

// --import-mtl: the materials as a scene's, on standard output.
int import_mtl_command(Options const& o) {
    return reading_input([&] {
        std::string const shown = zoz7::tools::file_name(o.import_mtl);
        Mtl_File const mtl = parse_mtl(read_scene_text(o.import_mtl), shown);
        if (auto const w = ignored_warning(mtl, shown)) {
            std::fprintf(stderr, "zoz7-preview: %s\n", w->c_str());
        }
        std::cout << import_mtl(mtl).dump(2) << "\n";
        return zoz7::tools::finish_standard_output("zoz7-preview") ? 0 : 1;
    });
}

// --export-mtl: the scene's materials written in place of FILE, whole or
// not at all, and never over a file the scene reads.
int export_mtl_command(Options const& o) {
    return reading_input([&] {
        Scene_Setup const scene = command_scene(o);
        std::string const text = export_mtl(scene);
        Replacement_File file(*o.export_mtl, scene.files);
        if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size()) {
            throw File_Error("cannot write " + zoz7::tools::file_name(*o.export_mtl) + ": " +
                             std::strerror(errno));
        }
        file.commit();
        std::printf("zoz7-preview: wrote %s, %zu materials\n", file.target().c_str(),
                    scene.materials.size());
        return zoz7::tools::finish_standard_output("zoz7-preview") ? 0 : 1;
    });
}

}  // namespace zoz7::preview
