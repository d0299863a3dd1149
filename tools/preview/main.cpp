// zoz7-preview: render material previews to PNG over the library and the
// stand-in host.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/excerpt.h"
#include "tools/common/fields.h"
#include "tools/common/version.h"
#include "tools/preview/commands/help.h"
#include "tools/preview/commands/options.h"
#include "tools/preview/errors.h"
#include "tools/preview/files/output_target.h"
#include "tools/preview/files/replacement_file.h"
#include "tools/preview/files/watch.h"
#include "tools/preview/image/image.h"
#include "tools/preview/image/png_encode.h"
#include "tools/preview/image/png_write.h"
#include "tools/preview/render/pick.h"
#include "tools/preview/render/text_chunks.h"
#include "tools/preview/render/world.h"
#include "tools/preview/scene/mtl.h"
#include "tools/preview/scene/presets.h"
#include "tools/preview/scene/scene.h"
#include "tools/preview/scene/scene_lint.h"
#include "tools/preview/serve/serve.h"

namespace {

using namespace zoz7::preview;


// A bar on standard error, drawn only on a terminal and only once the
// render has taken a second.
class Progress_Bar {
public:
    explicit Progress_Bar(bool on) : on_(on && ::isatty(STDERR_FILENO) != 0) {}
    ~Progress_Bar() {
        if (drawn_) std::fputs("\r\033[K", stderr);
    }
    Progress_Bar(Progress_Bar const&) = delete;
    Progress_Bar& operator=(Progress_Bar const&) = delete;

    void update(int done, int total) {
        if (!on_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
        constexpr int width = 40;
        int const filled = static_cast<int>(static_cast<long>(done) * width / total);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(width, '.');
        std::fprintf(stderr, "\rzoz7-preview [%s] %3d%%", bar.c_str(),
                     static_cast<int>(static_cast<long>(done) * 100 / total));
        std::fflush(stderr);
        drawn_ = true;
    }

private:
    bool on_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// What run returns under --watch once standard output is lost: the watch
// ends, with status 1.
constexpr int output_lost = -1;

// One render, or --pick. tried, when given, gets the files the scene read
// or tried to read, and --watch's render line is flushed rather than
// standard output finished; files_read is called with them once the scene
// has been read, before the render.
int run(Options const& o, std::vector<std::string>* tried = nullptr,
        Files_Read const& files_read = {}) {
    Scene_Setup scene;
    std::vector<Sweep> sweeps;
    try {
        scene = o.scene ? read_scene(*o.scene, o.texture_budget, tried, nullptr, o.mesh_budget)
                        : default_scene();
        if (o.size) {
            scene.width = o.size->first;
            scene.height = o.size->second;
        }
        if (o.samples) scene.samples = *o.samples;
        sweeps = parse_sweeps(o.sweeps, scene);
        // Refused before the render rather than after it; checked again
        // when the picture is put in place.
        if (!o.pick) output_target(o.output, scene.files);
    } catch (Description_Error const& e) {
        std::fprintf(stderr, "zoz7-preview: %s\n", e.what());
        return 2;
    } catch (File_Error const& e) {
        std::fprintf(stderr, "zoz7-preview: %s\n", e.what());
        return 2;
    }
    if (files_read && tried) files_read(*tried);

    for (std::string const& w : scene.warnings)
        std::fprintf(stderr, "zoz7-preview: %s\n", w.c_str());
    // A warning only: the picture and the exit status stay what they are.
    // A sweep of diffuse_color sets it on the materials it reaches.
    for (std::string const& name : unset_base_colours(scene)) {
        if (std::any_of(sweeps.begin(), sweeps.end(), [&](Sweep const& s) {
                return s.field == "diffuse_color" && (s.material.empty() || s.material == name);
            })) {
            continue;
        }
        std::fprintf(stderr, "zoz7-preview: %s\n", unset_base_colour_warning(name).c_str());
    }

    for (Sweep const& s : sweeps) {
        if (auto const idle = idle_sweep(s, scene)) {
            std::fprintf(stderr, "zoz7-preview: warning: %s\n", idle->c_str());
        }
    }

    World world(scene, sweeps);
    world.set_encoding(o.encoding);

    if (o.pick) {
        try {
            check_pick(*o.pick, world.width(), world.height());
            check_pick_on_panel(world, o.pick->first, o.pick->second);
        } catch (Usage_Error const& e) {
            std::fprintf(stderr, "zoz7-preview: %s (see --help)\n", e.what());
            return 2;
        }
        std::cout << pick_report(world, o.pick->first, o.pick->second);
        return zoz7::tools::finish_standard_output("zoz7-preview") ? 0 : 1;
    }

    int const threads = world.threads_for(o.threads);
    auto const start = std::chrono::steady_clock::now();
    Rgba8_Image image;
    // The PNG encoded band by band as the render goes.
    Png_Bands bands(world.width(), world.height());
    {
        Progress_Bar bar(!o.quiet);
        image = world.render(
            threads, [&](int done, int total) { bar.update(done, total); }, nullptr, &bands);
    }
    // Drawn on this thread once the rows are done, so --threads changes no byte.
    if (std::optional<std::string> const why = world.draw_labels(image)) {
        std::fprintf(stderr,
                     "zoz7-preview: warning: %s; the picture has no labels (its PNG text chunk "
                     "\"Panels\" says which panel is which)\n",
                     why->c_str());
    }
    try {
        write_png_atomically(o.output, bands, image, png_text_chunks(world), scene.files, threads,
                             o.encoding);
    } catch (File_Error const& e) {
        std::fprintf(stderr, "zoz7-preview: %s\n", e.what());
        return 1;
    }
    double const seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("zoz7-preview: wrote %s, %d x %d, %d samples a pixel, in %.2f s on %d thread%s\n",
                zoz7::tools::file_name(o.output).c_str(), image.width, image.height, world.samples(),
                seconds, threads, threads == 1 ? "" : "s");
    if (o.watch) {
        // A line for each render as it is made; standard output stays open.
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            int const error = errno;
            std::fprintf(stderr, "zoz7-preview: cannot write standard output%s%s\n",
                         error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
            return output_lost;
        }
        return 0;
    }
    return zoz7::tools::finish_standard_output("zoz7-preview") ? 0 : 1;
}

// --watch: run again on every change, past any render that fails.
int watch_scene(Options const& o) {
    try {
        // A bad -o is the command line's fault, which no edit mends.
        output_target(o.output, {*o.scene});
    } catch (File_Error const& e) {
        std::fprintf(stderr, "zoz7-preview: %s\n", e.what());
        return 2;
    }
    return watch(*o.scene, [&](std::vector<std::string>& files, Files_Read const& files_read) {
        try {
            return run(o, &files, files_read) != output_lost;
        } catch (std::bad_alloc const&) {
            std::fprintf(stderr, "zoz7-preview: out of memory\n");
            return true;
        }
    });
}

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

// The scene a command reads: SCENE, or the default scene without one.
Scene_Setup command_scene(Options const& o) {
    return o.scene ? read_scene(*o.scene, o.texture_budget, nullptr, nullptr, o.mesh_budget)
                   : default_scene();
}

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

}  // namespace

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
        if (options.serve) return serve_command(options);
        if (options.lint) return lint_command(options);
        if (options.export_mtl) return export_mtl_command(options);
        return options.watch ? watch_scene(options) : run(options);
    } catch (std::bad_alloc const&) {
        std::fprintf(stderr, "zoz7-preview: out of memory\n");
        return 1;
    } catch (std::exception const& e) {
        // What the system refused past every other answer (a thread, say).
        std::fprintf(stderr, "zoz7-preview: %s\n",
                     zoz7::tools::excerpt(e.what(), zoz7::tools::file_name_limit).c_str());
        return 1;
    }
}
