// Hooks through which a tool can follow one shade call step by step.
//
// Each material's shading is written once, as a template over a Trace. The
// library's exported shade instantiates it with No_Trace, whose empty hooks
// compile away; zoz7-shade --explain instantiates the same code with a trace
// that writes each step down, so the account it prints is of the very
// computation the library makes.
#pragma once

#include <type_traits>

#include "host/light.h"
#include "host/texture.h"
#include "host/types.h"

namespace zoz7 {

enum class Stage { diffuse, specular, emission };

enum class Unlit_Reason { no_normal, no_light_list, not_opaque };

// What one light added to the lit sum.
struct Light_Step {
    int index;  // 0 is the head of the list
    OL_Light_Sample sample;
    bool ambient;
    OL_Color ambient_term;  // ambient lights only
    double incidence;       // N·L, unrounded; the light adds nothing unless > 0
    float d;                // N·L rounded
    OL_Color diffuse_term;
    OL_Vector reflection;  // R
    double highlight;      // R·V, unrounded; a highlight needs > the float 1e-6
    bool highlit;          // R·V above the threshold: a specular term
    double power;          // w, as the material uses it
    OL_Color specular_term;
    OL_Color sum;  // the lit sum after this light
};

struct No_Trace {
    void base(OL_RGBA const&) {}
    // looked_up: the texture was consulted; otherwise texture may be null,
    // or parameters or the index kept the lookup from happening.
    void stage(Stage, OL_Texture_Data const*, bool /*looked_up*/, OL_RGBA const& /*texel*/,
               OL_RGBA const& /*result*/) {}
    void unlit(Unlit_Reason) {}
    void lit(OL_Color const& /*start*/) {}
    void camera(OL_Vector const&) {}
    void face_normal(OL_Vector const& /*f*/, bool /*given*/, double /*facing*/) {}
    void normal(OL_Vector const& /*n*/, double /*agreement*/) {}
    void light(Light_Step const&) {}
    void result(OL_RGBA const&) {}
};

// Whether a trace follows the lights one by one: it has a light hook of its
// own, a plain member function. The lit path works out what only such a
// trace reads for it alone.
template <class Trace>
inline constexpr bool follows_lights =
    !std::is_same_v<decltype(&std::remove_cv_t<std::remove_reference_t<Trace>>::light),
                    decltype(&No_Trace::light)>;

}  // namespace zoz7
