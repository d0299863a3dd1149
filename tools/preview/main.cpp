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
#include "tools/preview/commands/options.h"
#include "tools/preview/commands/render_command.h"
#include "tools/preview/commands/scene_commands.h"
#include "tools/preview/commands/serve_command.h"
#include "tools/preview/scene/scene.h"

namespace {

using namespace zoz7::preview;

char const help[] = R"(usage: zoz7-preview [SCENE.json | -] [-o FILE] [options]
       zoz7-preview SCENE.json --watch [-o FILE] [options]
       zoz7-preview --fields [MATERIAL] [--markdown]
       zoz7-preview [SCENE.json] --serve [HOST:]PORT [--allow-remote]
                    [--token-file FILE]
       zoz7-preview [SCENE.json | -] --lint
       zoz7-preview --import-mtl FILE.mtl
       zoz7-preview [SCENE.json | -] --export-mtl FILE.mtl

Renders a scene of spheres, planes and meshes, each with zoz7 materials, under the
stand-in host's lights, and writes it as an 8-bit RGBA PNG. Without SCENE it
renders the default scene: the three materials side by side; with -, the
scene is read from standard input.

Start with examples/scenes/spheres.json of the source tree:
  zoz7-preview examples/scenes/spheres.json -o spheres.png
  zoz7-preview examples/scenes/spheres.json --sweep gold.specular_exponent=5,80
  zoz7-preview examples/scenes/spheres.json --pick 450,170
  zoz7-preview examples/scenes/spheres.json --serve 8080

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
              zoz7-shade descriptions (see zoz7-shade --help), each
              listed by --fields
  lights      [LIGHT, ...] in list order
  objects     [{"kind": "sphere", "center": [x, y, z], "radius": r,
                "material": "NAME" or {...}},
               {"kind": "plane", "point": [x, y, z], "normal": [x, y, z],
                "material": ...},
               {"kind": "mesh", "file": "MODEL.obj", "scale": s or [x, y, z],
                "rotation": [x, y, z], "translation": [x, y, z],
                "material": ..., "materials": {"USEMTL": ..., ...}}, ...]
  mesh        a Wavefront OBJ file, relative to the scene as images are:
              its polygons as fans of triangles, each triangle shaded
              with its vn normals interpolated as the normal and its own
              (by its corners' counter-clockwise order) as the face
              normal; without vn at every corner, the face normal is both.
              Scaled (default 1, not 0), turned about x, then y, then z
              (degrees), then moved. Each usemtl group takes the material
              "materials" names for it, else "material", else the material
              of its name in the OBJ's mtllib files (see --import-mtl;
              their maps relative to the MTL file). A fault in the
              file (a number that is not finite, an index out of range, a
              degenerate triangle, more than --mesh-budget triangles) is
              refused naming its line

  TEXTURE     every kind takes "blend" and "modulate" (default false):
              {"texel": [r, g, b, a]} or {"kind": "constant", "texel": ...}
              {"kind": "checker", "colors": [[r, g, b, a], [r, g, b, a]],
               "scale": s or [su, sv]}: cells 1/s wide in u and v
              {"kind": "image", "path": "FILE.png", "scale": s or [su, sv],
               "offset": o or [ou, ov]}: the path relative to the scene
               file (to the current folder for a scene read from
               standard input); the image over 0..1 of (u su + ou,
               v sv + ov), repeated, filtered bilinearly: it repeats s
               times over u, v in 0..1, shifted by o images. The scale
               (default 1) is finite and not 0, the offset (default 0)
               finite. An 8-bit image's bytes are its texels / 255 as
               they are, whatever gAMA, sRGB or other colour chunk it
               has, so that a picture of this tool reads back as written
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
  0 surface   sphere: longitude, latitude over 0..1; plane: scene units;
              mesh: its vt interpolated, without them at every corner the
              barycentric coordinates of the triangle's corners 2 and 3
  1 planar    sphere: x and y across the sphere over 0..1; plane, mesh: as 0
  2 scaled    element 0 times 4

Numbers are JSON numbers or strings as zoz7-shade reads them ("0.1",
"0x1p-3", "bits:3f800000", "nan"). Lights cast no shadows.

Options:
  -o, --output FILE   where to write (default preview.png): a name that ends
                      in .png, in any case, unless --format png is given;
                      a new file or a regular file, which is replaced; a
                      symbolic link is followed and the file it points to
                      replaced. Refused
                      (status 2, nothing written): a directory, device, FIFO
                      or socket, a read-only file, and the scene or a
                      texture image the run reads, by any name or hard link.
                      The picture is written to a new unnamed file in FILE's
                      directory, synced, and put in FILE's place whole, so a
                      failed or killed run leaves FILE as it was and nothing
                      beside it. On a file system without unnamed files it
                      is a file .FILE.zoz7-XXXXXX, removed on any error,
                      SIGINT, SIGTERM or SIGHUP; only SIGKILL can leave it
                      behind, and the next write of FILE removes it
  --format png        write the picture as PNG (the one format there is)
                      whatever -o's name ends in
  --encoding linear|srgb
                      what the colour bytes hold (default linear): linear,
                      each channel in 0..1 times 255, rounded to nearest,
                      and a gAMA chunk of 1.0 says so; srgb, each colour
                      channel through the sRGB transfer function first
                      (12.92 c up to 0.0031308, 1.055 c^(1/2.4) - 0.055
                      above, in double precision), and an sRGB chunk
                      (perceptual) says so, with the gAMA (1/2.2) and cHRM
                      that stand for it in readers that do not know sRGB.
                      Alpha is linear in both. --pick's pixel bytes are the
                      file's
  --watch             render, then render again each time the scene file
                      or an image it uses changes (written in place, or
                      replaced by renaming a file over it), 100 ms after a
                      burst of changes ends; each render re-reads the scene
                      and its images and replaces FILE as above, printing
                      its "wrote" line. A scene, image or write that fails
                      prints its error on standard error, leaves FILE as it
                      was and the watch goes on. SIGINT or SIGTERM ends it
                      with status 0. Needs SCENE.json (not -); not with
                      --pick
  --size WxH          picture size in pixels, 1..8192 each (default: the scene's)
  --samples N         samples a pixel, 1..64, in a fixed stratified pattern
                      (default: the scene's)
  --threads N         rows are shaded on N threads, 1..256 (default: every
                      core); the picture is the same bytes whatever N is
  --texture-budget MiB
                      what the scene's image textures may take once decoded,
                      1..1048576 MiB (default 1024): 4 bytes a pixel, each
                      file once however many times it is named (an 8192 x
                      8192 image takes 256 MiB). A scene past it is refused
                      before its images are decoded
  --mesh-budget N     triangles the scene's meshes may have together,
                      1..100000000 (default 4000000; about 250 bytes each
                      once read): a model past it is refused, naming the
                      line that goes past, before its faces are read
  --quiet             no progress bar (one appears on a terminal for renders
                      that take more than a second)
  --lint              write no picture: print what in the scene is likely a
                      mistake, a line each under its key: what zoz7-shade
                      --lint finds in each material lit by the scene's
                      lights (colours outside 0..1, said when they look
                      like 0-255, opacity outside 0..1, exponents negative,
                      NaN or infinite, fields read but never set), a
                      texture that replaces a colour (neither blend nor
                      modulate) so a change of it shows nowhere, and a
                      material no object uses. Status 3 when it finds
                      something. Not with options for a picture
  --pick X,Y          write no picture: print what the centre sample of pixel
                      X,Y (0,0 top left) hit, its texture coordinates, texels
                      and light samples, and the zoz7-shade --explain account
                      of its shade call. With --sweep, X,Y is a pixel of the
                      whole picture; one on a label or the background
                      between panels is status 2
  --sweep FIELD=V1,V2,...
  --sweep MATERIAL.FIELD=V1,V2,...
                      one copy of the scene, a panel, per value (at most
                      16), side by side, with FIELD set to the value on
                      every material that has it, or on MATERIAL alone (a
                      name under "materials", or an object's own, such as
                      objects[2].material). A second --sweep makes a grid:
                      the first sweep's values are the rows, the second's
                      the columns; a third is refused. A sweep that can
                      change no panel (no object uses what it sets, or
                      shading never reads the field) is warned of.
                      Colours are r:g:b or [r,g,b] (diffuse_color=[1,0,0],
                      0:0:1 is two), numbers as in scenes ("bits:3f800000",
                      "0x1p-3", "nan"), every bit kept. --size (or the
                      scene's image) is each panel's size; panels have a
                      margin and gaps of background around them, the
                      columns' field and each column's value above them
                      and each row's field and value above the row, drawn
                      in DejaVu Sans (fonts-dejavu-core), or the TrueType
                      font $ZOZ7_PREVIEW_FONT names. Without the font, the
                      picture has no labels and a warning says so. The
                      PNG's text chunks "Sweep" and "Panels" say which
                      panel is which, and where
  --serve [HOST:]PORT write no picture: serve the material editor, a page at
                      http://HOST:PORT/ (HOST 127.0.0.1 unless given, [::1]
                      for IPv6; PORT 0 takes a free port; the URL is
                      printed) over SCENE or the default scene: forms for
                      each material's fields and the lights, renders while
                      they change (1 sample, then the full picture), the
                      --pick account of a clicked pixel, A/B comparison and
                      sweeps, with this program's warnings beside their
                      materials. SCENE is written only by the page's Save,
                      whole, as -o writes a picture, only with a scene that
                      reads, and not over a SCENE changed on disk since the
                      page read it unless the page is told to overwrite it;
                      the file keeps every byte but the values edited (a
                      typed plain number written as a JSON number), and
                      nothing else is written. A PORT something already
                      listens on is status 2. Requests must name this
                      server as Host, and POSTs come from its own page
                      (Origin) as application/json, of at most 1 MiB, with
                      Content-Length and uncompressed. Renders take
                      --threads, --mesh-budget and --texture-budget, which also bounds the
                      decoded images kept between renders (a changed image
                      file is decoded again), and the page's own size and
                      samples; --encoding is the view the page starts in
                      (it switches between linear and sRGB, every picture
                      alike); -o, --pick, --sweep, --watch, --format,
                      --size and --samples are refused with it.
                      The URL printed holds a token made anew each run
                      (256 random bits), which the page keeps for its tab
                      and sends with every request; any request but for
                      the page's own files without it is refused (403), so
                      other users and programs on this machine can neither
                      render, read files nor save. SIGINT or SIGTERM ends
                      it with status 0
  --token-file FILE   --serve's token from FILE instead of a random one,
                      for scripts: one line of at least 32 letters, digits
                      or - . _ ~, in a regular file only you may read
                      (chmod 600)
  --allow-remote      let --serve listen on an address beyond loopback
                      (127.0.0.0/8, ::1, localhost), where anyone who can
                      reach it and has the URL's token can render and
                      save; Host may then also be an IP address or the
                      HOST given
  --default-scene     print the default scene's JSON, a start for your own
  --import-mtl FILE.mtl
                      print the Wavefront MTL file's materials as a scene's
                      "materials" object (complex_textured: Ka ambient_color,
                      Kd diffuse_color, Ks specular_color, Ke emission_color,
                      Ns specular_exponent, d or 1 - Tr opacity, map_Kd,
                      map_Ks, map_Ke image textures that modulate, with -s
                      and -o as scale and offset); other statements are
                      warned of once each. Numbers are read to the nearest
                      float. Takes no other argument
  --export-mtl FILE   write no picture: write the scene's materials as MTL
                      to FILE (every field MTL has, set or by default, as
                      the shortest decimal of its bits; a "# zoz7:" comment
                      for each other field the scene sets and each texture
                      MTL cannot say), replaced whole as -o's picture is and
                      never over a file the scene reads; map paths as the
                      scene writes them. Not with --serve or a picture's
                      options
  --fields [MATERIAL] print each material's fields and texture slots (or
                      MATERIAL's) with type, default, the values that make
                      sense and the shading step that reads them;
                      --markdown prints Markdown tables; an unknown
                      MATERIAL is status 2
  --help              this text
  --version           print "zoz7-preview" and the version

A pixel: for each sample, the surface nearest the viewer is found and its
material's shade is called with the rendition, the normal, the point, no
colour, the texture coordinates below and the face normal; the RGBA it
returns is laid over the background by its alpha; the samples are averaged,
and each channel in 0..1 is times 255, rounded to nearest (with --encoding
srgb, each colour channel through the sRGB transfer function first).

An option given twice counts as given last, but for --sweep; --default-scene
takes no other argument, and --help and --version any.

Exit status:
  0  done (a sweep whose label font is missing too, with its warning);
     --watch: stopped by SIGINT or SIGTERM
  1  the picture could not be written, standard output could not be
     written (a message on standard error says which), memory ran out, or
     --serve's socket failed while serving; --watch says so and goes on,
     but for standard output
  2  a bad option, scene, texture file, sweep, pick, -o FILE, --serve
     address (one it cannot listen on or that something already listens
     on included) or --token-file (nothing is written); --watch refuses
     only a bad option or -o FILE, and goes on past the rest
  3  --lint found something

Messages quote at most 60 characters of a key, value or command-line text
and 240 of a file name, show bytes that are not printable UTF-8 as \xHH,
and say how much they left out: "aaaa..."... (99940 more bytes).
)";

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
        std::fputs(help, stdout);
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
    if (options.action == Options::Action::default_scene) {
        std::cout << default_scene_text();
        return zoz7::tools::finish_standard_output("zoz7-preview") ? 0 : 1;
    }
    try {
        if (options.serve) return serve_command(options);
        if (options.lint) return lint_command(options);
        if (options.export_mtl) return export_mtl_command(options);
        return options.watch ? watch_command(options) : render_command(options);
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
