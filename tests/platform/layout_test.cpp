// The records' layout, which applications and the host rely on field by
// field: checked at compile time on every target. Offsets are taken from the
// first field, so that the same checks hold whatever the size of a pointer;
// on 32-bit x86, the host's platform, the absolute offsets are checked too.
#include <cstddef>
#include <cstdint>

#include "host/ruvoz7.h"
#include "materials/basic_textured/material.h"
#include "materials/complex/material.h"
#include "materials/complex_textured/material.h"

// offsetof on classes with virtual functions: what GCC and Clang give is
// the layout the compiler uses, which is exactly what is checked here.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif

namespace {

constexpr std::size_t pointer = sizeof(void*);

constexpr std::size_t align_up(std::size_t offset, std::size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

// Where a derived class's first field goes when it follows the counted base
// directly: just after the reference count.
constexpr std::size_t after_count = offsetof(OL_Counted, reference_count) + sizeof(std::int32_t);

template <class Field>
constexpr std::size_t first_field_offset() {
    return align_up(after_count, alignof(Field));
}

// ---- Value records -----------------------------------------------------------

static_assert(sizeof(OL_RGBA) == 16 && offsetof(OL_RGBA, g) == 4 && offsetof(OL_RGBA, b) == 8 &&
              offsetof(OL_RGBA, a) == 12);
static_assert(sizeof(OL_Color) == 12 && offsetof(OL_Color, g) == 4 && offsetof(OL_Color, b) == 8);
static_assert(sizeof(OL_Vector) == 12 && offsetof(OL_Vector, y) == 4 &&
              offsetof(OL_Vector, z) == 8);
static_assert(sizeof(OL_Point) == 12 && offsetof(OL_Point, z) == 8);
static_assert(sizeof(OL_Point_D) == 24 && offsetof(OL_Point_D, y) == 8 &&
              offsetof(OL_Point_D, z) == 16);
static_assert(sizeof(float) == 4 && sizeof(double) == 8 && sizeof(int) == 4);

static_assert(sizeof(OL_Light_Sample) == 28);
static_assert(offsetof(OL_Light_Sample, light_color) == 0 &&
              offsetof(OL_Light_Sample, light_direction) == 12 &&
              offsetof(OL_Light_Sample, reserved) == 24);

static_assert(sizeof(OL_Precision) == 4 && sizeof(OL_Shader_Type) == 4);

// ---- Handles and host records ------------------------------------------------------

static_assert(sizeof(OL_Texture) == pointer && sizeof(OL_Material) == pointer &&
              sizeof(OL_Camera) == pointer && sizeof(OL_Light) == pointer &&
              sizeof(OL_Rendition) == pointer);
static_assert(sizeof(OL_Basic_Textured_Material) == pointer &&
              sizeof(OL_Complex_Material) == pointer &&
              sizeof(OL_Complex_Textured_Material) == pointer);

// Counted: the vtable pointer, then the 32-bit count.
static_assert(offsetof(OL_Counted, reference_count) == pointer &&
              sizeof(OL_Counted::reference_count) == 4);
static_assert(sizeof(OL_Material_Data) == align_up(after_count, alignof(OL_Material_Data)),
              "the host's data bases add no fields");

// Texture data: the two flag bytes, blend then modulate, after the count.
static_assert(sizeof(bool) == 1);
static_assert(offsetof(OL_Texture_Data, blend) == after_count &&
              offsetof(OL_Texture_Data, modulate) == after_count + 1);

// Camera data: the precision, then the vector as floats, then as doubles.
static_assert(offsetof(OL_Camera_Data, precision) == after_count);
static_assert(offsetof(OL_Camera_Data, camera_vector) == after_count + 4);
static_assert(offsetof(OL_Camera_Data, camera_vector_d) ==
              align_up(after_count + 16, alignof(OL_Point_D)));

static_assert(offsetof(OL_Rendition_Data, view) == 0 &&
              offsetof(OL_Rendition_Data, lighting) == pointer);
static_assert(offsetof(OL_View_State, camera) == 0 && offsetof(OL_Lighting_State, light_list) == 0);
static_assert(offsetof(OL_Light_Node, next) == 0 && offsetof(OL_Light_Node, light) == pointer);
static_assert(offsetof(OL_Light_List, head) == 0 && offsetof(OL_Light_List, end) == pointer);
static_assert(offsetof(Varuv_Global, lock) == 0, "the global lock is VARUV's first member");

// ---- Basic textured record -------------------------------------------------------

using Basic = OL_Basic_Textured_Material_Data;
constexpr std::size_t basic = offsetof(Basic, texture);
static_assert(basic == first_field_offset<OL_Texture>(), "the fields follow the base");
static_assert(offsetof(Basic, diffuse_color) - basic == pointer);
static_assert(offsetof(Basic, specular_color) - basic == pointer + 12);
static_assert(offsetof(Basic, specular_exponent) - basic == pointer + 24);
static_assert(sizeof(Basic) == align_up(basic + pointer + 28, alignof(Basic)));

// ---- Complex record: twenty floats in a row -----------------------------------------

using Complex = OL_Complex_Material_Data;
constexpr std::size_t complex = offsetof(Complex, diffuse_color);
static_assert(complex == first_field_offset<OL_Color>(), "the fields follow the base");
static_assert(offsetof(Complex, ambient_color) - complex == 12);
static_assert(offsetof(Complex, specular_color) - complex == 24);
static_assert(offsetof(Complex, color_4) - complex == 36);
static_assert(offsetof(Complex, color_5) - complex == 48);
static_assert(offsetof(Complex, emission_color) - complex == 60);
static_assert(offsetof(Complex, specular_exponent) - complex == 72);
static_assert(offsetof(Complex, opacity) - complex == 76);
static_assert(sizeof(Complex) == align_up(complex + 80, alignof(Complex)));

// ---- Complex textured record: seven textures, seven indices, then the floats ---------

using Textured = OL_Complex_Textured_Material_Data;
constexpr std::size_t textured = offsetof(Textured, texture);
static_assert(textured == first_field_offset<OL_Texture>(), "the fields follow the base");
static_assert(textured == basic, "texture sits where the basic textured record has it");
static_assert(offsetof(Textured, specular_texture) - textured == 1 * pointer);
static_assert(offsetof(Textured, texture_3) - textured == 2 * pointer);
static_assert(offsetof(Textured, texture_4) - textured == 3 * pointer);
static_assert(offsetof(Textured, emission_texture) - textured == 4 * pointer);
static_assert(offsetof(Textured, texture_6) - textured == 5 * pointer);
static_assert(offsetof(Textured, texture_7) - textured == 6 * pointer);
constexpr std::size_t indices = 7 * pointer;
static_assert(offsetof(Textured, texture_index) - textured == indices);
static_assert(offsetof(Textured, specular_texture_index) - textured == indices + 4);
static_assert(offsetof(Textured, texture_3_index) - textured == indices + 8);
static_assert(offsetof(Textured, texture_4_index) - textured == indices + 12);
static_assert(offsetof(Textured, emission_texture_index) - textured == indices + 16);
static_assert(offsetof(Textured, texture_6_index) - textured == indices + 20);
static_assert(offsetof(Textured, texture_7_index) - textured == indices + 24);
constexpr std::size_t colors = indices + 28;
static_assert(offsetof(Textured, diffuse_color) - textured == colors);
static_assert(offsetof(Textured, ambient_color) - textured == colors + 12);
static_assert(offsetof(Textured, specular_color) - textured == colors + 24);
static_assert(offsetof(Textured, color_4) - textured == colors + 36);
static_assert(offsetof(Textured, color_5) - textured == colors + 48);
static_assert(offsetof(Textured, emission_color) - textured == colors + 60);
static_assert(offsetof(Textured, specular_exponent) - textured == colors + 72);
static_assert(offsetof(Textured, opacity) - textured == colors + 76);
static_assert(offsetof(Textured, scalar_3) - textured == colors + 80);
static_assert(sizeof(Textured) == align_up(textured + colors + 84, alignof(Textured)));

// ---- 32-bit x86: the host's own layout -----------------------------------------

#if defined(__i386__) || defined(_M_IX86)
static_assert(pointer == 4);
static_assert(after_count == 8 && sizeof(OL_Material_Data) == 8);
static_assert(offsetof(OL_Camera_Data, camera_vector_d) == 24 && sizeof(OL_Camera_Data) == 48);
static_assert(basic == 8 && offsetof(Basic, specular_exponent) == 36 && sizeof(Basic) == 40);
static_assert(complex == 8 && offsetof(Complex, opacity) == 84 && sizeof(Complex) == 88);
static_assert(textured == 8 && offsetof(Textured, texture_index) == 36 &&
              offsetof(Textured, diffuse_color) == 64 && offsetof(Textured, scalar_3) == 144 &&
              sizeof(Textured) == 148);
#endif

}  // namespace
