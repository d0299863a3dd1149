#include "tools/preview/render/see_through.h"

namespace zoz7::preview {
namespace {

// Calls visit(surface, colour, alpha, through) front to back, through being
// what is still seen of the surface; returns what is seen past them all.
// The first surface's through is exactly 1, so its terms are the very
// products of a single surface over the background.
template <class Visit>
double walk(World const& world, int panel, Surface const& front, double x, double y,
            Visit&& visit) {
    double through = 1.0;
    for (Surface s = front; s.hit; s = world.surface_behind(x, y, s)) {
        OL_RGBA const c = world.shade(panel, s);
        double const alpha = clamp01(static_cast<double>(c.a));
        visit(s, c, alpha, through);
        through *= 1.0 - alpha;
        if (!(through > 0.0)) break;
    }
    return through;
}

}  // namespace

Seen see_through(World const& world, int panel, Surface const& front, double x, double y) {
    Seen seen;
    seen.through = walk(world, panel, front, x, y,
                        [&](Surface const&, OL_RGBA const& c, double alpha, double through) {
                            seen.r += static_cast<double>(c.r) * alpha * through;
                            seen.g += static_cast<double>(c.g) * alpha * through;
                            seen.b += static_cast<double>(c.b) * alpha * through;
                            seen.a += alpha * through;
                        });
    return seen;
}

std::vector<Seen_Layer> seen_layers(World const& world, int panel, Surface const& front, double x,
                                    double y) {
    std::vector<Seen_Layer> layers;
    walk(world, panel, front, x, y,
         [&](Surface const& s, OL_RGBA const& c, double alpha, double through) {
             layers.push_back({s, c, alpha * through});
         });
    return layers;
}

}  // namespace zoz7::preview
