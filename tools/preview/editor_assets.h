// The editor's page, built into the program (embed_files.cmake writes the
// bytes from tools/preview/editor/), so that nothing is fetched to show it.
#pragma once

#include <cstddef>

namespace zoz7::preview {

struct Editor_Asset {
    char const* path;  // "/index.html"
    char const* type;  // its Content-Type
    unsigned char const* bytes;
    std::size_t size;
};

extern Editor_Asset const editor_assets[];
extern std::size_t const editor_asset_count;

}  // namespace zoz7::preview
