// Host texture data and its handle.
#pragma once

#include "host/export.h"
#include "host/object.h"
#include "host/types.h"

struct OL_Rendition;

// Counted texture data. A material looks a texel up and then, by the two
// flags read after the lookup, modulates it with its own colour and/or
// blends the two by the texel's alpha.
class RUVOZ7_CLASS OL_Texture_Data : public OL_Counted {
public:
    virtual OL_RGBA lookup(OL_Parameter const* parameters, int parameter_count,
                           OL_Point const* point, OL_Vector const* normal,
                           OL_Rendition const* rendition) const = 0;

    bool blend = false;
    bool modulate = false;
};

// A handle owning one reference to texture data; null means no texture.
// Only the constructor is the host's. Copying, assigning and destroying a
// handle are the counting protocol, which is the library's own: inline, so
// that a plug-in imports nothing for them, and defined in core/counted.h,
// which whatever copies or destroys a handle includes (the compiler warns
// of a use without it, and the link fails).
class OL_Texture {
public:
    RUVOZ7_API OL_Texture();  // refers to no texture; a host constructor, so it may throw
    inline OL_Texture(OL_Texture const& other) noexcept;
    inline OL_Texture& operator=(OL_Texture const& other) noexcept;
    inline ~OL_Texture();

    OL_Texture_Data* data;
};

static_assert(sizeof(OL_Texture) == sizeof(void*), "a handle is one pointer");
