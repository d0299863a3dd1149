// Surfaces that show what is behind them: a sample's shaded surfaces laid
// front to back by their alpha, as a preview of a translucent material
// shows the floor behind it rather than a darker sphere.
//
// Each surface's colour is the library's shade result as it stands; only
// how the results are laid together is the preview's. A surface whose
// alpha (clamped to 0..1) is 1 hides everything behind it, so a scene with
// no alpha below 1 is shaded exactly as with the nearest surface alone.
#pragma once

#include <vector>

#include "tools/preview/render/world.h"

namespace zoz7::preview {

// One sample's surfaces laid together: the sums of colour times alpha times
// what is still seen through, of alpha times the same, and what is still
// seen through at the end, which the background gets.
struct Seen {
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
    double through = 1.0;
};

// From front (a surface of World::surface, hit or not) back to the first
// surface of alpha 1 or the last one on the line.
Seen see_through(World const& world, int panel, Surface const& front, double x, double y);

// The same, surface by surface, for the pick's account: each surface, its
// shade result and its share of the sample (alpha times what was still
// seen through it).
struct Seen_Layer {
    Surface surface;
    OL_RGBA colour{};
    double weight = 0.0;
};
std::vector<Seen_Layer> seen_layers(World const& world, int panel, Surface const& front, double x,
                                    double y);

}  // namespace zoz7::preview
