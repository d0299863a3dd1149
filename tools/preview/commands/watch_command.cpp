#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "tools/preview/commands/render_command.h"
#include "tools/preview/errors.h"
#include "tools/preview/files/output_target.h"
#include "tools/preview/image/png_io.h"

namespace zoz7::preview {

int watch_command(Options const& o) {
    try {
        // A bad -o is the command line's fault, which no edit mends.
        output_target(o.output, {*o.scene});
    } catch (File_Error const& e) {
        std::fprintf(stderr, "zoz7-preview: %s\n", e.what());
        return 2;
    }
    return watch(*o.scene, [&](std::vector<std::string>& files, Files_Read const& files_read) {
        try {
            return render_command(o, &files, files_read) != output_lost;
        } catch (std::bad_alloc const&) {
            std::fprintf(stderr, "zoz7-preview: out of memory\n");
            return true;
        }
    });
}

}  // namespace zoz7::preview
