#include "tools/preview/render/texture_coordinates.h"

#include <cmath>

namespace zoz7::preview {

std::array<Vec3, 2> plane_tangents(Vec3 normal) {
    Vec3 const e = std::fabs(normal.x) < 0.9 ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 0.0, 1.0};
    Vec3 const t1 = normalized(e - normal * dot(normal, e));
    return {t1, cross(normal, t1)};
}

}  // namespace zoz7::preview
