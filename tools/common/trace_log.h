// A trace that writes down every step of one shade call, for --explain.
#pragma once

#include <optional>
#include <vector>

#include "core/trace.h"

namespace zoz7::tools {

struct Stage_Step {
    zoz7::Stage stage;
    // The log keeps the pointer and copies no texture data, so the texture must live for as long
    // as the log follows this pointer.
    OL_Texture_Data const* texture;
    bool looked_up;
    OL_RGBA texel;
    OL_RGBA result;
};

// Most steps overwrite their own member, while stage and light append in call order. A log
// therefore serves one shade call: a second would replace the base colour but add its stages to
// the first's.
class Trace_Log : public zoz7::No_Trace {
public:
    void base(OL_RGBA const& c) { base_color = c; }
    void stage(zoz7::Stage s, OL_Texture_Data const* t, bool looked_up, OL_RGBA const& texel,
               OL_RGBA const& result) {
        stages.push_back({s, t, looked_up, texel, result});
    }
    void unlit(zoz7::Unlit_Reason why) { unlit_reason = why; }
    void lit(OL_Color const& start) { lit_start = start; }
    void camera(OL_Vector const& v) { camera_vector = v; }
    void face_normal(OL_Vector const& f, bool given, double facing) {
        oriented_face_normal = f;
        face_normal_given = given;
        facing_product = facing;
    }
    void normal(OL_Vector const& n, double agreement) {
        oriented_normal = n;
        agreement_product = agreement;
    }
    void light(zoz7::Light_Step const& step) { lights.push_back(step); }
    void result(OL_RGBA const& c) { final_result = c; }

    OL_RGBA base_color{};
    std::vector<Stage_Step> stages;
    // Empty as long as unlit has not been called, so it tells whether the shading reported an
    // unlit sample.
    std::optional<zoz7::Unlit_Reason> unlit_reason;
    OL_Color lit_start{};
    OL_Vector camera_vector{};
    OL_Vector oriented_face_normal{};
    bool face_normal_given = false;
    double facing_product = 0.0;
    OL_Vector oriented_normal{};
    double agreement_product = 0.0;
    std::vector<zoz7::Light_Step> lights;
    OL_RGBA final_result{};
};

}  // namespace zoz7::tools
