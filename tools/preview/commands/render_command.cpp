#include "tools/preview/commands/render_command.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/common/excerpt.h"
#include "tools/preview/commands/reading_input.h"
#include "tools/preview/errors.h"
#include "tools/preview/files/output_target.h"
#include "tools/preview/image/png_io.h"
#include "tools/preview/image/png_write.h"
#include "tools/preview/render/pick.h"
#include "tools/preview/render/pipeline.h"
#include "tools/preview/render/world.h"
#include "tools/preview/scene/scene.h"
#include "tools/preview/scene/sweep.h"

namespace zoz7::preview {
namespace {

// A bar on standard error, drawn only on a terminal and only once the
// render has taken a second.
class Progress_Bar {
public:
    explicit Progress_Bar(bool on) : on_(on && ::isatty(STDERR_FILENO) != 0) {}
    ~Progress_Bar() { clear(); }
    Progress_Bar(Progress_Bar const&) = delete;
    Progress_Bar& operator=(Progress_Bar const&) = delete;

    // Takes the bar off the line, for a message to be printed there.
    void clear() {
        if (drawn_) std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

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

}  // namespace

int render_command(Options const& o, std::vector<std::string>* tried,
                   Files_Read const& files_read) {
    Scene_Setup scene;
    std::vector<Sweep> sweeps;
    int const read = reading_input([&] {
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
        return 0;
    });
    if (read != 0) return read;
    if (files_read && tried) files_read(*tried);

    auto print_note = [](Note const& n) {
        std::fprintf(stderr, "zoz7-preview: %s\n", n.text.c_str());
    };
    if (o.pick) {
        for (Note const& n : scene_notes(scene, sweeps)) print_note(n);
        World world(scene, sweeps, o.threads);
        world.set_encoding(o.encoding);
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

    auto const start = std::chrono::steady_clock::now();
    Picture picture;
    try {
        Progress_Bar bar(!o.quiet);
        Render_Request request;
        request.threads = o.threads;
        request.encoding = o.encoding;
        request.progress = [&](int done, int total) { bar.update(done, total); };
        request.noted = [&](Note const& n) {
            bar.clear();
            print_note(n);
        };
        picture = render_picture(scene, sweeps, request);
    } catch (File_Error const& e) {
        // What libpng refuses is the file's fault, as when it was written.
        std::fprintf(stderr, "zoz7-preview: cannot write %s: %s\n",
                     zoz7::tools::file_name(o.output).c_str(), e.what());
        return 1;
    }
    Rgba8_Image const& image = picture.image;
    int const threads = picture.threads;
    try {
        write_png_atomically(o.output, picture.png, scene.files);
    } catch (File_Error const& e) {
        std::fprintf(stderr, "zoz7-preview: %s\n", e.what());
        return 1;
    }
    double const seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("zoz7-preview: wrote %s, %d x %d, %d samples a pixel, in %.2f s on %d thread%s\n",
                zoz7::tools::file_name(o.output).c_str(), image.width, image.height, scene.samples,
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

}  // namespace zoz7::preview
