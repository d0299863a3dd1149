// The materials, in the order the tools list them: the one list a new
// material joins (with an #include of its fields.h here).
//
// ZOZ7_MATERIALS(X) calls X(folder) once a material, in that order; each
// materials/<folder>/fields.h gives namespace zoz7::<folder> its Data and
// Handle types and its Record_Table, record. The build (the library's
// sources, the test suites, the fuzz targets: cmake/Materials.cmake) and
// fuzz/run read the X(folder) lines too, so keep them one a line.
#pragma once

#include "materials/basic_textured/fields.h"
#include "materials/complex/fields.h"
#include "materials/complex_textured/fields.h"

#define ZOZ7_MATERIALS(X) \
    X(basic_textured)     \
    X(complex)            \
    X(complex_textured)

namespace zoz7 {

#define ZOZ7_RECORD_OF(folder) &folder::record,
inline constexpr Record_Table const* records[] = {ZOZ7_MATERIALS(ZOZ7_RECORD_OF)};
#undef ZOZ7_RECORD_OF

inline constexpr int material_count = count_of(records);

}  // namespace zoz7
