// The host's rendering state, as far as a material reads it.
#pragma once

#include "host/camera.h"
#include "host/light.h"

struct OL_View_State {
    OL_Camera camera;
};

struct OL_Lighting_State {
    OL_Light_List* light_list;  // null: the sample is not lit
};

struct OL_Rendition_Data {
    OL_View_State* view;
    OL_Lighting_State* lighting;
};

struct OL_Rendition {
    OL_Rendition_Data* data;
};
