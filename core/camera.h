// The camera vector query.
//
// A camera keeps its vector in one precision; the query hands it out in the
// precision asked for, creating the camera's data on first use. The two
// queries call each other at most once: the precision that sends one to the
// other is the one the other then reads.
#pragma once

#include "core/color.h"
#include "host/camera.h"

namespace zoz7 {

// The first step of camera_vector() for a camera without data, the host's
// allocate, on its own: for a caller that keeps the host's calls apart from
// its own arithmetic (core/float_environment.h), after which the query only
// reads the data. allocate is the camera's protected member; a pointer to it
// formed in a derived class calls it on any camera.
struct Camera_Data_Query : OL_Camera {
    static void allocate_single_precision(OL_Camera& camera) {
        void (OL_Camera::*const allocate)(OL_Precision const&) = &Camera_Data_Query::allocate;
        (camera.*allocate)(OL_Precision::single_precision);
    }
};

}  // namespace zoz7

inline OL_Precision OL_Camera::precision() const {
    return data == nullptr ? OL_Precision::none : data->precision;
}

inline OL_Vector OL_Camera::camera_vector() {
    if (data == nullptr) {
        zoz7::Camera_Data_Query::allocate_single_precision(*this);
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
