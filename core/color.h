// Arithmetic on colours and vectors.
//
// Each operation is one IEEE single-precision operation per component,
// rounded once to nearest; none normalises or checks its operands. The build
// keeps the compiler from fusing a product into a following sum, which would
// skip a rounding (see cmake/Arithmetic.cmake).
#pragma once

#include "host/types.h"

// The arithmetic below is exact only as IEEE operations of their own type.
#if defined(__FAST_MATH__)
#error "zoz7 relies on IEEE arithmetic: build it without -ffast-math"
#endif
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "zoz7 needs SSE2 arithmetic on 32-bit x86 (-msse2 -mfpmath=sse): x87 keeps excess precision"
#endif

namespace zoz7 {

inline OL_RGBA rgba(float r, float g, float b, float a) { return OL_RGBA{r, g, b, a}; }
inline OL_RGBA rgba(OL_Color c, float a) { return OL_RGBA{c.r, c.g, c.b, a}; }
inline OL_Color rgb(OL_RGBA c) { return OL_Color{c.r, c.g, c.b}; }

// The product channel by channel, alpha included.
inline OL_RGBA mul(OL_RGBA p, OL_RGBA q) { return {p.r * q.r, p.g * q.g, p.b * q.b, p.a * q.a}; }

// Flips the sign bit only: 0.0 becomes -0.0 and a NaN keeps its payload.
inline OL_Vector neg(OL_Vector v) { return {-v.x, -v.y, -v.z}; }

// Every float is a double: widening is exact.
inline OL_Point_D widen(OL_Vector v) {
    return {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)};
}

inline OL_Vector to_single(OL_Point_D p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// The exact product of two floats, which a double always holds; dot
// products add these in the grouping each material gives.
inline double product(float p, float q) { return static_cast<double>(p) * static_cast<double>(q); }

// Negative values and NaN of either sign become +0.0, values of 1.0 and more
// become 1.0, the rest keep every bit (so -0.0 stays -0.0).
inline float clamp_channel(float x) {
    if (!(x >= 0.0f)) {
        return 0.0f;
    }
    if (x >= 1.0f) {
        return 1.0f;
    }
    return x;
}

inline void clamp(OL_Color& c) {
    c.r = clamp_channel(c.r);
    c.g = clamp_channel(c.g);
    c.b = clamp_channel(c.b);
}

inline void clamp(OL_RGBA& c) {
    c.r = clamp_channel(c.r);
    c.g = clamp_channel(c.g);
    c.b = clamp_channel(c.b);
    c.a = clamp_channel(c.a);
}

}  // namespace zoz7
