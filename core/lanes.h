// Colours and directions a few lanes at a time.
//
// A lane is a value of its own: every arithmetic operation on these types is
// one IEEE operation per lane, rounded once, exactly what the same operation
// on a lone float or double gives, and no lane ever mixes with another except
// where a shuffle moves it whole. So the lit path may hold a colour in one
// register, or the directions of four lights in three, without changing a
// bit of any result.
//
// A colour keeps its fourth lane at 0, and every lane of four lights holds
// a light's values: nothing is ever computed from what is not a colour or a
// direction.
//
// The types are SSE2's, which the build requires on every x86 target; their
// arithmetic is written with the operators GCC and Clang give them, and what
// loads, moves, converts or compares lanes with SSE2's own operations.
#pragma once

#if !defined(__SSE2__)
#error "zoz7 is written for SSE2: build it for x86 with SSE2"
#endif

#include <emmintrin.h>

#include <cstddef>

#include "host/light.h"
#include "host/types.h"

namespace zoz7::lanes {

using Float4 = __m128;
using Double2 = __m128d;

inline Float4 from(OL_Color const& c) { return Float4{c.r, c.g, c.b, 0.0f}; }
inline OL_Color color(Float4 c) { return {c[0], c[1], c[2]}; }

// A light's colour: one load of the sample's first four floats (its colour
// and the direction's x), then the fourth lane cleared, on the bits. The lit
// path reads it only after the group's powers, when the light's stores of
// its sample have long reached the cache (see directions below).
inline Float4 light_color(OL_Light_Sample const& sample) {
    static_assert(offsetof(OL_Light_Sample, light_direction) == sizeof(OL_Color),
                  "the direction follows the colour");
    Float4 const first_four = _mm_loadu_ps(&sample.light_color.r);
    return _mm_and_ps(first_four, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
}

// The directions of four lights, one lane a light.
struct Directions {
    Float4 x, y, z;
};

// The directions of four samples in a row, each component read on its own.
// A light may write its sample in pieces of any size, and a load that spans
// two of them cannot take its bytes from the stores in flight: it waits for
// them to reach the cache, and samples are read right after their calls.
inline Directions directions(OL_Light_Sample const* four) {
    OL_Vector const& l0 = four[0].light_direction;
    OL_Vector const& l1 = four[1].light_direction;
    OL_Vector const& l2 = four[2].light_direction;
    OL_Vector const& l3 = four[3].light_direction;
    return {_mm_setr_ps(l0.x, l1.x, l2.x, l3.x), _mm_setr_ps(l0.y, l1.y, l2.y, l3.y),
            _mm_setr_ps(l0.z, l1.z, l2.z, l3.z)};
}

// Lanes 0 and 1, or 2 and 3, widened: every float is a double.
inline Double2 low(Float4 v) { return _mm_cvtps_pd(v); }
inline Double2 high(Float4 v) { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); }

// Two pairs of doubles rounded to floats, the low pair first.
inline Float4 rounded(Double2 low_pair, Double2 high_pair) {
    return _mm_movelh_ps(_mm_cvtpd_ps(low_pair), _mm_cvtpd_ps(high_pair));
}

// A float in memory as a weight for the three colour lanes, with 0 in the
// fourth. (Read from memory: built from a register, the zero lanes cost a
// round trip through the stack.)
inline Float4 weight(float const& w) {
    Float4 const w000 = _mm_load_ss(&w);
    return _mm_shuffle_ps(w000, w000, _MM_SHUFFLE(1, 0, 0, 0));
}

// A colour times a weight, each product rounded once: a float weight in
// float, a double one in double. The fourth lane is 0 times 0.
inline Float4 scaled(Float4 c, float const& w) { return c * weight(w); }
inline Float4 scaled(Float4 c, double const& w) {
    return rounded(low(c) * _mm_load1_pd(&w), high(c) * _mm_load_sd(&w));
}

// Bit k set where lane k is above the threshold (a NaN never is): lanes 0
// and 1 from the low pair, 2 and 3 from the high one.
inline unsigned above(Double2 low_pair, Double2 high_pair, double threshold) {
    Double2 const t = _mm_set1_pd(threshold);
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmpgt_pd(low_pair, t)) |
                                 _mm_movemask_pd(_mm_cmpgt_pd(high_pair, t)) << 2);
}

// Four lanes into four floats, or two pairs into four doubles, in lane
// order.
inline void store(float* to, Float4 v) { _mm_storeu_ps(to, v); }
inline void store(double* to, Double2 low_pair, Double2 high_pair) {
    _mm_storeu_pd(to, low_pair);
    _mm_storeu_pd(to + 2, high_pair);
}

}  // namespace zoz7::lanes
