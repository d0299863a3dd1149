// A scene to a picture: its pixels, its PNG file's bytes and what it
// warns of. The command line, --watch, the editor's server and the
// benchmarks all make their pictures here, so that one scene gives the
// same bytes and the same warnings whichever asks for it; each adds only
// its own part (the file written whole, the HTTP answer, the timing).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/preview/image/png_io.h"
#include "tools/preview/render/world.h"

namespace zoz7::preview {

// Something a picture warns of; the picture and the exit status stay what
// they are.
struct Note {
    enum class Kind {
        scene,             // what reading the scene found (an MTL file's ignored statements)
        unset_base_color,  // a material whose base colour is black (see unset_base_colors)
        idle_sweep,        // a sweep whose panels would all look the same
        no_labels,         // a sweep's labels could not be drawn
    };
    Kind kind;
    std::string material;  // unset_base_color's
    std::string text;      // as zoz7-preview prints it, after "zoz7-preview: "
};

// What the scene and its sweeps warn of before any pixel is shaded, in the
// order zoz7-preview prints it: the scene's warnings, the materials whose
// base colour is black (but for those a sweep of diffuse_color sets), the
// sweeps that change nothing.
std::vector<Note> scene_notes(Scene_Setup const& scene, std::vector<Sweep> const& sweeps);

struct Render_Request {
    int threads = 0;  // 0: one a core (World::threads_for)
    Encoding encoding = Encoding::linear;
    Priority priority = Priority::full;  // against the other pictures made at once
    // Called on the calling thread with the rows done; see World::render.
    std::function<void(int done, int total)> progress;
    // Once true, the render stops between rows and the picture comes back
    // cancelled, unencoded.
    std::atomic<bool> const* cancel = nullptr;
    // Called with each note as soon as it is known, on the calling thread:
    // those of scene_notes before the render, a sweep's missing labels after it.
    std::function<void(Note const&)> noted;
};

struct Picture {
    Rgba8_Image image;
    std::vector<std::uint8_t> png;  // the file, in the world's encoding
    std::vector<Note> notes;
    int threads = 1;  // what it was rendered on at most: as asked, up to the pool's and the rows
    bool cancelled = false;
};

// Builds the scene's world, one panel for each value of the sweeps
// (parse_sweeps' order), renders it (the PNG's bands encoded as their rows
// are done), draws the sweeps' labels over it on this thread, so that the
// number of threads changes no byte, and encodes the file. Throws
// File_Error for what libpng refuses, and std::bad_alloc.
Picture render_picture(Scene_Setup const& scene, std::vector<Sweep> const& sweeps,
                       Render_Request const& request);

}  // namespace zoz7::preview
