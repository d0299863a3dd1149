// Fuzz target: the tools' command lines, any bytes. The input is the
// arguments after the program's name, each ended by a zero byte (the last
// one need not be); both tools' parsers read them, and for zoz7-preview
// whatever the options name is then checked as a run would check it: the
// sweeps against the default scene, and the world they make, and the pick
// against that world's size and panels. Every refusal must be a usage or description
// error whose message is one short line of valid UTF-8.
#include "tools/common/command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/preview/commands/options.h"
#include "tools/preview/render/pick.h"
#include "tools/preview/render/text_chunks.h"
#include "tools/preview/render/world.h"
#include "tools/preview/scene/scene.h"
#include "tools/shade/options.h"

namespace {

[[noreturn]] void fail(char const* what, std::string const& message = {}) {
    std::fprintf(stderr, "zoz7 fuzz: %s\n%s\n", what, message.c_str());
    std::abort();
}

// The longest message a command line may give: a few excerpts of 60
// characters, each at most 4 bytes shown as \xHH, and the words around them.
constexpr std::size_t max_message = 1024;

void check_message(std::exception const& e) {
    std::string const message = e.what();
    if (message.size() > max_message) fail("a message longer than its limit", message);
    if (message.find('\n') != std::string::npos) fail("a message of more than one line", message);
    try {
        // The strict dump throws on invalid UTF-8.
        static_cast<void>(zoz7::tools::json(message).dump());
    } catch (zoz7::tools::json::exception const&) {
        fail("a message that is not valid UTF-8", message);
    }
}

std::vector<std::string_view> split(std::string_view bytes) {
    std::vector<std::string_view> args;
    while (!bytes.empty()) {
        std::size_t const end = bytes.find('\0');
        args.push_back(bytes.substr(0, end));
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return args;
}

void preview(std::vector<std::string_view> const& args) {
    using namespace zoz7::preview;
    Options const o = parse_options(args);
    if (o.action != Options::Action::render) return;
    static Scene_Setup const base = default_scene();
    Scene_Setup scene = base;
    if (o.size) {
        scene.width = o.size->first;
        scene.height = o.size->second;
    }
    if (o.samples) scene.samples = *o.samples;
    std::vector<Sweep> const sweeps = parse_sweeps(o.sweeps, scene);
    Grid const grid = sweep_grid(scene.width, scene.height, sweeps);
    if (o.pick) check_pick(*o.pick, grid.width, grid.height);
    if (!sweeps.empty()) {
        if (o.pick) {
            // A pick off the panels is refused with a message like any other.
            World const full(scene, sweeps);
            check_pick_on_panel(full, o.pick->first, o.pick->second);
        }
        // The world reads every value again; one it refuses here would
        // escape the run's handlers. One pixel a panel is enough for that.
        scene.width = 1;
        scene.height = 1;
        World const world(scene, sweeps);
        for (int p = 0; p < world.panels(); ++p) world.panel_pixel(p, 0, 0);
        static_cast<void>(zoz7::preview::png_text_chunks(world));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::vector<std::string_view> const args =
        split(std::string_view(reinterpret_cast<char const*>(data), size));
    try {
        static_cast<void>(zoz7::shade_tool::parse_options(args));
    } catch (zoz7::tools::Usage_Error const& e) {
        check_message(e);
    }
    try {
        preview(args);
    } catch (zoz7::tools::Usage_Error const& e) {
        check_message(e);
    } catch (zoz7::tools::Description_Error const& e) {
        check_message(e);
    }
    return 0;
}
