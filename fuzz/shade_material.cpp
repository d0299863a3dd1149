// Fuzz target: a material's shade with arbitrary bits in every field,
// argument, texel, light and camera vector (layout: fuzz/shade_fuzz.h).
// Built once a material, with ZOZ7_FUZZ_MATERIAL its folder's name.
#include "fuzz/records.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    namespace material = zoz7::ZOZ7_FUZZ_MATERIAL;
    zoz7::fuzz::run_shade<material::Handle, material::Data, material::record>(data, size);
    return 0;
}
