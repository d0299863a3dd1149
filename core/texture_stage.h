// Laying a texel over a colour: replace, modulate, blend.
#pragma once

#include "core/color.h"
#include "host/texture.h"

namespace zoz7 {

// The flags of a texture as they were when its lookup returned.
struct Texel_Flags {
    bool modulate;
    bool blend;
};

// Modulation comes first; the blend weight is then the (possibly modulated)
// alpha t, and every channel, alpha included, becomes (1 − t) × under + t ×
// texel with 1 − t kept in double. Under is what the texel is laid over:
// the base colour in a diffuse stage, the stage's own colour in the others.
inline OL_RGBA lay_texel(Texel_Flags flags, OL_RGBA const& under, OL_RGBA texel) {
    OL_RGBA x = texel;
    if (flags.modulate) {
        x = mul(x, under);
    }
    if (flags.blend) {
        float const t = x.a;
        double const keep = 1.0 - static_cast<double>(t);
        auto mix = [&](float b, float s) {
            return static_cast<float>(keep * static_cast<double>(b)) + t * s;
        };
        x = rgba(mix(under.r, x.r), mix(under.g, x.g), mix(under.b, x.b), mix(under.a, x.a));
    }
    return x;
}

// The flags are read after the lookup, so call this with the texel the
// lookup returned.
inline OL_RGBA lay_texel(OL_Texture_Data const& texture, OL_RGBA const& under, OL_RGBA texel) {
    return lay_texel(Texel_Flags{texture.modulate, texture.blend}, under, texel);
}

}  // namespace zoz7
