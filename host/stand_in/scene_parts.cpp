/*
 * Computes what a scene's light and textures return: a point light's attenuated sample, a
 * checker's colour for a cell, and an image filtered between four pixels. Both textures first take
 * u and v from the first parameter element, then work in double and turn non-finite positions away
 * before any conversion to an integer. Nothing here changes an object during a call, so lookups
 * need no lock. hold_texture gives a new texture its first reference.
 */
#include "host/stand_in/scene_parts.h"

#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/counted.h"
#include "host/stand_in/point_light.h"
#include "host/stand_in/registry.h"

namespace stand_in {
namespace {

// The coordinates a texture reads; see the header for a call with none.
void coordinates(OL_Parameter const* parameters, int parameter_count, double& u, double& v) {
    if (parameters == nullptr || parameter_count < 1) {
        u = 0.0;
        v = 0.0;
        return;
    }
    u = static_cast<double>(parameters[0].u);
    v = static_cast<double>(parameters[0].v);
}

float channel(double x) { return static_cast<float>(x); }

// x modulo n, in 0 .. n - 1 for negative x too.
long wrap(double x, int n) {
    // fmod comes before the cast, so the value is smaller than n in size and fits a long however
    // large x is. With n = 4, x = 5 gives 1, and x = -1 gives -1 and then 3.
    double const m = std::fmod(x, static_cast<double>(n));
    long const i = static_cast<long>(m);
    return i < 0 ? i + n : i;
}

}  // namespace

// ---- Lights -------------------------------------------------------------------

Point_Light::Point_Light(OL_Color c, OL_Point p, double k, double l, double q)
    : color(c), position(p), constant(k), linear(l), quadratic(q) {}

OL_Light_Sample Point_Light::illuminate(OL_Rendition const*, OL_Vector const*,
                                        OL_Point const* point, OL_Parameter const*) const {
    return point_light_sample(color, position, constant, linear, quadratic, point);
}

// ---- Textures -------------------------------------------------------------------

Checker_Texture::Checker_Texture(OL_RGBA a, OL_RGBA b, double su, double sv, bool bl, bool mo)
    : first(a), second(b), scale_u(su), scale_v(sv) {
    blend = bl;
    modulate = mo;
}

OL_RGBA Checker_Texture::lookup(OL_Parameter const* parameters, int parameter_count,
                                OL_Point const*, OL_Vector const*, OL_Rendition const*) const {
    double u = 0.0;
    double v = 0.0;
    coordinates(parameters, parameter_count, u, v);
    double const cell = std::floor(u * scale_u) + std::floor(v * scale_v);
    if (!std::isfinite(cell)) {
        return first;
    }
    // Tested against 0 because fmod keeps the sign: a cell sum of -3 gives -1, which is odd as
    // well. With both scales 8, u = 0.3 and v = 0.2 fall in cell (2, 1), sum 3, and take the
    // second colour.
    return std::fmod(cell, 2.0) == 0.0 ? first : second;
}

Image_Texture::Image_Texture(int w, int h, std::vector<std::uint8_t> pixels, bool bl, bool mo)
    : Image_Texture(w, h, std::make_shared<std::vector<std::uint8_t> const>(std::move(pixels)), bl,
                    mo) {}

Image_Texture::Image_Texture(int w, int h, std::shared_ptr<std::vector<std::uint8_t> const> pixels,
                             bool bl, bool mo)
    : width_(w), height_(h) {
    // pixel and lookup index the bytes without bounds checks and rely on this test. Sizes below 1
    // are refused before the casts, where a negative one would become huge; a 2 by 3 image needs
    // 24 bytes.
    if (w < 1 || h < 1 || pixels == nullptr ||
        pixels->size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u) {
        throw std::invalid_argument("image texture: the pixels do not match the size");
    }
    pixels_ = std::move(pixels);
    // Stays valid for the texture's life, because pixels_ shares ownership of the vector.
    bytes_ = pixels_->data();
    blend = bl;
    modulate = mo;
}

OL_RGBA Image_Texture::pixel(int x, int y) const {
    // x and y must lie inside the image. At width 4, column 1 of row 2 starts at byte (2 * 4 + 1)
    // * 4 = 36.
    std::size_t const at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                            static_cast<std::size_t>(x)) *
                           4u;
    return {channel(bytes_[at] / 255.0), channel(bytes_[at + 1] / 255.0),
            channel(bytes_[at + 2] / 255.0), channel(bytes_[at + 3] / 255.0)};
}

OL_RGBA Image_Texture::lookup(OL_Parameter const* parameters, int parameter_count, OL_Point const*,
                              OL_Vector const*, OL_Rendition const*) const {
    double u = 0.0;
    double v = 0.0;
    coordinates(parameters, parameter_count, u, v);
    u = u * scale_u + offset_u;
    v = v * scale_v + offset_v;
    // Pixel centres sit at half-integers; rows count down from the top.
    double const x = u * width_ - 0.5;
    // With height 2, v = 0.75 gives 0.25 * 2 - 0.5 = 0, the centre of the top row.
    double const y = (1.0 - v) * height_ - 0.5;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return pixel(0, 0);
    }
    double const x0 = std::floor(x);
    double const y0 = std::floor(y);
    double const fx = x - x0;
    double const fy = y - y0;
    long const c0 = wrap(x0, width_);
    long const r0 = wrap(y0, height_);
    // The neighbour past the last column is column 0, so the image repeats without a seam; at
    // width 1 both columns are the same.
    long const c1 = c0 + 1 == width_ ? 0 : c0 + 1;
    long const r1 = r0 + 1 == height_ ? 0 : r0 + 1;

    auto at = [&](long c, long r, int k) {
        std::size_t const i = (static_cast<std::size_t>(r) * static_cast<std::size_t>(width_) +
                               static_cast<std::size_t>(c)) *
                                  4u +
                              static_cast<std::size_t>(k);
        return bytes_[i] / 255.0;
    };
    auto mix = [&](int k) {
        // fx is the share of the right-hand column: x = 1.25 takes 0.75 of column 1 and 0.25 of
        // column 2. Rounding to float waits until both directions are mixed.
        double const top = at(c0, r0, k) * (1.0 - fx) + at(c1, r0, k) * fx;
        double const bottom = at(c0, r1, k) * (1.0 - fx) + at(c1, r1, k) * fx;
        return channel(top * (1.0 - fy) + bottom * fy);
    };
    return {mix(0), mix(1), mix(2), mix(3)};
}

OL_Texture hold_texture(OL_Texture_Data* texture) {
    if (texture == nullptr) {
        throw std::bad_alloc();
    }
    try {
        OL_Texture handle;
        hold(handle, texture);
        return handle;
    } catch (...) {
        // The handle's constructor failed before anyone held the texture.
        EnterCriticalSection(&VARUV.lock);
        // The count is still 0, so no release would ever delete the texture. The lock is held
        // because counted objects are destroyed inside it, which note_destroyed checks.
        delete texture;
        LeaveCriticalSection(&VARUV.lock);
        throw;
    }
}

}  // namespace stand_in
