// zoz7-check: run beside a ruvoz7.dll, it checks the zoz7.dll next to it
// there, as the host runs it: loading, the object model and the counting
// under the host's lock, and shading bit for bit against what the reference
// build shaded, under the floating-point states hosts set and on several
// threads. One line per check, then "N passed, M failed".
//
//   zoz7-check [--json FILE] [--data FILE] [--library FILE]
//
// Exit status: 0 nothing failed (a mismatch this runtime's pow explains is
// no failure: it has its own line), 1 a check failed, 2 a bad command line
// or data that cannot be read.
#include <stdio.h>
#include <string.h>

#include "tools/check/check.h"

namespace {

char const* const usage =
    "usage: zoz7-check [--json FILE] [--data FILE] [--library FILE]\n"
    "\n"
    "Checks zoz7.dll in this process, against the ruvoz7.dll it loads: run it\n"
    "in the host's folder, with zoz7.dll and zoz7-check.data beside it.\n"
    "\n"
    "  --json FILE     also write the report as JSON to FILE\n"
    "  --data FILE     the samples (default: zoz7-check.data beside the program,\n"
    "                  else ..\\share\\zoz7\\check\\zoz7-check.data)\n"
    "  --library FILE  the zoz7.dll to check (default: zoz7.dll beside the program)\n"
    "\n"
    "Exit status: 0 every check passed, 1 a check failed, 2 a bad command line or\n"
    "data that cannot be read.\n";

// The folder of this program, with its final backslash.
void program_folder(char (&folder)[1024]) {
    DWORD const n = GetModuleFileNameA(nullptr, folder, sizeof folder);
    folder[n < sizeof folder ? n : sizeof folder - 1] = 0;
    char* last = nullptr;
    for (char* p = folder; *p != 0; ++p) {
        if (*p == '\\' || *p == '/') {
            last = p;
        }
    }
    if (last != nullptr) {
        last[1] = 0;
    } else {
        folder[0] = 0;
    }
}

bool readable(char const* path) {
    FILE* file = fopen(path, "r");
    if (file == nullptr) {
        return false;
    }
    fclose(file);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zoz7::check;
    char const* json_path = nullptr;
    char const* data_path = nullptr;
    char const* library_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        char const* const a = argv[i];
        bool const has_value = i + 1 < argc;
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            printf("%s", usage);
            return 0;
        } else if (strcmp(a, "--json") == 0 && has_value) {
            json_path = argv[++i];
        } else if (strcmp(a, "--data") == 0 && has_value) {
            data_path = argv[++i];
        } else if (strcmp(a, "--library") == 0 && has_value) {
            library_path = argv[++i];
        } else {
            bool const takes_value =
                strcmp(a, "--json") == 0 || strcmp(a, "--data") == 0 || strcmp(a, "--library") == 0;
            printf("zoz7-check: %s %s\n\n%s", takes_value ? "needs a value:" : "unknown argument",
                   a, usage);
            return 2;
        }
    }

    static char folder[1024];
    program_folder(folder);
    static Text beside_data;
    static Text installed_data;
    static Text beside_library;
    beside_data << folder << "zoz7-check.data";
    installed_data << folder << "..\\share\\zoz7\\check\\zoz7-check.data";
    beside_library << folder << "zoz7.dll";
    if (data_path == nullptr) {
        data_path = readable(beside_data.c_str()) ? beside_data.c_str() : installed_data.c_str();
    }
    if (library_path == nullptr) {
        library_path = beside_library.c_str();
    }

    static Data data;
    if (!zoz7::samples::read_sample_file(data_path, data.file)) {
        printf("zoz7-check: no samples to shade (%s)\n", data_path);
        return 2;
    }
    printf("zoz7-check: %s against %s, %d samples from %s\n", library_path,
           GetModuleHandleA("ruvoz7.dll") != nullptr ? "ruvoz7.dll" : "?", data.file.count,
           data_path);

    Report report;
    if (load_library(report, library_path)) {
        Text watched;
        int const slots = watch_lock();
        watched << slots << " of zoz7.dll's import slots for EnterCriticalSection and "
                << "LeaveCriticalSection";
        if (report.check(slots == 2, "lock: zoz7.dll's entries into the lock are watched",
                         watched)) {
            check_objects(report, data);
            check_shading(report, data);
            check_lock(report);
        }
        unload_library(report);
    }
    int const status = report.close();
    if (json_path != nullptr) {
        char const* const facts[] = {
            "library",
            library_path,
            "data",
            data_path,
#if defined(__MINGW32__)
            "abi",
            "GNU (mingw-w64)"
#else
            "abi",
            "Microsoft"
#endif
        };
        if (!report.write_json(json_path, facts, sizeof facts / sizeof facts[0])) {
            printf("zoz7-check: cannot write %s\n", json_path);
            return status == 0 ? 1 : status;
        }
    }
    zoz7::samples::free_sample_file(data.file);
    return status;
}
