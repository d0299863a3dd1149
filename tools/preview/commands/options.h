// zoz7-preview's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/preview/image/image.h"

namespace zoz7::preview {

using zoz7::tools::Usage_Error;

// What a scene's image textures may take decoded, unless --texture-budget
// says otherwise (and what --help states).
inline constexpr std::uint64_t default_texture_budget_mib = 1024;
inline constexpr std::uint64_t default_mesh_budget_triangles = 4'000'000;

struct Options {
    enum class Action { render, help, version, default_scene, fields, import_mtl, presets };
    Action action = Action::render;
    std::optional<std::string> scene;
    // Ends in .png, in any case, unless --format png lets any name be a PNG.
    std::string output = "preview.png";
    bool format_png = false;
    std::optional<std::pair<int, int>> size;
    std::optional<int> samples;
    int threads = 0;                                                  // 0: every core
    std::uint64_t texture_budget = default_texture_budget_mib << 20;  // bytes, decoded
    std::uint64_t mesh_budget = default_mesh_budget_triangles;        // of every mesh together
    bool quiet = false;
    std::optional<std::pair<int, int>> pick;  // within the largest picture; see check_pick
    std::vector<std::string> sweeps;          // as written, at most 2; parse_sweeps reads them
    Encoding encoding = Encoding::linear;
    bool watch = false;                                // only with a scene file, and without --pick
    bool lint = false;                                 // print what looks wrong; no picture
    std::vector<std::string> fields;                   // what follows --fields
    std::optional<std::pair<std::string, int>> serve;  // host and port
    bool allow_remote = false;
    std::optional<std::string> token_file;  // --serve's token, instead of a random one
    std::string import_mtl;                 // the MTL file --import-mtl prints
    std::optional<std::string> export_mtl;  // where --export-mtl writes, instead of a picture
};

// The arguments after the program's name, any bytes. Throws Usage_Error
// naming the option: an unknown one, a value that is missing, malformed or
// out of range, two scene files, a third --sweep, --default-scene with
// anything else, an -o name not ending in .png without --format png, or
// --watch without a scene file, with standard input's or with --pick, or
// --serve with an option only a command-line render uses (-o, --pick,
// --sweep, --watch, --encoding, --format, --size, --samples), or
// --allow-remote or --token-file without --serve, --import-mtl with any
// other argument, or --export-mtl with --serve or an option of a picture.
Options parse_options(std::vector<std::string_view> const& args);

// "[HOST:]PORT" (IPv6 in brackets: "[::1]:8080"); PORT 0 takes any free
// port. Throws Usage_Error.
std::pair<std::string, int> parse_serve_address(std::string_view text);

// The values of --size ("WxH"), --samples and one coordinate of --pick, read
// as the command line reads them, for the editor's requests too; throw
// Usage_Error naming the option.
std::pair<int, int> parse_size(std::string_view text);
int parse_samples(std::string_view text);
int parse_pick_coordinate(std::string_view text);

// --pick's pixel against the picture's size; throws Usage_Error.
void check_pick(std::pair<int, int> pick, int width, int height);

}  // namespace zoz7::preview
