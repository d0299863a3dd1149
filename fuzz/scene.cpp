// Fuzz target: zoz7-preview's scene reader, and the world it builds, shaded
// at a few pixels. Image paths resolve in ZOZ7_FUZZ_IMAGES, a folder of a
// few small files; an input whose strings could name a file elsewhere is
// skipped, so that the fuzzer reads no device or large file.
#include "tools/preview/scene/scene.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "tools/common/numbers.h"
#include "tools/preview/render/world.h"

namespace {

[[noreturn]] void fail(char const* what) {
    std::fprintf(stderr, "zoz7 fuzz: %s\n", what);
    std::abort();
}

// Parsed leniently here only to look at its strings (the reader parses
// strictly, so what fails here fails there): a '/' in any of them, however
// escaped, could name a file outside the images folder.
bool names_only_local_files(std::string_view text) {
    zoz7::tools::json const parsed = zoz7::tools::json::parse(text, nullptr, false);
    return parsed.is_discarded() || parsed.dump().find('/') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    if (!names_only_local_files(text)) {
        return 0;
    }
    long const live = stand_in::counters().live_objects;
    try {
        zoz7::preview::Scene_Setup setup =
            zoz7::preview::parse_scene(text, ZOZ7_FUZZ_IMAGES, "fuzz");
        // A few pixels tell as much as a whole picture, far sooner.
        setup.width = setup.width < 4 ? setup.width : 4;
        setup.height = setup.height < 4 ? setup.height : 4;
        zoz7::preview::World const world(setup);
        for (int y = 0; y < world.height(); y += 3) {
            for (int x = 0; x < world.width(); x += 3) {
                world.pixel(x, y);
            }
        }
    } catch (zoz7::preview::Description_Error const&) {
        // A scene the preview refuses with a message: a fine answer.
    } catch (zoz7::preview::File_Error const&) {
    }
    if (stand_in::counters().live_objects != live) {
        fail("counted objects left after the scene");
    }
    return 0;
}
