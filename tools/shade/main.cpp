// zoz7-shade: shade one sample per description line and say what happened.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "tools/common/command_line.h"
#include "tools/common/description.h"
#include "tools/common/excerpt.h"
#include "tools/common/fields.h"
#include "tools/common/json_reader.h"
#include "tools/common/report.h"
#include "tools/common/version.h"
#include "tools/shade/options.h"

namespace {

// Printed as it stands by fputs, never as a printf format, so a percent sign added here needs no
// doubling. The raw string also keeps the backslash of \xHH as typed. The exit statuses listed
// near its end are the ones main returns, and the two must be changed together.
char const help[] = R"(usage: zoz7-shade [--explain | --lint] [FILE]
       zoz7-shade --fields [MATERIAL] [--markdown]

Reads sample descriptions, one JSON object per line (blank lines are
skipped), from FILE or standard input; builds the material, textures,
lights, camera and arguments each describes on the stand-in host; calls the
material's shade once; and prints, one line per description, in order:

  {"rgba": ["bits:3f800000", ...], "rgba_float": [1, ...],
   "calls": [...], "camera_precision": 0}

or {"error": "line N: ..."} for a line that is not a valid description.

Description keys (any other key is an error):
  material         "basic_textured", "complex" or "complex_textured" (required)
  fields           {"diffuse_color": [r, g, b], "specular_exponent": x,
                    "texture_index": i, ...}: record fields by name; every
                   material's fields are listed by --fields
  textures         {"texture": {"texel": [r, g, b, a], "blend": false,
                    "modulate": false}, ...}: texture slots by name (also
                   listed by --fields)
  lights           null or absent: no light list; []: a list with no light;
                   [{"color": [r, g, b], "direction": [x, y, z],
                     "seventh": x}, ...] in list order
  camera           {"precision": null | 0 | 1, "vector": [x, y, z],
                    "vector_d": [x, y, z]}; precision null: no data yet, and
                   the query creates it holding these vectors
  normal           null or [x, y, z]
  face_normal      null or [x, y, z]
  point            [x, y, z], default 0, 0, 0
  color            null or [r, g, b, a]
  parameters       null (a null pointer) or a count n >= 0 of elements
  parameter_count  an integer, default n (0 when parameters is null)

Numbers are JSON numbers (read as a double, then rounded to the field's
type) or strings: "0x1.8p-3", "0.7" (the nearest value of the field's
type), "nan", "-nan", "inf", "-inf", or "bits:7fc00001" (8 hex digits for
a float, 16 for a double) to keep every bit.

Calls: {"call": "lookup", "texture": slot, "element": k, "count": c,
        "normal": "argument" | "null" | "other", "point": ..., "rendition": ...}
       {"call": "allocate", "precision": p}
       {"call": "illuminate", "light": i, "normal": [bits...], "point": ...,
        "rendition": ..., "parameters": "argument" | "null" | "other"}

Modes:
  (none)      the JSON line above
  --explain   a readable account of each call: colour stages, the lighting
              decision, camera vector, orientation, each light's terms, the
              clamp and the result
  --lint      what in each description is likely a mistake, one finding a
              line, naming the field and what shading does with it: unset
              fields it reads, textures never looked up, no lights, an
              exponent pow treats specially, colours and opacity outside
              0..1 (saying when a colour looks like a 0-255 scale),
              vectors far from unit length (with N.L, R.V and the
              highlight against unit ones)
  --fields [MATERIAL]
              shade nothing: print each material's fields and texture slots
              (or MATERIAL's) in record order, with type, default, the
              values that make sense and the shading step that reads them;
              --markdown prints the same as Markdown tables; an unknown
              MATERIAL is status 2
  --help      this text
  --version   print "zoz7-shade" and the version, and nothing else

Exit status:
  0  every line shaded (and, with --lint, nothing found)
  1  an I/O error: FILE cannot be opened or read, or standard output
     cannot be written (a message on standard error says which)
  2  some line was not a valid description, or a bad command line (an
     unknown option, two files, --explain with --lint)
  3  --lint found something

Messages quote at most 60 characters of a key, value or command-line text
and 240 of a file name, show bytes that are not printable UTF-8 as \xHH,
and say how much they left out: "aaaa..."... (99940 more bytes).
)";

using zoz7::shade_tool::Mode;

std::string error_line(std::size_t line, std::string const& what) {
    return "{\"error\": " +
           zoz7::tools::json("line " + std::to_string(line) + ": " + what)
               .dump(-1, ' ', false, zoz7::tools::json::error_handler_t::replace) +
           "}";
}

}  // namespace

// Options that shade nothing are answered first. After that one description is read, handled and
// printed before the next is read, so the output keeps the input's order. A line that fails is
// reported in its place and the loop goes on; two flags carry what happened to the exit status.
int main(int argc, char** argv) {
    zoz7::shade_tool::Options options;
    try {
        options = zoz7::shade_tool::parse_options(zoz7::tools::arguments(argc, argv));
    } catch (zoz7::tools::Usage_Error const& e) {
        std::fprintf(stderr, "zoz7-shade: %s (see --help)\n", e.what());
        return 2;
    }
    // parse_options returns at the first of --help, --version and --fields it meets, so at most
    // one of the three is set and the order of these tests does not matter.
    if (options.help) {
        std::fputs(help, stdout);
        return zoz7::tools::finish_standard_output("zoz7-shade") ? 0 : 1;
    }
    if (options.version) {
        std::printf("zoz7-shade %s\n", zoz7::tools::version);
        return zoz7::tools::finish_standard_output("zoz7-shade") ? 0 : 1;
    }
    if (options.fields) {
        // The list may be empty, since --fields with nothing after it still sets the optional. The
        // command's own return value becomes the exit status.
        return zoz7::tools::fields_command("zoz7-shade", *options.fields);
    }
    Mode const mode = options.mode;
    std::optional<std::string> const& path = options.path;
    std::string const shown_path = path ? zoz7::tools::file_name(*path) : "standard input";

    std::ifstream file;
    // With no path, or with "-", the stream stays closed and the choice below falls to std::cin.
    if (path && *path != "-") {
        // Binary mode turns off any line-end translation by the platform, so the loop has to drop
        // a carriage return itself.
        file.open(*path, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "zoz7-shade: cannot open %s: %s\n", shown_path.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    // A failed open has already returned, so is_open tells a named file from standard input here.
    std::istream& in = file.is_open() ? static_cast<std::istream&>(file) : std::cin;

    bool any_error = false;
    bool any_finding = false;
    std::string text;
    std::size_t line = 0;
    // Once standard output has failed, what follows would be lost as well.
    while (std::cout && std::getline(in, text)) {
        ++line;
        // getline takes off the newline only, so a line ended by CR LF still carries its CR. The
        // empty test must come first, as back() on an empty string is undefined.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.find_first_not_of(" \t") == std::string::npos) continue;
        // The try block is inside the loop so that a throw costs only the line being handled.
        try {
            zoz7::tools::Description const description =
                zoz7::tools::parse_description(zoz7::tools::parse_json(text));
            // Lint prints findings alone: a description with nothing to find adds no line to the
            // output.
            if (mode == Mode::lint) {
                for (std::string const& finding : zoz7::tools::lint_report(description)) {
                    std::cout << "line " << line << ": " << finding << "\n";
                    any_finding = true;
                }
                continue;
            }
            // Sample and log are made anew for each description, so nothing one shading leaves
            // behind, such as camera data the query creates, reaches the next. The sample is
            // released at the end of the turn, also when something throws.
            auto sample = std::make_unique<zoz7::tools::Sample>(description);
            stand_in::Call_Log log;
            OL_RGBA const result = sample->shade(log);
            if (mode == Mode::json) {
                std::cout << zoz7::tools::json_report(*sample, result, log) << "\n";
            } else {
                // --explain shades the same sample a second time to fill the trace. The report
                // takes the result and the calls from the first run and the steps from the second,
                // so it holds together only while both runs go the same way.
                zoz7::tools::Trace_Log trace;
                sample->shade_traced(trace);
                std::cout << "line " << line << ": "
                          << zoz7::tools::explain_report(*sample, result, log, trace) << "\n";
            }
        } catch (zoz7::tools::Description_Error const& e) {
            any_error = true;
            // In JSON mode an error is an object on its own line too, so a program reading the
            // output can parse it like any result.
            if (mode == Mode::json) {
                std::cout << error_line(line, e.what()) << "\n";
            } else {
                // Both --explain and --lint come here. Under --lint an invalid line sets any_error
                // and not any_finding, as nothing could be checked.
                std::cout << "line " << line << ": error: " << e.what() << "\n";
            }
        } catch (std::bad_alloc const&) {
            any_error = true;
            std::cout << error_line(line, "out of memory") << "\n";
        }
    }
    // End of input sets only the eof and fail bits; bad means the read itself went wrong. Standard
    // output is still finished for the lines already printed, and the status is 1 whatever that
    // returns.
    if (in.bad()) {
        std::fprintf(stderr, "zoz7-shade: error reading %s\n", shown_path.c_str());
        zoz7::tools::finish_standard_output("zoz7-shade");
        return 1;
    }
    if (!zoz7::tools::finish_standard_output("zoz7-shade")) return 1;
    // An invalid line outranks a finding: with one of each the status is 2, not 3. An I/O error
    // has already returned 1 above.
    if (any_error) return 2;
    return any_finding ? 3 : 0;
}
