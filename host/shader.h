// Host bases of every material: shader data, material data and the material
// handle.
#pragma once

#include <cstdint>

#include "host/export.h"
#include "host/object.h"
#include "host/texture.h"
#include "host/types.h"

struct OL_Rendition;

enum class OL_Shader_Type : std::int32_t {
    unknown = 0,
    complex = 2,
    basic_textured = 3,
    complex_textured = 4,
};

// The virtual operations appear in the order every material provides them:
// destructor, copy, type, diffuse_texture, shade; shade_d is the host's.
class RUVOZ7_CLASS OL_Shader_Data : public OL_Counted {
public:
    RUVOZ7_MEMBER ~OL_Shader_Data() override;

    // A new object with the same settings and a count of 0.
    virtual OL_Counted* copy() const = 0;
    RUVOZ7_MEMBER virtual OL_Shader_Type type() const;
    virtual OL_Texture diffuse_texture() const = 0;
    virtual OL_RGBA shade(OL_Rendition const* rendition, OL_Vector const* normal,
                          OL_Point const* point, OL_RGBA const* color,
                          OL_Parameter const* parameters, int parameter_count,
                          OL_Vector const* face_normal) const = 0;
    // Double-precision point: the host rounds it and calls shade.
    RUVOZ7_MEMBER virtual OL_RGBA shade_d(OL_Rendition const* rendition, OL_Vector const* normal,
                                          OL_Point_D const* point, OL_RGBA const* color,
                                          OL_Parameter const* parameters, int parameter_count,
                                          OL_Vector const* face_normal) const;

protected:
    RUVOZ7_MEMBER OL_Shader_Data();
};

class RUVOZ7_CLASS OL_Material_Data : public OL_Shader_Data {
public:
    RUVOZ7_MEMBER OL_Material_Data();
    RUVOZ7_MEMBER ~OL_Material_Data() override;

protected:
    // The base part of a copy: built by the host's OL_Shader_Data(), so
    // nothing of the source's base (its count above all) is carried over.
    // Inline and unmarked, because the host offers no such constructor of
    // its own.
    struct Copy_Base {};
    explicit OL_Material_Data(Copy_Base) : OL_Shader_Data() {}
};

// A handle owning one reference to material data; null means no data. As
// with OL_Texture, only the constructor is the host's; the rest is the
// library's counting, inline in core/counted.h.
class OL_Material {
public:
    RUVOZ7_API OL_Material();  // may leave a data reference in the handle
    inline OL_Material(OL_Material const& other) noexcept;
    inline OL_Material& operator=(OL_Material const& other) noexcept;
    inline ~OL_Material();

    OL_Material_Data* data;
};

static_assert(sizeof(OL_Material) == sizeof(void*), "a handle is one pointer");
