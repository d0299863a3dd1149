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
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "host/ruvoz7.h"
#include "host/stand_in/stand_in.h"
#include "tools/preview/image/image.h"
#include "tools/preview/render/mesh_trace.h"
#include "tools/preview/render/parallel.h"
#include "tools/preview/render/texture_coordinates.h"
#include "tools/preview/scene/scene.h"
#include "tools/preview/scene/sweep.h"

namespace zoz7::preview {

class Png_Bands;  // png_encode.h

// Where a sample lands, and the shade arguments it makes.
struct Surface {
    bool hit = false;
    std::size_t object = 0;
    std::size_t material = 0;  // position in Scene_Setup::materials
    std::size_t triangle = 0;  // a mesh's, and where on it: b1 and b2 of the corners 1 and 2
    std::array<double, 2> barycentric{};
    double t = 0.0;  // along the sample's line, larger toward the viewer
    OL_Point point{};
    OL_Vector normal{};
    OL_Vector face_normal{};
    std::array<OL_Parameter, uv_sets> parameters{};
};

// Sample i of n within a pixel, as offsets in 0..1: a fixed stratified
// pattern (columns evenly spaced, rows by the golden ratio), whose first
// sample is the pixel's centre.
void sample_offset(int i, int n, double& dx, double& dy);

class Png_Bands;

class World {
public:
    // One panel for each value of a sweep, or each pair of values of two
    // (see parse_sweeps), each the scene with those values set. Its meshes
    // are made ready for rays on at most threads threads of the pool (0:
    // one a core) at priority, as a render's rows are shared out.
    explicit World(Scene_Setup const& setup, std::vector<Sweep> sweeps = {}, int threads = 0,
                   Priority priority = Priority::full);
    World(World const&) = delete;
    World& operator=(World const&) = delete;

    int width() const { return grid_.width; }
    int height() const { return grid_.height; }
    int panels() const { return static_cast<int>(materials_.size()); }
    Grid const& grid() const { return grid_; }
    int samples() const { return samples_; }
    void set_samples(int n) { samples_ = n; }
    Encoding encoding() const { return encoding_; }
    void set_encoding(Encoding e) { encoding_ = e; }
    Scene_Setup const& setup() const { return setup_; }
    std::vector<Sweep> const& sweeps() const { return sweeps_; }
    // What the panel shows: "FIELD=VALUE", the rows' first.
    std::string panel_name(int panel) const;

    // The sample at (x, y) within one panel, in pixels from its top left
    // corner (the centre of the top left pixel is 0.5, 0.5).
    Surface surface(double x, double y) const;
    // The surface next behind after on the same sample's line, front to
    // back as surface() orders them (farther from the viewer, or as far and
    // later in the scene), or none: each sphere and plane once, where
    // surface() would meet it, and of the meshes only the triangle nearest
    // the viewer. What a see-through surface lets through (see_through.h).
    Surface surface_behind(double x, double y, Surface const& after) const;
    // An object's material (a mesh's first group's), or the one a surface
    // that was hit is shaded with.
    OL_Material_Data const& material(int panel, std::size_t object) const;
    OL_Material_Data const& material(int panel, Surface const& s) const;
    // The library's shade for a surface that was hit.
    OL_RGBA shade(int panel, Surface const& s) const;
    // The 8-bit RGBA of one pixel of a panel: every sample's surfaces
    // composited front to back by their alpha, then over the background,
    // then averaged, and the colour encoded as
    // encoding() says (to_byte or to_srgb_byte). Panel -1 is background
    // alone, where no sample hits anything.
    std::array<std::uint8_t, 4> panel_pixel(int panel, int x, int y) const;
    // The same for a pixel of the whole picture; off the panels, the
    // background as a pixel that hits nothing has it.
    std::array<std::uint8_t, 4> pixel(int x, int y) const;

    // Rows shaded in parallel, on at most threads threads of the process's
    // pool (parallel_for) at priority; the bytes do not depend on threads.
    // progress, when given, is called on the calling thread between the
    // rows it shades, every tenth of a second or so, with the rows done. Once *cancel (when given)
    // is true, no new row is begun and the picture comes back unfinished, for the caller to drop:
    // the editor's render that a newer one has made useless. bands, when given, is told of each row
    // on the thread that shaded it, to encode the PNG during the render, unless sweep labels are
    // still to be drawn over the rows once they are all done: then it encodes everything in finish.
    Rgba8_Image render(int threads, std::function<void(int done, int total)> const& progress = {},
                       std::atomic<bool> const* cancel = nullptr, Png_Bands* bands = nullptr,
                       Priority priority = Priority::full) const;
    // The threads to render with when asked for requested (0: one a core,
    // up to max_threads): never more than the rows, as a thread shades
    // whole rows.
    int threads_for(int requested) const;

    // The sweeps' labels drawn into a rendered picture, in black or white,
    // whichever stands out from the background; nothing without sweeps.
    // Returns why they could not be drawn (the font is missing), or nothing.
    std::optional<std::string> draw_labels(Rgba8_Image& image) const;

    stand_in::Scene& host_scene() { return scene_; }
    stand_in::Scene const& host_scene() const { return scene_; }
    stand_in::Light_List const& lights() const { return lights_; }
    OL_Texture const& texture(std::size_t i) const { return textures_[i]; }

private:
    Surface mesh_surface(Mesh_Hit const& hit) const;
    // Where a sample's line crosses the view's plane.
    Vec3 sample_origin(double x, double y) const;
    // The surface nearest the viewer, or with after the nearest behind it.
    Surface nearest(double x, double y, Surface const* after) const;
    // Sphere or plane i on the line through origin: false when it misses
    // (or is a mesh), else where along it and the normal there.
    bool primitive_hit(std::size_t i, Vec3 origin, double& t, Vec3& normal) const;
    Surface primitive_surface(std::size_t i, Vec3 origin, double t, Vec3 normal) const;
    // Which of sweep's values panel has.
    std::size_t value_index(std::size_t sweep, int panel) const;

    Scene_Setup setup_;
    std::vector<Sweep> sweeps_;
    Grid grid_;
    int samples_;
    Encoding encoding_ = Encoding::linear;
    Vec3 right_{}, up_{}, toward_{};
    // Per object, a plane's two unit tangents, which its texture
    // coordinates run along (unset for a sphere): fixed by the plane, so
    // worked out once rather than for every sample.
    std::vector<std::array<Vec3, 2>> tangents_;
    Mesh_Tracer meshes_;
    stand_in::Light_List lights_;
    stand_in::Scene scene_;
    std::vector<OL_Texture> textures_;
    std::vector<std::vector<OL_Material>> materials_;  // [panel][material]
};

// x within 0..1; NaN gives 0.
inline double clamp01(double x) { return x >= 0.0 ? (x <= 1.0 ? x : 1.0) : 0.0; }
// 8 bits for a channel in 0..1: times 255, rounded to nearest.
std::uint8_t to_byte(double x);
// 8 bits for a colour channel in 0..1 through the sRGB transfer function:
// 12.92 x up to 0.0031308, 1.055 x^(1/2.4) - 0.055 above, in double, then
// times 255 rounded to nearest as to_byte does.
std::uint8_t to_srgb_byte(double x);

}  // namespace zoz7::preview
