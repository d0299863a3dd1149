// The generated samples as the Windows test reads them (the words file of
// zoz7_msvc_samples, and zoz7-shade's results for the same samples), and
// what it builds of each to shade it on the stand-in host.
#pragma once

#include <stdint.h>

#include "core/counted.h"
#include "host/ruvoz7.h"
#include "platform/windows/msvc/host/stand_in.h"

namespace msvc_test {

struct Field_Setting {
    char name[40];
    uint32_t words[3];  // a colour's three floats, a scalar's, or an index
};

struct Texture_Setting {
    char slot[40];
    OL_RGBA texel;
    bool blend;
    bool modulate;
};

struct Light_Setting {
    bool point;              // otherwise a fixed sample
    OL_Light_Sample sample;  // fixed
    OL_Color color;          // point
    OL_Point position;
    double constant, linear, quadratic;
};

struct Pow_Call {
    double x, y, result;  // the result of the native build's C library
};

struct Sample {
    int index;
    int material;  // 0 basic textured, 1 complex, 2 complex textured
    Field_Setting fields[24];
    int field_count;
    Texture_Setting textures[8];
    int texture_count;
    bool has_lights;
    Light_Setting lights[stand_in::Light_List::capacity];
    int light_count;
    int camera_precision;  // -1: no camera data yet
    OL_Vector camera_vector;
    OL_Point_D camera_vector_d;
    bool has_normal;
    OL_Vector normal;
    bool has_face_normal;
    OL_Vector face_normal;
    OL_Point point;
    bool has_color;
    OL_RGBA color;
    bool has_parameters;
    int parameters;
    int parameter_count;
    Pow_Call pows[64];
    int pow_count;
};

// Reads every sample of a words file into a new array; null (after saying
// why) when the file cannot be read.
Sample* read_samples(char const* path, int& count);

// Reads the rgba bits of zoz7-shade's result lines; false when there are
// not count of them.
bool read_expected(char const* path, uint32_t (*expected)[4], int count);

// One sample built on the stand-in host.
class Built_Sample {
public:
    explicit Built_Sample(Sample const& sample);
    Built_Sample(Built_Sample const&) = delete;
    Built_Sample& operator=(Built_Sample const&) = delete;

    // The library's shade, through the record's vtable.
    OL_RGBA shade() const;
    bool complete() const { return complete_; }

private:
    Sample const& sample_;
    OL_Material material_;
    stand_in::Light_List lights_;
    stand_in::Scene scene_;
    bool complete_;
};

// The handle of material k (0, 1, 2), built by the library.
OL_Material make_material(int material);

}  // namespace msvc_test
