// Helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "core/camera.h"
#include "host/ruvoz7.h"
#include "host/stand_in/stand_in.h"

namespace zoz7::test {

inline std::uint32_t bits(float x) {
    std::uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline std::uint64_t bits(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Always inlined: on 32-bit x86 a float returned from a call comes back on the
// x87 stack, which quiets a signalling NaN (an unoptimised build calls).
[[gnu::always_inline]] inline float float_from_bits(std::uint32_t u) {
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

using Bits4 = std::array<std::uint32_t, 4>;
using Bits3 = std::array<std::uint32_t, 3>;

inline Bits4 bits(OL_RGBA const& c) { return {bits(c.r), bits(c.g), bits(c.b), bits(c.a)}; }
inline Bits3 bits(OL_Color const& c) { return {bits(c.r), bits(c.g), bits(c.b)}; }
inline Bits3 bits(OL_Vector const& v) { return {bits(v.x), bits(v.y), bits(v.z)}; }

// Expected results are written as float literals and compared by their bits.
inline Bits4 bits4(float r, float g, float b, float a) {
    return {bits(r), bits(g), bits(b), bits(a)};
}
inline Bits3 bits3(float x, float y, float z) { return {bits(x), bits(y), bits(z)}; }

// Heap allocations (global operator new) made by the calling thread so far.
long heap_allocations();

// std::pow as the platform computes it, called when the test runs at the
// precision the library takes its powers at: written
// with constant arguments, std::pow is folded by the compiler, correctly
// rounded, and the platform's pow that the library calls may differ from
// that in the last bit (mingw-w64's and glibc's differ in about one case in
// a hundred).
double platform_pow(double x, double y);

// A test that drives the library through the stand-in host. It watches the
// global lock while it runs, and checks once the test and all its members are
// gone that no count changed outside the lock and no counted object is left.
class Host_Test : public ::testing::Test {
protected:
    Host_Test();
    ~Host_Test() override;

private:
    long live_at_start_;
    long changes_at_start_;
};

}  // namespace zoz7::test

inline std::ostream& operator<<(std::ostream& out, OL_RGBA const& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
