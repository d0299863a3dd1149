/*
 * Turns the command line into an Options and refuses what does not fit with a Usage_Error.
 * parse_options reads the arguments in one pass: requests for help, the version, fields, presets
 * or a material import return from inside the loop, and the rest are gathered. Rules between
 * options are tested after the loop, so the order on the command line does not matter to them. The
 * parse_ functions after it take single values as text, and check_pick holds a pixel to a
 * picture's size once that is known.
 */
#include "tools/preview/commands/options.h"

#include <algorithm>
#include <charconv>

#include "tools/common/excerpt.h"
#include "tools/preview/scene/scene.h"

namespace zoz7::preview {
namespace {

static_assert(default_mesh_budget_triangles == default_mesh_budget, "--help states the default");
// << binds tighter than ==, so this compares bytes with MiB times 1048576.
static_assert(default_texture_budget == default_texture_budget_mib << 20,
              "--help states the budget in MiB");
// MiB a scene's textures may be given: a TiB.
constexpr int max_budget_mib = 1 << 20;

void check_range(int n, std::string_view option, int low, int high) {
    if (n < low || n > high) {
        throw Usage_Error(std::string(option) + " " + std::to_string(n) + " is out of range " +
                          std::to_string(low) + ".." + std::to_string(high));
    }
}

// from_chars takes no leading blank or plus sign and stops at the first character that does not
// fit, so "12px" leaves end short and is refused. A number too big for an int gets the same
// message as one that is not whole; -3 reads well and is left to the range check.
int to_int(std::string_view text, std::string_view option, int low, int high) {
    int n = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw Usage_Error(std::string(option) + ": expected a whole number, got " +
                          zoz7::tools::quote(text));
    }
    check_range(n, option, low, high);
    return n;
}

// "AxB" or "A,B".
std::pair<int, int> to_pair(std::string_view text, char separator, std::string_view option,
                            int high_a, int high_b, int low) {
    // Cuts at the first separator: "640x480" splits at 3 into 640 and 480, and in "640x480x2" the
    // second part, "480x2", fails in to_int.
    std::size_t const at = text.find(separator);
    if (at == std::string_view::npos) {
        throw Usage_Error(std::string(option) + ": expected two numbers separated by '" +
                          separator + "', got " + zoz7::tools::quote(text));
    }
    return {to_int(text.substr(0, at), option, low, high_a),
            to_int(text.substr(at + 1), option, low, high_b)};
}

bool png_name(std::string_view name) {
    constexpr std::string_view suffix = ".png";
    // Keeps the subtraction below from wrapping round for names shorter than the suffix.
    if (name.size() < suffix.size()) return false;
    std::string_view const end = name.substr(name.size() - suffix.size());
    return std::equal(end.begin(), end.end(), suffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

}  // namespace

Options parse_options(std::vector<std::string_view> const& args) {
    Options o;
    // The first option other than --default-scene, which takes none.
    std::optional<std::string> other;
    // The first option of a command-line render, which --serve would ignore
    // (the page sets its own size and samples).
    std::optional<std::string> render_only;
    // The first option that makes or serves a picture, which --lint does not.
    std::optional<std::string> picture_option;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string_view> inline_value;
        // Only arguments with two dashes are split at =, so "-o=x.png" stays whole and ends as an
        // unknown option. The cut is at the first =, so "--sweep=a=b" has the value "a=b".
        if (arg.rfind("--", 0) == 0) {
            std::size_t const equals = arg.find('=');
            if (equals != std::string_view::npos) {
                inline_value = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
            }
        }
        std::string const name = zoz7::tools::excerpt(arg);
        // Moves i past the value it takes, so call it at most once per option. It takes the next
        // argument whatever it looks like, a leading dash included. An empty "--size=" counts as a
        // value and is left to the option's own parser.
        auto value = [&]() -> std::string_view {
            if (inline_value) return *inline_value;
            if (i + 1 >= args.size()) throw Usage_Error(name + " needs a value");
            return args[++i];
        };
        auto no_value = [&] {
            if (inline_value) throw Usage_Error(name + " takes no value");
        };
        // Returns at once, so later arguments go unread, but a malformed one before it has already
        // thrown.
        if (arg == "--help" || arg == "-h") {
            o.action = Options::Action::help;
            return o;
        }
        if (arg == "--version") {
            no_value();
            o.action = Options::Action::version;
            return o;
        }
        // Everything after it is taken as a name, dashes included: "--fields=complex opacity"
        // gives complex, then opacity.
        if (arg == "--fields") {
            o.action = Options::Action::fields;
            if (inline_value) o.fields.emplace_back(*inline_value);
            o.fields.insert(o.fields.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                            args.end());
            return o;
        }
        if (arg == "--import-mtl") {
            o.action = Options::Action::import_mtl;
            o.import_mtl = std::string(value());
            // value() has run first, so a missing file name is reported as that. The count covers
            // the whole command line, earlier arguments too: one for "--import-mtl=FILE", two for
            // "--import-mtl FILE".
            if (args.size() != (inline_value ? 1u : 2u)) {
                throw Usage_Error(
                    "--import-mtl prints the file's materials and takes no other "
                    "argument");
            }
            return o;
        }
        if (arg == "--presets") {
            no_value();
            if (args.size() != 1) {
                throw Usage_Error("--presets lists the presets and takes no other argument");
            }
            o.action = Options::Action::presets;
            return o;
        }
        // Goes on with the loop instead of returning, so that the test after it sees arguments on
        // either side.
        if (arg == "--default-scene") {
            no_value();
            o.action = Options::Action::default_scene;
            continue;
        }
        // A lone "-" has size 1 and counts as a scene file, as it does at the end of the chain
        // below.
        if (!other) other = arg.size() > 1 && arg[0] == '-' ? name : "a scene file";
        if (!render_only &&
            (arg == "-o" || arg == "--output" || arg == "--pick" || arg == "--sweep" ||
             arg == "--watch" || arg == "--format" || arg == "--size" || arg == "--samples")) {
            render_only = name;
        }
        // render_only equals name here when the test above has just set it, so that test has to
        // come first.
        if (!picture_option && (render_only == name || arg == "--serve" || arg == "--encoding")) {
            picture_option = name;
        }
        if (arg == "--lint") {
            no_value();
            o.lint = true;
        } else if (arg == "-o" || arg == "--output") {
            o.output = std::string(value());
            if (o.output.empty()) throw Usage_Error("-o: expected a file name");
        } else if (arg == "--size") {
            o.size = parse_size(value());
        } else if (arg == "--samples") {
            o.samples = parse_samples(value());
        } else if (arg == "--threads") {
            o.threads = to_int(value(), "--threads", 1, max_threads);
        } else if (arg == "--texture-budget") {
            // Widened to 64 bits before the shift: 4096 MiB is 2 to the 32nd bytes, more than a
            // 32-bit int holds.
            o.texture_budget = std::uint64_t(to_int(value(), "--texture-budget", 1, max_budget_mib))
                               << 20;
        } else if (arg == "--mesh-budget") {
            o.mesh_budget = std::uint64_t(
                to_int(value(), "--mesh-budget", 1, static_cast<int>(max_mesh_budget)));
        } else if (arg == "--export-mtl") {
            o.export_mtl = std::string(value());
            if (o.export_mtl->empty()) throw Usage_Error("--export-mtl: expected a file name");
        } else if (arg == "--quiet") {
            no_value();
            o.quiet = true;
        } else if (arg == "--pick") {
            // Any pixel of the widest picture; check_pick holds it to this one.
            o.pick = to_pair(value(), ',', "--pick", max_side - 1, max_side - 1, 0);
        } else if (arg == "--sweep") {
            // The first gives rows and the second columns: a third has no
            // place in the picture.
            if (o.sweeps.size() == 2) {
                throw Usage_Error(
                    "--sweep given a third time: one sweep makes columns, two make rows and "
                    "columns");
            }
            // The text is kept as given; what it sweeps is not looked at here.
            o.sweeps.emplace_back(value());
        } else if (arg == "--encoding") {
            std::string_view const encoding = value();
            if (encoding == "linear") {
                o.encoding = Encoding::linear;
            } else if (encoding == "srgb") {
                o.encoding = Encoding::srgb;
            } else {
                throw Usage_Error("--encoding: expected linear or srgb, got " +
                                  zoz7::tools::quote(encoding));
            }
        } else if (arg == "--watch") {
            no_value();
            o.watch = true;
        } else if (arg == "--serve") {
            o.serve = parse_serve_address(value());
        } else if (arg == "--allow-remote") {
            no_value();
            o.allow_remote = true;
        } else if (arg == "--token-file") {
            o.token_file = std::string(value());
        } else if (arg == "--format") {
            std::string_view const format = value();
            if (format != "png") {
                throw Usage_Error("--format: only png is written, got " +
                                  zoz7::tools::quote(format));
            }
            o.format_png = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw Usage_Error("unknown option " + name);
        } else if (!o.scene) {
            o.scene = std::string(arg);
        } else {
            throw Usage_Error("more than one scene file given");
        }
    }
    if (o.action == Options::Action::default_scene && other) {
        // It prints the default scene and nothing else: whatever else was
        // asked for would silently not happen.
        throw Usage_Error(
            "--default-scene prints the default scene and takes no other "
            "argument, got " +
            *other);
    }
    if (o.serve && render_only) {
        throw Usage_Error("--serve renders in the page; " + *render_only +
                          " is for the command line");
    }
    if (o.watch && o.action == Options::Action::render) {
        // What it watches is the scene and the files the scene names.
        if (!o.scene) throw Usage_Error("--watch needs a scene file to watch");
        if (*o.scene == "-") {
            throw Usage_Error("--watch needs a scene file; standard input cannot be read again");
        }
        if (o.pick) throw Usage_Error("--watch and --pick cannot be used together");
    }
    // --threads, --quiet and the two budgets do not count as picture options, so they may stand
    // beside --lint.
    if (o.lint && picture_option) {
        throw Usage_Error("--lint reads the scene and makes no picture; " + *picture_option +
                          " is for a picture");
    }
    if (o.export_mtl && (o.serve || render_only)) {
        // render_only may be empty when serve is set, so serve is looked at before render_only is
        // dereferenced.
        throw Usage_Error("--export-mtl writes the scene's materials and no picture: not with " +
                          (o.serve ? std::string("--serve") : *render_only));
    }
    if (o.allow_remote && !o.serve) throw Usage_Error("--allow-remote is for --serve");
    if (o.token_file && !o.serve) throw Usage_Error("--token-file is for --serve");
    // Runs whether or not -o was given, so the default output name in Options has to end in .png
    // as well.
    if (!o.format_png && !png_name(o.output)) {
        // A picture named otherwise would be a PNG that a viewer takes
        // for something else.
        throw Usage_Error("-o " + zoz7::tools::excerpt(o.output) +
                          ": the picture is a PNG and the name does not end in .png "
                          "(--format png writes it by this name all the same)");
    }
    return o;
}

std::pair<std::string, int> parse_serve_address(std::string_view text) {
    std::string host = "127.0.0.1";
    std::string_view port = text;
    if (!text.empty() && text[0] == '[') {
        std::size_t const close = text.find(']');
        // The size test comes before text[close + 1] is read, so "[::1]" with no port is refused
        // without reading past the end.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            throw Usage_Error("--serve: expected [HOST:]PORT, got " + zoz7::tools::quote(text));
        }
        host = std::string(text.substr(1, close - 1));
        port = text.substr(close + 2);
    } else if (std::size_t const colon = text.rfind(':'); colon != std::string_view::npos) {
        // The first colon and the last differ when there are two or more.
        if (text.find(':') != colon) {
            throw Usage_Error("--serve: an IPv6 address goes in brackets, [::1]:PORT, got " +
                              zoz7::tools::quote(text));
        }
        host = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
    }
    if (host.empty())
        throw Usage_Error("--serve: no host before the port in " + zoz7::tools::quote(text));
    int n = 0;
    auto const [end, error] = std::from_chars(port.data(), port.data() + port.size(), n);
    // A port too big for an int, such as 99999999999, ends here, while 70000 and -1 read well and
    // end in the range test below.
    if (port.empty() || error != std::errc() || end != port.data() + port.size()) {
        throw Usage_Error("--serve: expected a port number, got " + zoz7::tools::quote(port));
    }
    if (n < 0 || n > 65535) {
        throw Usage_Error("--serve: port " + std::to_string(n) + " is out of range 0..65535");
    }
    return {host, n};
}

// The separator is a small x, so "640X480" is refused; each side runs from 1 to max_side.
std::pair<int, int> parse_size(std::string_view text) {
    return to_pair(text, 'x', "--size", max_side, max_side, 1);
}

int parse_samples(std::string_view text) { return to_int(text, "--samples", 1, max_samples); }

int parse_pick_coordinate(std::string_view text) { return to_int(text, "--pick", 0, max_side - 1); }

// A width of 640 allows 0 to 639. Parsing the option tested against max_side alone, so this has to
// run once the real size is settled.
void check_pick(std::pair<int, int> pick, int width, int height) {
    check_range(pick.first, "--pick", 0, width - 1);
    check_range(pick.second, "--pick", 0, height - 1);
}

}  // namespace zoz7::preview
