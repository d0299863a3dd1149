// Fuzz target: the basic textured material's shade with arbitrary bits in every
// field, argument, texel, light and camera vector (layout: fuzz/shade_fuzz.h).
#include "fuzz/records.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    namespace material = zoz7::basic_textured;
    zoz7_fuzz::run_shade<material::Handle, material::Data, material::record>(data, size);
    return 0;
}
