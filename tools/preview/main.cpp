// zoz7-preview: render material previews to PNG over the library and the
// stand-in host.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "tools/preview/output_file.h"
#include "tools/preview/pick.h"
#include "tools/preview/png_io.h"
#include "tools/preview/scene.h"
#include "tools/preview/world.h"

namespace {

using namespace zoz7_preview;

char const help[] = R"(usage: zoz7-preview [SCENE.json] [-o FILE] [options]

Renders a scene of spheres and planes, each with a zoz7 material, under the
stand-in host's lights, and writes it as an 8-bit RGBA PNG. Without SCENE it
renders the default scene: the three materials side by side.

Options:
  -o, --output FILE   where to write (default preview.png): a new file or a
                      regular file, which is replaced; a symbolic link is
                      followed and the file it points to replaced. Refused
                      (status 2, nothing written): a directory, device, FIFO
                      or socket, a read-only file, and the scene or a
                      texture image the run reads, by any name or hard link.
                      The picture is written to a new unnamed file in FILE's
                      directory, synced, and put in FILE's place whole, so a
                      failed or killed run leaves FILE as it was and nothing
                      beside it. On a file system without unnamed files it
                      is a file .FILE.XXXXXX, removed on any error, SIGINT,
                      SIGTERM or SIGHUP; only SIGKILL can leave it behind
  --size WxH          picture size in pixels, 1..8192 each (default: the scene's)
  --samples N         samples a pixel, 1..64, in a fixed stratified pattern
                      (default: the scene's)
  --threads N         rows are shaded on N threads, 1..256 (default: every
                      core); the picture is the same bytes whatever N is
  --quiet             no progress bar (one appears on a terminal for renders
                      that take more than a second)
  --pick X,Y          write no picture: print what the centre sample of pixel
                      X,Y (0,0 top left) hit, its texture coordinates, texels
                      and light samples, and the zoz7-shade --explain account
                      of its shade call
  --sweep FIELD=V1,V2,...
                      one copy of the scene per value, side by side, with
                      FIELD set to the value on every material that has it;
                      colours are written r:g:b (diffuse_color=1:0:0,0:0:1).
                      The PNG's text chunks "Sweep" and "Panels" say which
                      panel is which
  --default-scene     print the default scene's JSON, a start for your own
  --help              this text

A pixel: for each sample, the surface nearest the viewer is found and its
material's shade is called with the rendition, the normal, the point, no
colour, the texture coordinates below and the face normal; the RGBA it
returns is laid over the background by its alpha; the samples are averaged,
and each channel in 0..1 is times 255, rounded to nearest.

Scene file (JSON; any key not listed here is an error):
  image       {"width": 640, "height": 360, "samples": 4}
  background  [r, g, b] or [r, g, b, a], each 0..1 (default black, opaque)
  view        {"toward_viewer": [0, 0, 1], "up": [0, 1, 0], "center": [0, 0, 0],
               "width": 6}: an orthographic view along -toward_viewer of a
              rectangle "width" scene units wide; toward_viewer, normalised,
              is the camera vector
  textures    {"NAME": TEXTURE, ...}, shared by name
  materials   {"NAME": {"material": "basic_textured" | "complex" |
               "complex_textured", "fields": {...}, "textures": {"SLOT":
               "NAME" or TEXTURE, ...}}, ...}; fields and slots as in
              zoz7-shade descriptions (see zoz7-shade --help)
  lights      [LIGHT, ...] in list order
  objects     [{"kind": "sphere", "center": [x, y, z], "radius": r,
                "material": "NAME" or {...}},
               {"kind": "plane", "point": [x, y, z], "normal": [x, y, z],
                "material": ...}, ...]

  TEXTURE     every kind takes "blend" and "modulate" (default false):
              {"texel": [r, g, b, a]} or {"kind": "constant", "texel": ...}
              {"kind": "checker", "colors": [[r, g, b, a], [r, g, b, a]],
               "scale": s or [su, sv]}: cells 1/s wide in u and v
              {"kind": "image", "path": "FILE.png"}: relative to the scene
               file, over u, v in 0..1, repeated, filtered bilinearly
  LIGHT       {"kind": "ambient", "color": [r, g, b]}
              {"kind": "directional", "color": [...], "direction": [x, y, z]}:
               toward the light, normalised
              {"kind": "point", "color": [...], "position": [x, y, z],
               "attenuation": [constant, linear, quadratic]}: the colour
               over (c + l d + q d^2) at distance d (default [1, 0, 0]), the
               direction a unit vector toward the light

Texture coordinates: every shade call gets 3 elements, which a complex
textured material's *_index fields choose between; other textures read the
first:
  0 surface   sphere: longitude, latitude over 0..1; plane: scene units
  1 planar    sphere: x and y across the sphere over 0..1; plane: as 0
  2 scaled    element 0 times 4

Numbers are JSON numbers or strings as zoz7-shade reads them ("0.1",
"0x1p-3", "bits:3f800000", "nan"). Lights cast no shadows.

Exit status: 0 done; 1 the picture could not be written, or memory ran out;
2 a bad option, scene, texture file, sweep or -o FILE (nothing is written).
)";

[[noreturn]] void usage_error(std::string const& what) {
    std::fprintf(stderr, "zoz7-preview: %s (see --help)\n", what.c_str());
    std::exit(2);
}

int to_int(std::string_view text, char const* option, int low, int high) {
    int n = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size()) {
        usage_error(std::string(option) + ": expected a whole number, got \"" + std::string(text) +
                    "\"");
    }
    if (n < low || n > high) {
        usage_error(std::string(option) + " " + std::to_string(n) + " is out of range " +
                    std::to_string(low) + ".." + std::to_string(high));
    }
    return n;
}

// "AxB" or "A,B".
std::pair<int, int> to_pair(std::string const& text, char separator, char const* option, int high_a,
                            int high_b, int low) {
    std::size_t const at = text.find(separator);
    if (at == std::string::npos) {
        usage_error(std::string(option) + ": expected two numbers separated by '" + separator +
                    "', got \"" + text + "\"");
    }
    std::string_view const all(text);
    return {to_int(all.substr(0, at), option, low, high_a),
            to_int(all.substr(at + 1), option, low, high_b)};
}

struct Options {
    std::optional<std::string> scene;
    std::string output = "preview.png";
    std::optional<std::pair<int, int>> size;
    std::optional<int> samples;
    int threads = 0;
    bool quiet = false;
    std::optional<std::string> pick;
    std::optional<std::string> sweep;
};

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inline_value;
        if (arg.rfind("--", 0) == 0) {
            std::size_t const equals = arg.find('=');
            if (equals != std::string::npos) {
                inline_value = arg.substr(equals + 1);
                arg.resize(equals);
            }
        }
        auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (i + 1 >= argc) usage_error(arg + " needs a value");
            return argv[++i];
        };
        auto no_value = [&] {
            if (inline_value) usage_error(arg + " takes no value");
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(help, stdout);
            std::exit(0);
        } else if (arg == "--default-scene") {
            no_value();
            std::cout << default_scene_text();
            std::exit(0);
        } else if (arg == "-o" || arg == "--output") {
            o.output = value();
            if (o.output.empty()) usage_error("-o: expected a file name");
        } else if (arg == "--size") {
            o.size = to_pair(value(), 'x', "--size", max_side, max_side, 1);
        } else if (arg == "--samples") {
            o.samples = to_int(value(), "--samples", 1, max_samples);
        } else if (arg == "--threads") {
            o.threads = to_int(value(), "--threads", 1, max_threads);
        } else if (arg == "--quiet") {
            no_value();
            o.quiet = true;
        } else if (arg == "--pick") {
            o.pick = value();
        } else if (arg == "--sweep") {
            o.sweep = value();
        } else if (arg.size() > 1 && arg[0] == '-') {
            usage_error("unknown option " + arg);
        } else if (!o.scene) {
            o.scene = arg;
        } else {
            usage_error("more than one scene file given");
        }
    }
    return o;
}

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

int run(Options const& o) {
    Scene_Setup scene;
    std::optional<Sweep> sweep;
    try {
        scene = o.scene ? read_scene(*o.scene) : default_scene();
        if (o.size) {
            scene.width = o.size->first;
            scene.height = o.size->second;
        }
        if (o.samples) scene.samples = *o.samples;
        if (o.sweep) sweep = parse_sweep(*o.sweep, scene);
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

    World const world(scene, sweep ? &*sweep : nullptr);

    if (o.pick) {
        auto const [x, y] =
            to_pair(*o.pick, ',', "--pick", world.width() - 1, world.height() - 1, 0);
        std::cout << pick_report(world, x, y);
        std::cout.flush();
        return std::cout ? 0 : 1;
    }

    int threads = o.threads;
    if (threads == 0) {
        threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, max_threads);
    }
    threads = std::min(threads, world.height());  // a thread shades whole rows
    auto const start = std::chrono::steady_clock::now();
    Rgba8_Image image;
    {
        Progress_Bar bar(!o.quiet);
        image = world.render(threads, [&](int done, int total) { bar.update(done, total); });
    }
    try {
        write_png_atomically(o.output, image, world.labels(), scene.files, threads);
    } catch (File_Error const& e) {
        std::fprintf(stderr, "zoz7-preview: %s\n", e.what());
        return 1;
    }
    double const seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("zoz7-preview: wrote %s, %d x %d, %d samples a pixel, in %.2f s on %d thread%s\n",
                o.output.c_str(), image.width, image.height, world.samples(), seconds, threads,
                threads == 1 ? "" : "s");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options const options = parse_options(argc, argv);
    try {
        return run(options);
    } catch (std::bad_alloc const&) {
        std::fprintf(stderr, "zoz7-preview: out of memory\n");
        return 1;
    }
}
