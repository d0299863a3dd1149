// The camera vector query.
//
// A camera keeps its vector in one precision; the query hands it out in the
// precision asked for, creating the camera's data on first use. The two
// queries call each other at most once: the precision that sends one to the
// other is the one the other then reads.
#pragma once

#include "core/color.h"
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
    return zoz7::to_single(camera_vector_d());
}

inline OL_Point_D OL_Camera::camera_vector_d() {
    if (data == nullptr) {
        allocate(OL_Precision::double_precision);
    }
    if (data->precision != OL_Precision::single_precision) {
        return data->camera_vector_d;
    }
    return zoz7::widen(camera_vector());
}
