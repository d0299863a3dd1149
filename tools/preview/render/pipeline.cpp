#include "tools/preview/render/pipeline.h"

#include <algorithm>
#include <optional>

#include "tools/preview/image/png_encode.h"
#include "tools/preview/render/parallel.h"
#include "tools/preview/render/text_chunks.h"

namespace zoz7::preview {

std::vector<Note> scene_notes(Scene_Setup const& scene, std::vector<Sweep> const& sweeps) {
    std::vector<Note> notes;
    for (std::string const& w : scene.warnings) notes.push_back({Note::Kind::scene, {}, w});
    for (std::string const& name : unset_base_colors(scene)) {
        // A sweep of diffuse_color sets it on the materials it reaches.
        bool const swept = std::any_of(sweeps.begin(), sweeps.end(), [&](Sweep const& s) {
            return s.field == "diffuse_color" && (s.material.empty() || s.material == name);
        });
        if (!swept) {
            notes.push_back({Note::Kind::unset_base_color, name, unset_base_color_warning(name)});
        }
    }
    for (Sweep const& s : sweeps) {
        if (auto const idle = idle_sweep(s, scene)) {
            notes.push_back({Note::Kind::idle_sweep, {}, "warning: " + *idle});
        }
    }
    return notes;
}

Picture render_picture(Scene_Setup const& scene, std::vector<Sweep> const& sweeps,
                       Render_Request const& request) {
    Picture picture;
    auto note = [&](Note n) {
        if (request.noted) request.noted(n);
        picture.notes.push_back(std::move(n));
    };
    for (Note& n : scene_notes(scene, sweeps)) note(std::move(n));
    World world(scene, sweeps, request.threads, request.priority);
    world.set_encoding(request.encoding);
    picture.threads = world.threads_for(request.threads);
    Png_Bands bands(world.width(), world.height());
    picture.image =
        world.render(picture.threads, request.progress, request.cancel, &bands, request.priority);
    // The pool has a thread a core: a render asked for more runs on those.
    picture.threads = std::min(picture.threads, std::max(1, static_cast<int>(pool_threads()) + 1));
    if (request.cancel != nullptr && request.cancel->load()) {
        picture.cancelled = true;
        return picture;
    }
    if (std::optional<std::string> const why = world.draw_labels(picture.image)) {
        note({Note::Kind::no_labels,
              {},
              "warning: " + *why +
                  "; the picture has no labels (its PNG text chunk \"Panels\" says which panel "
                  "is which)"});
    }
    picture.png = bands.finish(picture.image, png_text_chunks(world), picture.threads,
                               request.encoding, request.priority);
    return picture;
}

}  // namespace zoz7::preview
