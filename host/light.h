// Host lights and light lists.
#pragma once

#include "host/export.h"
#include "host/object.h"
#include "host/types.h"

struct OL_Rendition;

// What a light gives one point. An ambient light gives a zero direction.
struct OL_Light_Sample {
    OL_Color light_color;
    OL_Vector light_direction;  // from the point toward the light
    float reserved;             // filled by the light; no material reads it
};

static_assert(sizeof(OL_Light_Sample) == 28, "a light sample is seven floats");

class RUVOZ7_CLASS OL_Light_Data : public OL_Counted {
public:
    virtual OL_Light_Sample illuminate(OL_Rendition const* rendition, OL_Vector const* normal,
                                       OL_Point const* point,
                                       OL_Parameter const* parameters) const = 0;
};

// Refers to a light without owning it: the list owns its lights.
struct OL_Light {
    OL_Light_Data* data;
};

struct OL_Light_Node {
    OL_Light_Node* next;  // null at the last node
    OL_Light light;
};

struct OL_Light_List {
    OL_Light_Node* head;  // null when the list holds no light
    OL_Light end;         // refers to no light
};
