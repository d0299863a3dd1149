// Plain value records shared by the host and every material. They own
// nothing and are copied component by component; the arithmetic on them is
// in core/color.h.
#pragma once

struct OL_RGBA {
    float r, g, b, a;
};

// A colour triple: light colours, material colours and lit sums.
struct OL_Color {
    float r, g, b;
};

struct OL_Vector {
    float x, y, z;
};

struct OL_Point {
    float x, y, z;
};

struct OL_Point_D {
    double x, y, z;
};

// Opaque to materials: they only pass pointers into an array of these on to
// textures and lights. The stand-in host gives it texture coordinates.
struct OL_Parameter {
    float u, v;
};

static_assert(sizeof(OL_RGBA) == 16, "OL_RGBA is four floats");
static_assert(sizeof(OL_Color) == 12 && sizeof(OL_Vector) == 12 && sizeof(OL_Point) == 12,
              "triples are three floats");
static_assert(sizeof(OL_Point_D) == 24, "OL_Point_D is three doubles");
