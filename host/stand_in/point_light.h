// A point light's sample, written once for both stand-in hosts (the one of
// the Microsoft ABI build has no standard library), so that they light a
// sample alike to the bit: the unit direction from the point toward the
// light, and the colour divided by constant + linear d + quadratic d² at the
// distance d, worked in double and rounded once per channel, d in the
// seventh float. Black with a zero direction at the light itself, or where
// the attenuation is not a positive finite number. A null point stands for
// the origin.
#pragma once

#include <emmintrin.h>

#include "host/light.h"

namespace stand_in {

inline OL_Light_Sample point_light_sample(OL_Color color, OL_Point position, double constant,
                                          double linear, double quadratic, OL_Point const* point) {
    // SSE2's square root: one correctly rounded operation, like std::sqrt.
    auto const square_root = [](double x) {
        return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x)));
    };
    auto const finite = [](double x) { return x - x == 0.0; };
    OL_Point const from = point != nullptr ? *point : OL_Point{0.0f, 0.0f, 0.0f};
    double const dx = static_cast<double>(position.x) - static_cast<double>(from.x);
    double const dy = static_cast<double>(position.y) - static_cast<double>(from.y);
    double const dz = static_cast<double>(position.z) - static_cast<double>(from.z);
    double const d = square_root(dx * dx + dy * dy + dz * dz);
    double const falloff = constant + linear * d + quadratic * d * d;
    if (!(d > 0.0) || !finite(d) || !(falloff > 0.0) || !finite(falloff)) {
        return {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, static_cast<float>(d)};
    }
    double const w = 1.0 / falloff;
    return {{static_cast<float>(static_cast<double>(color.r) * w),
             static_cast<float>(static_cast<double>(color.g) * w),
             static_cast<float>(static_cast<double>(color.b) * w)},
            {static_cast<float>(dx / d), static_cast<float>(dy / d), static_cast<float>(dz / d)},
            static_cast<float>(d)};
}

}  // namespace stand_in
