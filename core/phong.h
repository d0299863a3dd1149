// The lit path that every material shares: orient the face normal toward the
// viewer, turn the normal to agree with it, and add each light's ambient, or
// diffuse and specular, term to the lit sum.
//
// The materials differ in a few details, which each one states in its own
// Model (see materials/*/shading.h):
//   facing(x, y, z)     the grouping of V·f, from the exact products of its
//   incidence(x, y, z)  x, y and z components, and likewise of N·L; these
//                       take a double or a pair of them
//   Power               what the specular power, a pow in double, is rounded
//                       to before it scales a colour: double or float
// and in the colours it hands in through Phong_Terms.
#pragma once

#include <cmath>
#include <type_traits>

#include "core/camera.h"
#include "core/color.h"
#include "core/float_environment.h"
#include "core/lanes.h"
#include "core/lights.h"
#include "core/trace.h"
#include "host/rendition.h"

namespace zoz7 {

struct Phong_Terms {
    OL_Color start;     // where the lit sum starts
    OL_Color ambient;   // what an ambient light's colour multiplies
    OL_Color diffuse;   // what a light's colour multiplies in the diffuse term
    OL_Color specular;  // what a light's colour multiplies in the highlight
    float exponent;
};

// The camera vector is the face normal when there is none; a face normal
// seen edge-on (V·f exactly 0) is kept as it is.
template <class Model, class Trace = No_Trace>
OL_Vector oriented_face_normal(OL_Vector const& v, OL_Vector const* face_normal,
                               Trace&& trace = Trace{}) {
    if (face_normal == nullptr) {
        trace.face_normal(v, false, 0.0);
        return v;
    }
    OL_Vector const& f = *face_normal;
    double const facing = Model::facing(product(v.x, f.x), product(v.y, f.y), product(v.z, f.z));
    OL_Vector const oriented = facing >= 0.0 ? f : neg(f);
    trace.face_normal(oriented, true, facing);
    return oriented;
}

// Unlike the face normal, a normal perpendicular to F is turned over.
template <class Trace = No_Trace>
OL_Vector oriented_normal(OL_Vector const& f, OL_Vector const& n, Trace&& trace = Trace{}) {
    double const agreement = (product(f.z, n.z) + product(f.y, n.y)) + product(n.x, f.x);
    OL_Vector const oriented = agreement > 0.0 ? n : neg(n);
    trace.normal(oriented, agreement);
    return oriented;
}

// Inlined into each material's shade: called, it takes its terms through
// memory and sets up again what the caller already holds. The caller's
// environment is the model's, and the host's calls go through it.
template <class Model, class Trace = No_Trace>
__attribute__((always_inline)) inline OL_Color phong(
    OL_Rendition const* rendition, OL_Light_List const& lights, OL_Vector const& normal,
    OL_Point const* point, OL_Parameter const* parameters, OL_Vector const* face_normal,
    Phong_Terms const& terms, Float_Environment& environment, Trace&& trace = Trace{}) {
    using lanes::above;
    using lanes::Directions;
    using lanes::Double2;
    using lanes::Float4;
    using lanes::high;
    using lanes::low;
    using lanes::rounded;
    using lanes::store;
    // Compared as a float: the threshold is the float nearest one millionth.
    static constexpr double specular_threshold = static_cast<double>(1e-6f);
    using Power = typename Model::Power;

    trace.lit(terms.start);
    // A camera without data has the host allocate it, in the host's state,
    // as the query would first.
    OL_Camera& camera = rendition->data->view->camera;
    if (camera.data == nullptr) {
        Float_Environment::Host_Calls const host(environment);
        Camera_Data_Query::allocate_single_precision(camera);
    }
    OL_Vector const v = camera.camera_vector();
    trace.camera(v);
    OL_Vector const f = oriented_face_normal<Model>(v, face_normal, trace);
    OL_Vector const n = oriented_normal(f, normal, trace);

    Float4 sum = lanes::from(terms.start);
    Float4 const ambient = lanes::from(terms.ambient);
    Float4 const diffuse = lanes::from(terms.diffuse);
    Float4 const specular = lanes::from(terms.specular);

    // The lights are taken a group at a time, in four steps:
    //   1. each one's illuminate, in list order;
    //   2. their dot products, four lights at a time in SSE2 lanes (a light
    //      to a lane) when there are eight or more, otherwise one at a time;
    //   3. the powers of those with a highlight, back to back;
    //   4. in list order, each light's terms into the lit sum.
    // A pow is what a light costs most, and only the sum waits for it, so a
    // group's powers can all be under way at once. Nothing but the sum
    // carries from one light to the next, so the calls, their arguments and
    // order, every light's values and the order of the additions are exactly
    // those of taking one light at a time.
    constexpr int group = 16;
    static_assert(group % 4 == 0, "step 2 takes the lights four at a time");
    OL_Light_Sample samples[group];
    Light_Cursor cursor = &lights.head;
    OL_Light const* light = first(lights, cursor);
    for (int index = 0; light->data != nullptr;) {
        int count = 0;
        {
            Float_Environment::Host_Calls const host(environment);
            for (; count < group && light->data != nullptr; ++count, light = next(lights, cursor)) {
                samples[count] = light->data->illuminate(rendition, &n, point, parameters);
            }
        }

        // Bit k of lit: light k has N·L > 0; of highlit: R·V is above the
        // threshold as well. N·L > 0 rules the ambient test out: an ambient
        // direction makes every product of N·L zero or NaN.
        unsigned lit = 0;
        unsigned highlit = 0;
        float d[group];           // N·L rounded
        float rounded_rv[group];  // R·V rounded: what the power raises
        // For a trace only:
        double incidence[group];  // N·L, unrounded
        double highlight[group];  // R·V, unrounded
        float reflection[3][group];
        // Four at a time once there are eight or more: with fewer, the sample
        // waits on each light's chain of steps more than on the work, and
        // taking them one at a time finishes sooner.
        int const in_fours = count >= 8 ? count - count % 4 : 0;
        // N and V in pairs of doubles: every float is a double.
        Double2 const n_x = _mm_set1_pd(static_cast<double>(n.x));
        Double2 const n_y = _mm_set1_pd(static_cast<double>(n.y));
        Double2 const n_z = _mm_set1_pd(static_cast<double>(n.z));
        Double2 const v_x = _mm_set1_pd(static_cast<double>(v.x));
        Double2 const v_y = _mm_set1_pd(static_cast<double>(v.y));
        Double2 const v_z = _mm_set1_pd(static_cast<double>(v.z));
        // R·V as (R.z·V.z + R.y·V.y) + R.x·V.x, from the exact products, in
        // every material; for a double or a pair of them.
        auto const highlight_of = [](auto x, auto y, auto z) { return (z + y) + x; };
        for (int k = 0; k < in_fours; k += 4) {
            Directions const l = lanes::directions(&samples[k]);
            Double2 const nl01 = Model::incidence(low(l.x) * n_x, low(l.y) * n_y, low(l.z) * n_z);
            Double2 const nl23 =
                Model::incidence(high(l.x) * n_x, high(l.y) * n_y, high(l.z) * n_z);
            Float4 const dk = rounded(nl01, nl23);
            // Mirror direction R = 2(N·L)N − L, with N·L rounded, unnormalised
            // like everything else; 2N is exact.
            Directions const r{(2.0f * n.x) * dk - l.x, (2.0f * n.y) * dk - l.y,
                               (2.0f * n.z) * dk - l.z};
            Double2 const rv01 = highlight_of(low(r.x) * v_x, low(r.y) * v_y, low(r.z) * v_z);
            Double2 const rv23 = highlight_of(high(r.x) * v_x, high(r.y) * v_y, high(r.z) * v_z);
            lit |= above(nl01, nl23, 0.0) << k;
            highlit |= above(rv01, rv23, specular_threshold) << k;
            store(&d[k], dk);
            store(&rounded_rv[k], rounded(rv01, rv23));
            if constexpr (follows_lights<Trace>) {
                store(&incidence[k], nl01, nl23);
                store(&highlight[k], rv01, rv23);
                store(&reflection[0][k], r.x);
                store(&reflection[1][k], r.y);
                store(&reflection[2][k], r.z);
            }
        }
        // The rest one at a time: the same steps in plain floats and doubles.
        for (int k = in_fours; k < count; ++k) {
            OL_Vector const& l = samples[k].light_direction;
            double const nl =
                Model::incidence(product(l.x, n.x), product(l.y, n.y), product(l.z, n.z));
            float const dk = static_cast<float>(nl);
            OL_Vector const r{(2.0f * n.x) * dk - l.x, (2.0f * n.y) * dk - l.y,
                              (2.0f * n.z) * dk - l.z};
            double const rv = highlight_of(product(r.x, v.x), product(r.y, v.y), product(r.z, v.z));
            lit |= unsigned{nl > 0.0} << k;
            highlit |= unsigned{rv > specular_threshold} << k;
            d[k] = dk;
            rounded_rv[k] = static_cast<float>(rv);
            if constexpr (follows_lights<Trace>) {
                incidence[k] = nl;
                highlight[k] = rv;
                reflection[0][k] = r.x;
                reflection[1][k] = r.y;
                reflection[2][k] = r.z;
            }
        }
        highlit &= lit;

        // The pows back to back, each kept as it returns, a double; then,
        // apart, each rounded where the material's power is a float. Rounded
        // as it returns, a float power stands between one pow and the next;
        // rounded where its term takes it, the term waits there for the
        // pow's store (under wine, 130 ns a sample).
        double power[group];
        if (highlit != 0) {
            // Only around the powers: nothing else of the library computes
            // on the x87, and the host's calls run in its own state.
            Float_Environment::Powers const powers;
            for (int k = 0; k < count; ++k) {
                if ((highlit >> k & 1) != 0) {
                    power[k] = std::pow(static_cast<double>(rounded_rv[k]),
                                        static_cast<double>(terms.exponent));
                }
            }
        }
        constexpr bool double_power = std::is_same_v<Power, double>;
        Power rounded_power[group];
        if constexpr (!double_power) {
            for (int k = 0; k < count; ++k) {
                if ((highlit >> k & 1) != 0) {
                    rounded_power[k] = static_cast<Power>(power[k]);
                }
            }
        }

        for (int k = 0; k < count; ++k, ++index) {
            Light_Step step{};
            Float4 const lc = lanes::light_color(samples[k]);
            if ((lit >> k & 1) != 0) {
                // Diffuse: (Lc ⊙ C) × d.
                Float4 const diffuse_term = lc * diffuse * lanes::weight(d[k]);
                sum += diffuse_term;
                if ((highlit >> k & 1) != 0) {
                    // Specular: (Lc ⊙ specular) × (R·V)^exponent.
                    Power const pk = [&] {
                        if constexpr (double_power) {
                            return power[k];
                        } else {
                            return rounded_power[k];
                        }
                    }();
                    Float4 const specular_term = lanes::scaled(lc * specular, pk);
                    sum += specular_term;
                    step.highlit = true;
                    step.power = static_cast<double>(pk);
                    step.specular_term = lanes::color(specular_term);
                }
                step.d = d[k];
                step.diffuse_term = lanes::color(diffuse_term);
            } else if (is_ambient(samples[k])) {
                // Ambient: the light's colour times the material's ambient colour.
                Float4 const ambient_term = lc * ambient;
                sum += ambient_term;
                step.ambient = true;
                step.ambient_term = lanes::color(ambient_term);
            }
            // Otherwise the light is behind the surface, edge-on or NaN: it
            // adds nothing at all.
            if constexpr (follows_lights<Trace>) {
                if (!step.ambient) {
                    step.incidence = incidence[k];
                }
                if ((lit >> k & 1) != 0) {
                    step.reflection = {reflection[0][k], reflection[1][k], reflection[2][k]};
                    step.highlight = highlight[k];
                }
                step.index = index;
                step.sample = samples[k];
                step.sum = lanes::color(sum);
                trace.light(step);
            }
        }
    }
    return lanes::color(sum);
}

}  // namespace zoz7
