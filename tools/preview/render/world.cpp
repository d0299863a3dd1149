#include "tools/preview/render/world.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

#include "tools/common/numbers.h"
#include "tools/preview/image/png_encode.h"
#include "tools/preview/render/host_objects.h"
#include "tools/preview/render/labels.h"
#include "tools/preview/render/parallel.h"
#include "tools/preview/render/see_through.h"
#include "tools/preview/render/texture_coordinates.h"
#include "tools/preview/scene/mesh.h"

namespace zoz7::preview {

namespace {

constexpr double pi = 3.14159265358979323846;

float f(double x) { return static_cast<float>(x); }
OL_Vector to_vector(Vec3 v) { return {f(v.x), f(v.y), f(v.z)}; }
OL_Point to_point(Vec3 v) { return {f(v.x), f(v.y), f(v.z)}; }

}  // namespace

void sample_offset(int i, int n, double& dx, double& dy) {
    constexpr double golden = 0.6180339887498949;
    dx = (i + 0.5) / n;
    double const y = 0.5 + i * golden;
    dy = y - std::floor(y);
}

std::uint8_t to_byte(double x) {
    return static_cast<std::uint8_t>(std::lround(clamp01(x) * 255.0));
}

std::uint8_t to_srgb_byte(double x) {
    double const c = clamp01(x);
    double const encoded = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    // At 1 the formula gives 1 within a rounding of pow, and to_byte clamps.
    return to_byte(encoded);
}

World::World(Scene_Setup const& setup, std::vector<Sweep> sweeps, int threads, Priority priority)
    : setup_(setup),
      sweeps_(std::move(sweeps)),
      grid_(sweep_grid(setup.width, setup.height, sweeps_)),
      samples_(setup.samples),
      meshes_(setup_.objects, threads, priority) {
    toward_ = setup_.view.toward_viewer;
    up_ = setup_.view.up;
    right_ = cross(up_, toward_);
    tangents_.reserve(setup_.objects.size());
    for (Object_Setup const& o : setup_.objects) {
        tangents_.push_back(o.kind == Object_Setup::Kind::plane ? plane_tangents(o.normal)
                                                                : std::array<Vec3, 2>{});
    }

    for (Light_Setup const& l : setup_.lights) lights_.add(make_light(l));
    scene_.set_lights(&lights_);
    // The camera query would make the camera's data on first use, from any
    // thread: making it here keeps shading free of that race.
    scene_.set_camera(to_vector(toward_));

    for (Texture_Setup const& t : setup_.textures) textures_.push_back(make_texture(t));

    for (int p = 0; p < grid_.panels(); ++p) {
        std::vector<OL_Material> panel;
        for (Material_Setup const& m : setup_.materials) {
            std::vector<zoz7::tools::Field_Value> swept;
            for (std::size_t k = 0; k < sweeps_.size(); ++k) {
                if (zoz7::tools::Field_Info const* field = sweeps_[k].reaches(m)) {
                    swept.push_back(
                        sweep_value(*field, sweeps_[k].values[value_index(k, p)], "--sweep"));
                }
            }
            panel.push_back(make_material(m, textures_, swept));
        }
        materials_.push_back(std::move(panel));
    }
}

std::size_t World::value_index(std::size_t sweep, int panel) const {
    // The rows' sweep is the first of two; a single sweep gives columns.
    bool const rows = sweeps_.size() == 2 && sweep == 0;
    return static_cast<std::size_t>(rows ? panel / grid_.columns : panel % grid_.columns);
}

std::string World::panel_name(int panel) const {
    std::string name;
    for (std::size_t k = 0; k < sweeps_.size(); ++k) {
        name += (k == 0 ? "" : ", ") + sweeps_[k].name() + "=" +
                sweeps_[k].values[value_index(k, panel)];
    }
    return name;
}

Vec3 World::sample_origin(double x, double y) const {
    View_Setup const& view = setup_.view;
    double const view_height = view.width * setup_.height / setup_.width;
    double const sx = (x / setup_.width - 0.5) * view.width;
    double const sy = (0.5 - y / setup_.height) * view_height;
    return view.center + right_ * sx + up_ * sy;
}

bool World::primitive_hit(std::size_t i, Vec3 origin, double& t, Vec3& normal) const {
    Object_Setup const& o = setup_.objects[i];
    if (o.kind == Object_Setup::Kind::sphere) {
        Vec3 const oc = origin - o.center;
        double const b = dot(toward_, oc);
        double const disc = b * b - (dot(oc, oc) - o.radius * o.radius);
        if (disc < 0.0) return false;
        t = -b + std::sqrt(disc);
        normal = (origin + toward_ * t - o.center) * (1.0 / o.radius);
        return true;
    }
    if (o.kind == Object_Setup::Kind::mesh) return false;
    double const facing = dot(o.normal, toward_);
    if (std::fabs(facing) < 1e-12) return false;
    t = dot(o.normal, o.center - origin) / facing;
    normal = o.normal;
    return true;
}

Surface World::surface(double x, double y) const { return nearest(x, y, nullptr); }

Surface World::surface_behind(double x, double y, Surface const& after) const {
    return nearest(x, y, &after);
}

Surface World::nearest(double x, double y, Surface const* after) const {
    Vec3 const origin = sample_origin(x, y);
    auto const behind = [after](double t, std::size_t object) {
        return after == nullptr || t < after->t || (t == after->t && object > after->object);
    };
    // The ray runs along toward_viewer through origin; with the viewer far
    // away, the surface seen is the hit farthest toward the viewer.
    bool hit = false;
    std::size_t object = 0;
    double best = 0.0;
    Vec3 best_normal{};
    for (std::size_t i = 0; i < setup_.objects.size(); ++i) {
        double t = 0.0;
        Vec3 normal{};
        if (!primitive_hit(i, origin, t, normal) || !behind(t, i)) continue;
        if (!hit || t > best) {
            hit = true;
            object = i;
            best = t;
            best_normal = normal;
        }
    }
    // Past a mesh's triangle no other triangle is known.
    if (after == nullptr || setup_.objects[after->object].kind != Object_Setup::Kind::mesh) {
        std::optional<Mesh_Hit> const mesh = meshes_.trace(origin, toward_);
        // A sphere or plane met at the same t as a mesh before it in the
        // scene is the mesh's, as between the others the first one's.
        if (mesh && behind(mesh->t, mesh->object) &&
            (!hit || mesh->t > best || (mesh->t == best && mesh->object < object))) {
            return mesh_surface(*mesh);
        }
    }
    if (!hit) return Surface{};
    return primitive_surface(object, origin, best, best_normal);
}

Surface World::primitive_surface(std::size_t i, Vec3 origin, double t, Vec3 normal) const {
    Object_Setup const& o = setup_.objects[i];
    Vec3 const p = origin + toward_ * t;
    double u0 = 0.0, v0 = 0.0, u1 = 0.0, v1 = 0.0;
    if (o.kind == Object_Setup::Kind::sphere) {
        Vec3 const d = normal;
        u0 = 0.5 + std::atan2(d.x, d.z) / (2.0 * pi);
        v0 = 0.5 + std::asin(std::clamp(d.y, -1.0, 1.0)) / pi;
        u1 = 0.5 * (d.x + 1.0);
        v1 = 0.5 * (d.y + 1.0);
    } else {
        auto const& [t1, t2] = tangents_[i];
        u0 = u1 = dot(p - o.center, t1);
        v0 = v1 = dot(p - o.center, t2);
    }
    Surface s;
    s.hit = true;
    s.object = i;
    s.t = t;
    s.material = o.material;
    s.point = to_point(p);
    s.normal = to_vector(normal);
    s.face_normal = s.normal;  // smooth primitives: the geometric normal is the normal
    s.parameters = {OL_Parameter{f(u0), f(v0)}, OL_Parameter{f(u1), f(v1)},
                    OL_Parameter{f(u0 * scaled_set_factor), f(v0 * scaled_set_factor)}};
    return s;
}

Surface World::mesh_surface(Mesh_Hit const& hit) const {
    Mesh_Triangle const& t = setup_.objects[hit.object].mesh->triangles[hit.triangle];
    double const b0 = 1.0 - hit.b1 - hit.b2;
    auto const mix = [&](std::array<Vec3, 3> const& v) {
        return v[0] * b0 + v[1] * hit.b1 + v[2] * hit.b2;
    };
    Surface s;
    s.hit = true;
    s.object = hit.object;
    s.material = t.material;
    s.triangle = hit.triangle;
    s.barycentric = {hit.b1, hit.b2};
    s.t = hit.t;
    s.point = to_point(mix(t.corners));
    Vec3 const n = mix(t.normals);
    double const length = std::sqrt(dot(n, n));
    // Normals that cancel out (opposite at two corners): the face's.
    s.normal = to_vector(length > 0.0 ? n * (1.0 / length) : t.face_normal);
    s.face_normal = to_vector(t.face_normal);
    double const u = t.uv[0][0] * b0 + t.uv[1][0] * hit.b1 + t.uv[2][0] * hit.b2;
    double const v = t.uv[0][1] * b0 + t.uv[1][1] * hit.b1 + t.uv[2][1] * hit.b2;
    s.parameters = {OL_Parameter{f(u), f(v)}, OL_Parameter{f(u), f(v)},
                    OL_Parameter{f(u * scaled_set_factor), f(v * scaled_set_factor)}};
    return s;
}

OL_Material_Data const& World::material(int panel, std::size_t object) const {
    return *materials_[static_cast<std::size_t>(panel)][setup_.objects[object].material].data;
}

OL_Material_Data const& World::material(int panel, Surface const& s) const {
    return *materials_[static_cast<std::size_t>(panel)][s.material].data;
}

OL_RGBA World::shade(int panel, Surface const& s) const {
    return material(panel, s).shade(scene_.rendition(), &s.normal, &s.point, nullptr,
                                    s.parameters.data(), uv_sets, &s.face_normal);
}

std::array<std::uint8_t, 4> World::pixel(int x, int y) const {
    if (std::optional<Grid::Place> const place = grid_.locate(x, y)) {
        return panel_pixel(place->panel, place->x, place->y);
    }
    return panel_pixel(-1, 0, 0);
}

std::array<std::uint8_t, 4> World::panel_pixel(int panel, int px, int y) const {
    OL_RGBA const& bg = setup_.background;
    double const bg_a = static_cast<double>(bg.a);
    // Sums of colour times alpha, and of alpha, over the samples.
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
    for (int i = 0; i < samples_; ++i) {
        double dx = 0.0, dy = 0.0;
        sample_offset(i, samples_, dx, dy);
        Surface const s = panel < 0 ? Surface{} : surface(px + dx, y + dy);
        Seen const c = see_through(*this, panel, s, px + dx, y + dy);
        double const under = bg_a * c.through;
        r += c.r + static_cast<double>(bg.r) * under;
        g += c.g + static_cast<double>(bg.g) * under;
        b += c.b + static_cast<double>(bg.b) * under;
        a += c.a + under;
    }
    if (!(a > 0.0)) return {0, 0, 0, 0};
    auto const colour = encoding_ == Encoding::srgb ? to_srgb_byte : to_byte;
    return {colour(r / a), colour(g / a), colour(b / a), to_byte(a / samples_)};
}

int World::threads_for(int requested) const {
    int threads = requested;
    if (threads == 0) {
        threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, max_threads);
    }
    return std::clamp(threads, 1, std::max(height(), 1));
}

Rgba8_Image World::render(int threads, std::function<void(int, int)> const& progress,
                          std::atomic<bool> const* cancel, Png_Bands* bands,
                          Priority priority) const {
    // A row is final once shaded unless labels are drawn over the picture.
    Png_Bands* const row_bands = sweeps_.empty() ? bands : nullptr;
    Rgba8_Image image;
    image.width = width();
    image.height = height();
    std::size_t const row_bytes = static_cast<std::size_t>(image.width) * 4u;
    image.pixels.resize(row_bytes * static_cast<std::size_t>(image.height));

    std::atomic<int> rows_done{0};
    auto cancelled = [cancel] {
        return cancel != nullptr && cancel->load(std::memory_order_relaxed);
    };
    // Reported from this thread, between its rows, as the pool shares them out.
    std::thread::id const caller = std::this_thread::get_id();
    auto reported = std::chrono::steady_clock::now();
    auto row = [&](std::size_t index) {
        int const y = static_cast<int>(index);
        if (cancelled()) return;
        std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * row_bytes;
        for (int x = 0; x < image.width; ++x, out += 4) {
            std::array<std::uint8_t, 4> const p = pixel(x, y);
            std::copy(p.begin(), p.end(), out);
        }
        if (row_bands != nullptr) row_bands->row_done(image, y);
        ++rows_done;
        if (progress && std::this_thread::get_id() == caller &&
            std::chrono::steady_clock::now() - reported >= std::chrono::milliseconds(100)) {
            reported = std::chrono::steady_clock::now();
            progress(rows_done, image.height);
        }
    };
    parallel_for(static_cast<std::size_t>(image.height),
                 std::clamp(threads, 1, std::min(max_threads, std::max(image.height, 1))), priority,
                 row);
    // The last report is made here, so it always comes.
    if (progress) progress(rows_done, image.height);
    return image;
}

std::optional<std::string> World::draw_labels(Rgba8_Image& image) const {
    if (sweeps_.empty()) return std::nullopt;
    int const gap = Grid::gap;
    int const line = grid_.line;
    // A colour value's swatch, encoded as the picture's colours are.
    auto swatch = [&](std::size_t sweep, std::size_t value) {
        std::optional<std::array<std::uint8_t, 4>> bytes;
        if (std::optional<OL_Color> const c = sweep_colour(sweeps_[sweep], value, setup_)) {
            auto const colour = encoding_ == Encoding::srgb ? to_srgb_byte : to_byte;
            bytes = {colour(static_cast<double>(c->r)), colour(static_cast<double>(c->g)),
                     colour(static_cast<double>(c->b)), 255};
        }
        return bytes;
    };
    Sweep const& columns = sweeps_.back();
    std::vector<Label> labels;
    // The columns' field over them all, and each value over its column.
    int const span = grid_.columns * (grid_.panel_width + gap) - gap;
    labels.push_back({gap, grid_.column_labels_y(), span, line, columns.name(), true, {}});
    for (int c = 0; c < grid_.columns; ++c) {
        auto const value = static_cast<std::size_t>(c);
        labels.push_back({grid_.panel_x(c) - gap / 2, grid_.column_labels_y() + line,
                          grid_.panel_width + gap, line, columns.values[value], true,
                          swatch(sweeps_.size() - 1, value)});
    }
    // Each row's field and value on the line above it.
    if (grid_.row_labels) {
        for (int r = 0; r < grid_.rows; ++r) {
            auto const value = static_cast<std::size_t>(r);
            labels.push_back({gap, grid_.row_label_y(r), image.width - 2 * gap, line,
                              sweeps_[0].name() + " = " + sweeps_[0].values[value], false,
                              swatch(0, value)});
        }
    }
    // Black on a light background, white on a dark one.
    std::array<std::uint8_t, 4> const bg = panel_pixel(-1, 0, 0);
    int const luma = 299 * bg[0] + 587 * bg[1] + 114 * bg[2];
    std::uint8_t const ink = bg[3] > 0 && luma > 128 * 1000 ? 0 : 255;
    return zoz7::preview::draw_labels(image, labels, {ink, ink, ink, 255}, label_font_path(),
                                      grid_.text_size);
}

}  // namespace zoz7::preview
