// The texture coordinates a sample of a surface gets: which sets there
// are, and what of them is fixed by an object rather than by each sample.
#pragma once

#include <array>

#include "tools/preview/scene/scene.h"

namespace zoz7::preview {

// The texture coordinates each sample gets, one OL_Parameter element each:
//   0 surface  sphere: longitude and latitude over 0..1 (u = 0.5 faces +z);
//              plane: distances along its two tangents, in scene units;
//              mesh: the OBJ's vt interpolated, or without them the
//              barycentric coordinates of corners 1 and 2
//   1 planar   sphere: x and y from the centre over the radius, mapped to
//              0..1; plane, mesh: as set 0
//   2 scaled   set 0 times 4
constexpr int uv_sets = 3;

// Set 2's factor over set 0.
constexpr double scaled_set_factor = 4.0;

// Unit tangents of a plane with the given unit normal: the first the x axis
// (the z axis for a plane facing nearly along x) made perpendicular to the
// normal, the second the normal across the first. A plane's texture
// coordinates run along them.
std::array<Vec3, 2> plane_tangents(Vec3 normal);

}  // namespace zoz7::preview
