// A fixture that shades one material through the stand-in host: a scene with
// a camera and a light list, a material handle, and a log of the host calls
// that each shade call makes.
#pragma once

#include <vector>

#include "tests/support/support.h"

namespace zoz7_test {

constexpr float big = 0x1p34f;     // half an ulp of big is small: big + small == big
constexpr float small = 0x1p-19f;  // in double, and small is above the 1e-6 threshold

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
        return data().shade(scene.rendition(), normal, &point, color, parameters,
                            parameter_count, face_normal);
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

    stand_in::Light_List lights;
    stand_in::Scene scene;
    Handle material;
    stand_in::Call_Log log;
    OL_Point point{1.0f, 2.0f, 3.0f};
};

}  // namespace zoz7_test
