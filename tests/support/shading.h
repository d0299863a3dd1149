// A fixture that shades one material through the stand-in host: a scene with
// a camera and a light list, a material handle, and a log of the host calls
// that each shade call makes. Also what every material's shading tests share:
// the checks of the light calls and of the cost of a shade call, and the
// cases of orientation and of the highlight threshold that no material's
// rules tell apart.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace zoz7::test {

constexpr float big = 0x1p34f;     // half an ulp of big is small: big + small == big
constexpr float small = 0x1p-19f;  // in double, and small is above the 1e-6 threshold

inline constexpr float nan = std::numeric_limits<float>::quiet_NaN();
inline constexpr float inf = std::numeric_limits<float>::infinity();
inline constexpr float m0 = -0.0f;

// Names each case of a table (INSTANTIATE_TEST_SUITE_P's last argument) by
// its name field.
struct Case_Name {
    template <class Case>
    std::string operator()(::testing::TestParamInfo<Case> const& info) const {
        return info.param.name;
    }
};

template <class Handle, class Data>
class Shading_Test : public Host_Test {
protected:
    Shading_Test() {
        scene.set_camera({0.0f, 0.0f, 1.0f});
        scene.set_lights(&lights);
    }

    Data& data() { return *static_cast<Data*>(material.data); }

    OL_RGBA shade(OL_Vector const* normal, OL_RGBA const* color = nullptr,
                  OL_Parameter const* parameters = nullptr, int parameter_count = 0,
                  OL_Vector const* face_normal = nullptr) {
        log.calls.clear();
        stand_in::Recording recording(log);
        return data().shade(scene.rendition(), normal, &point, color, parameters, parameter_count,
                            face_normal);
    }

    // The normals that the lights received, in call order.
    std::vector<Bits3> normals_seen() const {
        std::vector<Bits3> seen;
        for (stand_in::Call const& call : log.calls) {
            if (call.kind == stand_in::Call::Kind::illuminate) {
                seen.push_back(bits(call.normal_value));
            }
        }
        return seen;
    }

    std::vector<stand_in::Call::Kind> kinds() const {
        std::vector<stand_in::Call::Kind> k;
        for (stand_in::Call const& call : log.calls) {
            k.push_back(call.kind);
        }
        return k;
    }

    // Shades a white sample whose normal faces away from the camera under
    // three lights: each must be called once, in list order, with the
    // normal turned toward the camera in a vector of the call's own, and
    // with the parameters as shade received them.
    void expect_each_light_called_in_order(OL_Parameter const* parameters, int parameter_count) {
        using Kind = stand_in::Call::Kind;
        lights.add(stand_in::ambient({0.0f, 0.0f, 0.0f}));
        lights.add(stand_in::directional({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}));
        lights.add(stand_in::ambient({0.0f, 0.0f, 0.0f}));
        OL_Vector const down{0.0f, 0.0f, -1.0f};
        OL_RGBA const white{1.0f, 1.0f, 1.0f, 1.0f};
        shade(&down, &white, parameters, parameter_count);
        ASSERT_EQ(kinds(),
                  (std::vector<Kind>{Kind::illuminate, Kind::illuminate, Kind::illuminate}));
        auto const* node = lights.list().head;
        for (stand_in::Call const& call : log.calls) {
            EXPECT_EQ(call.callee, node->light.data);
            EXPECT_EQ(call.rendition, scene.rendition());
            EXPECT_EQ(call.point, &point);
            EXPECT_EQ(call.parameters, parameters) << "the array as received";
            EXPECT_NE(call.normal, &down) << "a vector of the call's own";
            EXPECT_EQ(bits(call.normal_value), bits3(m0, m0, 1.0f));
            node = node->next;
        }
    }

    // Shades once, outside the call log, and checks that the call took no
    // heap or host memory and no lock. The result lets the test see that
    // the call did its work.
    OL_RGBA shade_expecting_no_cost(OL_Vector const* normal, OL_Parameter const* parameters,
                                    int parameter_count) {
        long const heap = heap_allocations();
        stand_in::Counters const before = stand_in::counters();
        OL_RGBA const result = data().shade(scene.rendition(), normal, &point, nullptr, parameters,
                                            parameter_count, nullptr);
        EXPECT_EQ(heap_allocations(), heap);
        EXPECT_EQ(stand_in::counters().allocations, before.allocations);
        EXPECT_EQ(stand_in::counters().lock_entries, before.lock_entries);
        return result;
    }

    stand_in::Light_List lights;
    stand_in::Scene scene;
    Handle material;
    stand_in::Call_Log log;
    OL_Point point{1.0f, 2.0f, 3.0f};
};

struct Orientation_Case {
    char const* name;
    OL_Vector camera;
    OL_Vector normal;
    bool has_face_normal;
    OL_Vector face_normal;
    OL_Vector seen;  // the normal the light receives
};

inline void PrintTo(Orientation_Case const& c, std::ostream* out) { *out << c.name; }

// The cases that the grouping of a dot product cannot decide, which every
// material turns alike, followed by a material's own cases, which can.
inline std::vector<Orientation_Case> orientation_cases(
    std::initializer_list<Orientation_Case> grouping) {
    std::vector<Orientation_Case> cases{
        {"no_face_normal_facing", {0, 0, 1}, {0, 0, 1}, false, {}, {0, 0, 1}},
        {"no_face_normal_away", {0, 0, 1}, {0, 0, -1}, false, {}, {m0, m0, 1}},
        {"no_face_normal_edge_on_turns", {0, 0, 1}, {1, 0, 0}, false, {}, {-1, m0, m0}},
        {"face_normal_away_is_turned", {0, 0, 1}, {0, 0, 1}, true, {0, 0, -1}, {0, 0, 1}},
        // V·f = 0 keeps f = (1,0,0); then F·n = 1 keeps n. Turned, F would
        // turn n as well.
        {"face_normal_edge_on_is_kept", {0, 0, 1}, {1, 0, 0}, true, {1, 0, 0}, {1, 0, 0}},
        {"normal_edge_on_to_face_normal_turns",
         {0, 0, 1},
         {0, 1, 0},
         true,
         {0, 0, 1},
         {m0, -1, m0}},
        {"nan_agreement_turns", {0, 0, 1}, {nan, 0, 1}, false, {}, {-nan, m0, -1}},
        // V·f = 0 × inf = NaN: F = -f = (-inf, -0, -0), and F·n = -inf.
        {"nan_facing_turns_face_normal", {0, 0, 1}, {1, 0, 0}, true, {inf, 0, 0}, {-1, m0, m0}},
    };
    cases.insert(cases.end(), grouping);
    return cases;
}

// One ambient light, so that its one call shows the normal shade handed on.
template <class Handle, class Data>
class Orientation_Test : public Shading_Test<Handle, Data>,
                         public ::testing::WithParamInterface<Orientation_Case> {
protected:
    void expect_the_lights_get_the_oriented_normal() {
        Orientation_Case const& c = this->GetParam();
        this->scene.set_camera(c.camera);
        this->lights.add(stand_in::ambient({1.0f, 1.0f, 1.0f}));
        OL_RGBA const color{0.5f, 0.5f, 0.5f, 1.0f};
        this->shade(&c.normal, &color, nullptr, 0, c.has_face_normal ? &c.face_normal : nullptr);
        EXPECT_EQ(this->normals_seen(), std::vector<Bits3>{bits(c.seen)});
    }
};

struct Highlight_Case {
    char const* name;
    OL_Vector camera;
    OL_Vector light;
    float expected;
};

inline void PrintTo(Highlight_Case const& c, std::ostream* out) { *out << c.name; }

// Every material compares R·V, unrounded, with the float nearest one
// millionth.
inline Highlight_Case const highlight_threshold_cases[]{
    {"exactly_the_float", {0, 0, 1e-6f}, {0, 0, 1}, 0.0f},
    {"next_float_above",
     {0, 0, std::nextafter(1e-6f, 1.0f)},
     {0, 0, 1},
     std::nextafter(1e-6f, 1.0f)},
    // R·V = float(1e-6) + 2^-60: above the float, below the double 1e-6,
    // and rounding to the float itself. Compared unrounded, against the
    // float, it earns a highlight of s = float(1e-6).
    {"a_hair_above_unrounded", {0x1p-30f, 0, 1e-6f}, {-0x1p-30f, 0, 1}, 1e-6f},
};

template <class Handle, class Data>
class Highlight_Threshold_Test : public Shading_Test<Handle, Data>,
                                 public ::testing::WithParamInterface<Highlight_Case> {
protected:
    void expect_a_highlight_only_above_the_threshold() {
        // N = (0,0,1), L = (lx, 0, 1): d = 1, R = (-lx, 0, 1), so
        // R·V = V.z + (-lx)·V.x, unrounded. Exponent 1, a black surface and
        // no emission: the result is s = R·V rounded, or 0 without a
        // highlight.
        Highlight_Case const& c = this->GetParam();
        this->scene.set_camera(c.camera);
        this->lights.add(stand_in::directional({1.0f, 1.0f, 1.0f}, c.light));
        this->data().specular_exponent = 1.0f;
        OL_Vector const up{0.0f, 0.0f, 1.0f};
        OL_RGBA const black{0.0f, 0.0f, 0.0f, 1.0f};
        EXPECT_EQ(bits(this->shade(&up, &black)), bits4(c.expected, c.expected, c.expected, 1.0f));
    }
};

}  // namespace zoz7::test
