/*
 * Turns the arguments into an Options value in one pass from left to right. --help, --version and
 * --fields end the pass at once, so what follows them is not checked here, while a mistake before
 * them still throws. Without a mode option the mode stays json.
 */
#include "tools/shade/options.h"

#include "tools/common/excerpt.h"

namespace zoz7::shade_tool {

using zoz7::tools::Usage_Error;

Options parse_options(std::vector<std::string_view> const& args) {
    Options o;
    std::optional<std::string_view> mode_option;  // the one given, for the message
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view const arg = args[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return o;
        }
        if (arg == "--version") {
            o.version = true;
            return o;
        }
        if (arg == "--fields") {
            // Takes the rest unparsed, options included: "--fields complex --markdown" stores two
            // strings, and a bare --fields an empty list in a set optional.
            o.fields.emplace(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            return o;
        }
        if (arg == "--explain" || arg == "--lint") {
            Mode const mode = arg == "--explain" ? Mode::explain : Mode::lint;
            // Each prints a different report; taking either one would
            // silently drop what the other was asked for.
            if (mode_option && *mode_option != arg) {
                throw Usage_Error(std::string(*mode_option) + " and " + std::string(arg) +
                                  " cannot be used together");
            }
            mode_option = arg;
            o.mode = mode;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw Usage_Error("unknown option " + zoz7::tools::excerpt(arg));
        } else if (!o.path) {
            o.path = std::string(arg);
        } else {
            throw Usage_Error("more than one file given");
        }
    }
    return o;
}

}  // namespace zoz7::shade_tool
