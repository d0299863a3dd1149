// Host camera: a handle whose data is created on first use.
#pragma once

#include <cstdint>

#include "host/export.h"
#include "host/object.h"
#include "host/types.h"

enum class OL_Precision : std::int32_t {
    none = -1,  // reported for a camera without data
    single_precision = 0,
    double_precision = 1,
};

class RUVOZ7_CLASS OL_Camera_Data : public OL_Counted {
public:
    RUVOZ7_MEMBER explicit OL_Camera_Data(OL_Precision precision);

    OL_Precision precision;
    OL_Vector camera_vector;
    OL_Point_D camera_vector_d;
};

// Not exported as a whole: the query members are the library's inline code.
class OL_Camera {
public:
    RUVOZ7_API OL_Camera();
    RUVOZ7_API ~OL_Camera();
    OL_Camera(OL_Camera const&) = delete;
    OL_Camera& operator=(OL_Camera const&) = delete;

    // The camera vector query: defined inline in core/camera.h, as it is part
    // of every material's shading.
    OL_Precision precision() const;
    OL_Vector camera_vector();
    OL_Point_D camera_vector_d();

    OL_Camera_Data* data;  // null while the camera has no data

protected:
    // Afterwards data refers to camera data of that precision, never null.
    RUVOZ7_API void allocate(OL_Precision const& precision);
};

static_assert(sizeof(OL_Camera) == sizeof(void*), "a handle is one pointer");
