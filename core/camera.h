// The camera vector query.
//
// A camera keeps its vector in one precision; the query hands it out in the
// precision asked for, creating the camera's data on first use. The two
// queries call each other at most once: the precision that sends one to the
// other is the one the other then reads.
#pragma once

#include "host/camera.h"

inline OL_Precision OL_Camera::precision() const {
    return data == nullptr ? OL_Precision::none : data->precision;
}

inline OL_Vector OL_Camera::camera_vector() {
    if (data == nullptr) {
        allocate(OL_Precision::single_precision);
    }
    if (data->precision == OL_Precision::single_precision) {
        return data->camera_vector;
    }
    OL_Point_D const v = camera_vector_d();
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

inline OL_Point_D OL_Camera::camera_vector_d() {
    if (data == nullptr) {
        allocate(OL_Precision::double_precision);
    }
    if (data->precision != OL_Precision::single_precision) {
        return data->camera_vector_d;
    }
    OL_Vector const v = camera_vector();
    return {v.x, v.y, v.z};
}
