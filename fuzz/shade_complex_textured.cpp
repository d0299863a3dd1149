// Fuzz target: the complex textured material's shade with arbitrary bits in every
// field, argument, texel, light and camera vector (layout: fuzz/shade_fuzz.h).
#include "fuzz/records.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    using namespace zoz7::fuzz;
    run<OL_Complex_Textured_Material, OL_Complex_Textured_Material_Data, Complex_Textured_Record>(
        data, size, [](auto const& r, auto& d, Call* call) { apply(r, d, call); },
        [](auto const& r, auto const& d, Call const& call) { check(r, d, call); });
    return 0;
}
