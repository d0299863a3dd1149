// Lights and textures of the stand-in host that a renderer builds scenes
// from, beside the fixtures of stand_in.h: a point light, and a checker and
// an image texture. Ambient and directional lights and constant textures are
// the fixtures Fixed_Light and Fixed_Texture, which record nothing unless a
// Recording is active on the calling thread.
//
// They are counted host objects like the fixtures in stand_in.h: create them
// with new (the host allocator gives null when memory runs out), hold lights
// in a Light_List and textures in an OL_Texture handle (hold_texture), and
// let the last release delete them. Every one is read-only once built, so
// any number of threads may shade with it at once.
//
// A texture reads the first OL_Parameter element it is handed as texture
// coordinates u, v. A call with no element (parameters null or a count below
// 1) gets what the texture gives at u = v = 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/export.h"
#include "host/ruvoz7.h"

namespace stand_in {

// ---- Lights -----------------------------------------------------------------

// A light at a position. Its sample direction is the unit vector from the
// point toward the position; its colour is color / (constant + linear d +
// quadratic d²) at distance d, worked in double and rounded once per
// channel; the seventh float holds d. A null point stands for the origin. At
// the position itself, or where the attenuation is not a positive finite
// number, the light gives black with a zero direction and so adds nothing.
class RUVOZ7_API Point_Light : public OL_Light_Data {
public:
    Point_Light(OL_Color color, OL_Point position, double constant = 1.0, double linear = 0.0,
                double quadratic = 0.0);

    OL_Light_Sample illuminate(OL_Rendition const* rendition, OL_Vector const* normal,
                               OL_Point const* point,
                               OL_Parameter const* parameters) const override;

    OL_Color color;
    OL_Point position;
    double constant;
    double linear;
    double quadratic;
};

// ---- Textures -----------------------------------------------------------------

// Squares of two colours: the cell of (u, v) is (floor(u su), floor(v sv)),
// and cells whose two numbers add up to an even number take the first
// colour. Non-finite coordinates take the first colour too.
class RUVOZ7_API Checker_Texture : public OL_Texture_Data {
public:
    Checker_Texture(OL_RGBA first, OL_RGBA second, double scale_u, double scale_v,
                    bool blend = false, bool modulate = false);

    OL_RGBA lookup(OL_Parameter const* parameters, int parameter_count, OL_Point const* point,
                   OL_Vector const* normal, OL_Rendition const* rendition) const override;

    OL_RGBA first;
    OL_RGBA second;
    double scale_u;
    double scale_v;
};

// An image over the unit square, repeated beyond it, filtered bilinearly
// between pixel centres. u runs left to right, v bottom to top; the pixels
// are 8-bit RGBA, top row first, and each channel n reads as n / 255. The
// image is placed by (u su + ou, v sv + ov), in double: with the default
// scale 1 and offset 0, exactly at (u, v).
class RUVOZ7_API Image_Texture : public OL_Texture_Data {
public:
    // pixels holds width × height × 4 bytes, and both sizes are at least 1;
    // otherwise the constructor throws std::invalid_argument.
    Image_Texture(int width, int height, std::vector<std::uint8_t> pixels, bool blend = false,
                  bool modulate = false);
    // The same over pixels that others may hold too, read in place: any
    // number of textures (with their own flags) can share one decoded image.
    Image_Texture(int width, int height, std::shared_ptr<std::vector<std::uint8_t> const> pixels,
                  bool blend = false, bool modulate = false);

    OL_RGBA lookup(OL_Parameter const* parameters, int parameter_count, OL_Point const* point,
                   OL_Vector const* normal, OL_Rendition const* rendition) const override;

    int width() const { return width_; }
    int height() const { return height_; }
    // The pixel at column x and row y (0 is the top row), as lookup reads it.
    OL_RGBA pixel(int x, int y) const;
    // The first byte of the top row.
    std::uint8_t const* bytes() const { return bytes_; }

    // Set before the texture is shared, like the checker's scale.
    double scale_u = 1.0;
    double scale_v = 1.0;
    double offset_u = 0.0;
    double offset_v = 0.0;

private:
    int width_;
    int height_;
    std::shared_ptr<std::vector<std::uint8_t> const> pixels_;
    std::uint8_t const* bytes_ = nullptr;
};

// A handle holding the one reference to texture data that was just made with
// new, taken inside the global lock. Throws std::bad_alloc for null, so that
// an allocation failure cannot pass unnoticed.
RUVOZ7_API OL_Texture hold_texture(OL_Texture_Data* texture);

}  // namespace stand_in
