// A scene made of host objects, and the renderer over it.
//
// World builds the stand-in host's lights, textures and camera and the
// library's materials from a Scene_Setup, finds the surface under each
// sample, and calls the material's shade for it exactly as a host renderer
// would: rendition, normal, point, no colour, one OL_Parameter per UV set,
// and the face normal.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/ruvoz7.h"
#include "host/stand_in/stand_in.h"
#include "tools/preview/png_io.h"
#include "tools/preview/scene.h"

namespace zoz7_preview {

// The texture coordinates each sample gets, one OL_Parameter element each:
//   0 surface  sphere: longitude and latitude over 0..1 (u = 0.5 faces +z);
//              plane: distances along its two tangents, in scene units
//   1 planar   sphere: x and y from the centre over the radius, mapped to
//              0..1; plane: as set 0
//   2 scaled   set 0 times 4
constexpr int uv_sets = 3;

// One copy of the scene per value, side by side, with field set to that
// value on every material that has it.
struct Sweep {
    std::string field;
    std::vector<std::string> values;  // as written
};

// "FIELD=V1,V2,...", checked against the scene's materials; throws
// Description_Error.
Sweep parse_sweep(std::string const& text, Scene_Setup const& scene);

// Where a sample lands, and the shade arguments it makes.
struct Surface {
    bool hit = false;
    std::size_t object = 0;
    OL_Point point{};
    OL_Vector normal{};
    OL_Vector face_normal{};
    std::array<OL_Parameter, uv_sets> parameters{};
};

// Sample i of n within a pixel, as offsets in 0..1: a fixed stratified
// pattern (columns evenly spaced, rows by the golden ratio), whose first
// sample is the pixel's centre.
void sample_offset(int i, int n, double& dx, double& dy);

class World {
public:
    explicit World(Scene_Setup const& setup, Sweep const* sweep = nullptr);
    World(World const&) = delete;
    World& operator=(World const&) = delete;

    int panel_width() const { return setup_.width; }
    int width() const { return setup_.width * panels(); }
    int height() const { return setup_.height; }
    int panels() const { return static_cast<int>(materials_.size()); }
    int samples() const { return samples_; }
    void set_samples(int n) { samples_ = n; }
    Scene_Setup const& setup() const { return setup_; }
    Sweep const* sweep() const { return sweep_.field.empty() ? nullptr : &sweep_; }

    // The sample at (x, y) within one panel, in pixels from its top left
    // corner (the centre of the top left pixel is 0.5, 0.5).
    Surface surface(double x, double y) const;
    OL_Material_Data const& material(int panel, std::size_t object) const;
    // The library's shade for a surface that was hit.
    OL_RGBA shade(int panel, Surface const& s) const;
    // The 8-bit RGBA of one pixel of the whole picture: every sample
    // composited over the background by its alpha, then averaged.
    std::array<std::uint8_t, 4> pixel(int x, int y) const;

    // Rows shaded in parallel; the bytes do not depend on threads. progress,
    // when given, is called on the calling thread every tenth of a second
    // or so with the rows done. Once *cancel (when given) is true, no new
    // row is begun and the picture comes back unfinished, for the caller to
    // drop: the editor's render that a newer one has made useless.
    Rgba8_Image render(int threads, std::function<void(int done, int total)> const& progress = {},
                       std::atomic<bool> const* cancel = nullptr) const;

    // The PNG text chunks that describe this picture.
    Text_Chunks labels() const;

    stand_in::Scene& host_scene() { return scene_; }
    stand_in::Scene const& host_scene() const { return scene_; }
    stand_in::Light_List const& lights() const { return lights_; }
    OL_Texture const& texture(std::size_t i) const { return textures_[i]; }

private:
    Scene_Setup setup_;
    Sweep sweep_;
    int samples_;
    Vec3 right_{}, up_{}, toward_{};
    // Per object, a plane's two unit tangents, which its texture
    // coordinates run along (unset for a sphere): fixed by the plane, so
    // worked out once rather than for every sample.
    std::vector<std::array<Vec3, 2>> tangents_;
    stand_in::Light_List lights_;
    stand_in::Scene scene_;
    std::vector<OL_Texture> textures_;
    std::vector<std::vector<OL_Material>> materials_;  // [panel][material]
};

// 8 bits for a channel in 0..1: times 255, rounded to nearest.
std::uint8_t to_byte(double x);

}  // namespace zoz7_preview
