/*
 * Builds host lights, textures and materials from a scene description and renders them to an RGBA
 * picture with parallel rays, one panel of columns per sweep value. parse_sweep checks the sweep
 * text against the scene's materials, and the World constructor then reads the same values again
 * to build one set of materials per panel. From there render hands out rows to threads, and pixel
 * takes each sample through sample_offset, surface and shade before it composites and averages.
 * The threads share the World and only read it, so its sample count must not be changed while a
 * render runs.
 */
#include "tools/preview/world.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "host/stand_in/scene_parts.h"
#include "tools/common/excerpt.h"
#include "tools/common/numbers.h"

namespace zoz7_preview {

using zoz7_tools::Description_Error;
using zoz7_tools::json;

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double scaled_set_factor = 4.0;

// Geometry is worked out in double and narrowed to float only here, where values pass to the
// host's types.
float f(double x) { return static_cast<float>(x); }
OL_Vector to_vector(Vec3 v) { return {f(v.x), f(v.y), f(v.z)}; }
OL_Point to_point(Vec3 v) { return {f(v.x), f(v.y), f(v.z)}; }

OL_Texture make_texture(Texture_Setup const& t) {
    switch (t.kind) {
        case Texture_Setup::Kind::checker:
            return stand_in::hold_texture(new stand_in::Checker_Texture(
                t.first, t.second, t.scale_u, t.scale_v, t.blend, t.modulate));
        // The shared_ptr made here points at the pixels but shares ownership of the whole decoded
        // image, so the image stays alive as long as that pointer or a copy of it is held.
        case Texture_Setup::Kind::image: {
            // The texture reads the scene's decoded pixels in place.
            auto* const image = new stand_in::Image_Texture(
                t.image->width, t.image->height,
                std::shared_ptr<std::vector<std::uint8_t> const>(t.image, &t.image->pixels),
                t.blend, t.modulate);
            if (image != nullptr) {  // null: out of memory, which hold_texture throws for
                image->scale_u = t.scale_u;
                image->scale_v = t.scale_v;
                image->offset_u = t.offset_u;
                image->offset_v = t.offset_v;
            }
            return stand_in::hold_texture(image);
        }
        case Texture_Setup::Kind::constant:
            break;
    }
    // Reached by the constant kind, which breaks out of the switch so that every path returns a
    // texture.
    return stand_in::hold_texture(new stand_in::Fixed_Texture(t.texel, t.blend, t.modulate));
}

OL_Light_Data* make_light(Light_Setup const& l) {
    switch (l.kind) {
        case Light_Setup::Kind::directional:
            return new stand_in::Fixed_Light(stand_in::directional(l.color, l.direction));
        case Light_Setup::Kind::point:
            return new stand_in::Point_Light(l.color, l.position, l.constant, l.linear,
                                             l.quadratic);
        case Light_Setup::Kind::ambient:
            break;
    }
    return new stand_in::Fixed_Light(stand_in::ambient(l.color));
}

// A sweep value as JSON. Numbers go as strings, which numbers.h reads
// straight to the nearest float (and which may be "nan", "0x1p-3",
// "bits:..."); an index is a whole number, and any other text goes on as a
// string for the reader to refuse. Colours are written r:g:b.
json sweep_value(std::string const& text, zoz7_tools::Field_Kind kind) {
    // The whole text must be a number: "3" becomes 3, while "3x" (stops early), "+3" (from_chars
    // takes no plus sign) and a value too big for 64 bits stay strings, which the reader then
    // meets under the caller's label.
    if (kind == zoz7_tools::Field_Kind::index) {
        std::int64_t n = 0;
        char const* const end = text.data() + text.size();
        auto const [stop, error] = std::from_chars(text.data(), end, n);
        return error == std::errc() && stop == end && !text.empty() ? json(n) : json(text);
    }
    if (kind == zoz7_tools::Field_Kind::scalar) return json(text);
    json triple = json::array();
    std::size_t start = 0;
    while (true) {
        std::size_t const colon = text.find(':', start);
        // After the last colon, find gives npos and substr cuts the huge length down to the rest
        // of the text. "1:0:0" gives three strings, "1:0" two, and "1::0" an empty one in the
        // middle; the count is not checked here but left to read_color.
        triple.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return triple;
}

// Fills only the member that matches the field's kind and leaves the others at zero. The result
// points at field, which must outlive it. The text where goes to the readers as the label of the
// value.
zoz7_tools::Field_Value read_sweep_value(zoz7_tools::Field_Info const& field,
                                         std::string const& text, std::string const& where) {
    json const value = sweep_value(text, field.kind);
    zoz7_tools::Field_Value v{&field, {}, 0.0f, 0};
    switch (field.kind) {
        case zoz7_tools::Field_Kind::color:
            zoz7_tools::read_color(value, where, v.color);
            break;
        case zoz7_tools::Field_Kind::scalar:
            zoz7_tools::read_float(value, where, v.scalar);
            break;
        case zoz7_tools::Field_Kind::index:
            v.index = zoz7_tools::read_int(value, where);
            break;
    }
    return v;
}

// A material of the scene, built and filled in; value, when given, is
// written last.
OL_Material make_material(Material_Setup const& m, std::vector<OL_Texture> const& textures,
                          zoz7_tools::Field_Value const* value) {
    OL_Material handle = m.info->make();
    if (handle.data == nullptr) throw std::bad_alloc();
    zoz7_tools::write_fields(*handle.data, m.fields);
    for (auto const& [slot, texture] : m.textures) {
        // The slot gives a reference into the material's data, and texture is an index into
        // textures, so that vector must be complete and in the scene's order before any material
        // is made.
        slot->locate(*handle.data) = textures[texture];
    }
    // Written after the scene's own fields, so the swept value replaces one that the scene sets
    // for the same field.
    if (value != nullptr) zoz7_tools::write_fields(*handle.data, {*value});
    return handle;
}

// Unit tangents of a plane with the given unit normal: the first the x axis
// (the z axis for a plane facing nearly along x) made perpendicular to the
// normal, the second the normal across the first.
std::array<Vec3, 2> plane_tangents(Vec3 normal) {
    // Projecting an axis that lies nearly along the normal would leave almost nothing to
    // normalize. With |normal.x| under 0.9 at least 0.43 of the x axis remains; otherwise the z
    // axis is well clear of the normal. A normal of (0, 0, 1) gives the tangents (1, 0, 0) and (0,
    // 1, 0).
    Vec3 const e = std::fabs(normal.x) < 0.9 ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 0.0, 1.0};
    Vec3 const t1 = normalized(e - normal * dot(normal, e));
    return {t1, cross(normal, t1)};
}

double clamp01(double x) { return x >= 0.0 ? (x <= 1.0 ? x : 1.0) : 0.0; }  // NaN: 0

}  // namespace

// Both offsets depend on i and n alone, so a pixel gets the same samples in each run and on any
// thread. With n = 4, sample 0 is (0.125, 0.5) and sample 1 is (0.375, 0.118): 0.5 + 0.618 =
// 1.118, less its whole part. With n = 1 the only sample is the centre.
void sample_offset(int i, int n, double& dx, double& dy) {
    constexpr double golden = 0.6180339887498949;
    dx = (i + 0.5) / n;
    double const y = 0.5 + i * golden;
    dy = y - std::floor(y);
}

// Clamping comes before rounding, so a channel above 1 gives 255, and a negative one or NaN gives
// 0. A value of 0.5 becomes 127.5 and rounds to 128.
std::uint8_t to_byte(double x) {
    return static_cast<std::uint8_t>(std::lround(clamp01(x) * 255.0));
}

Sweep parse_sweep(std::string const& text, Scene_Setup const& scene) {
    std::size_t const equals = text.find('=');
    // Refuses text with no equals sign, with no field name ("=1") or with no values ("a="). The
    // split is at the first equals sign, so any later one belongs to the values.
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        throw Description_Error("--sweep: expected FIELD=V1,V2,..., got " +
                                zoz7_tools::quote(text));
    }
    Sweep sweep;
    sweep.field = text.substr(0, equals);
    std::string const list = text.substr(equals + 1);
    std::size_t start = 0;
    while (true) {
        std::size_t const comma = list.find(',', start);
        // An empty piece is kept as a value: "1,,2" makes three, and the field's reader decides on
        // the middle one.
        sweep.values.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    constexpr std::size_t max_values = 16;
    if (sweep.values.size() > max_values) {
        throw Description_Error("--sweep: " + std::to_string(sweep.values.size()) +
                                " values; at most " + std::to_string(max_values));
    }
    bool found = false;
    // Materials may differ in what they call by this name, so each one that has the field reads
    // every value by its own kind. The results are dropped; the pass is there to throw on a bad
    // value before anything is built.
    for (Material_Setup const& m : scene.materials) {
        zoz7_tools::Field_Info const* field = m.info->field(sweep.field);
        if (field == nullptr) continue;
        found = true;
        for (std::size_t i = 0; i < sweep.values.size(); ++i) {
            read_sweep_value(
                *field, sweep.values[i],
                "--sweep " + zoz7_tools::excerpt(sweep.field) + " value " + std::to_string(i + 1));
        }
    }
    if (!found) {
        // Tells a name that is a texture slot in some material from one that no material has, so
        // that the message fits the mistake.
        bool const texture = std::any_of(
            scene.materials.begin(), scene.materials.end(),
            [&](Material_Setup const& m) { return m.info->texture(sweep.field) != nullptr; });
        throw Description_Error(
            "--sweep: " +
            (texture ? zoz7_tools::quote(sweep.field) +
                           " is a texture slot; sweeps set colour, number and index fields"
                     : "no material in " + zoz7_tools::file_name(scene.name) + " has a field " +
                           zoz7_tools::quote(sweep.field)));
    }
    // The panels stand side by side, so the picture's width is the product: 3 values of a 1000
    // pixel scene make 3000. It is multiplied as long and checked here, before World::width()
    // forms the same product in int.
    long const wide = static_cast<long>(scene.width) * static_cast<long>(sweep.values.size());
    if (wide > max_side) {
        throw Description_Error("--sweep: " + std::to_string(sweep.values.size()) + " panels " +
                                std::to_string(scene.width) + " pixels wide make a picture " +
                                std::to_string(wide) + " wide; at most " +
                                std::to_string(max_side));
    }
    return sweep;
}

// Copies both the setup and the sweep, so neither argument has to outlive the call. Textures are
// made before materials because the materials' slots are filled from them.
World::World(Scene_Setup const& setup, Sweep const* sweep)
    : setup_(setup), samples_(setup.samples) {
    if (sweep != nullptr) sweep_ = *sweep;
    toward_ = setup_.view.toward_viewer;
    up_ = setup_.view.up;
    // Completes the view's axes: up (0, 1, 0) and toward the viewer (0, 0, 1) give right (1, 0,
    // 0). No axis is normalized here, and surface() relies on toward_ having length 1.
    right_ = cross(up_, toward_);
    tangents_.reserve(setup_.objects.size());
    for (Object_Setup const& o : setup_.objects) {
        // Spheres get an unused zero entry, so that tangents_ can be indexed by object number.
        tangents_.push_back(o.kind == Object_Setup::Kind::plane ? plane_tangents(o.normal)
                                                                : std::array<Vec3, 2>{});
    }

    for (Light_Setup const& l : setup_.lights) lights_.add(make_light(l));
    // The scene is given the address of the member. It stays valid because World cannot be copied,
    // and lights_ is declared before scene_ and so is destroyed after it.
    scene_.set_lights(&lights_);
    // The camera query would make the camera's data on first use, from any
    // thread: making it here keeps shading free of that race.
    scene_.set_camera(to_vector(toward_));

    for (Texture_Setup const& t : setup_.textures) textures_.push_back(make_texture(t));

    std::size_t const panel_count = sweep_.field.empty() ? 1 : sweep_.values.size();
    for (std::size_t p = 0; p < panel_count; ++p) {
        std::vector<OL_Material> panel;
        for (Material_Setup const& m : setup_.materials) {
            // Looked up for each material: one without the swept field is built alike in every
            // panel, and with no sweep there is a single panel with the scene's own values.
            zoz7_tools::Field_Info const* field =
                sweep_.field.empty() ? nullptr : m.info->field(sweep_.field);
            if (field == nullptr) {
                panel.push_back(make_material(m, textures_, nullptr));
            } else {
                zoz7_tools::Field_Value const v =
                    read_sweep_value(*field, sweep_.values[p], "--sweep");
                panel.push_back(make_material(m, textures_, &v));
            }
        }
        materials_.push_back(std::move(panel));
    }
}

Surface World::surface(double x, double y) const {
    View_Setup const& view = setup_.view;
    // The height follows from the picture's proportions, which keeps pixels square: a view 3 wide
    // on 24 by 12 pixels is 1.5 high. Pixel rows count downward while up_ points upward, hence the
    // reversed subtraction in sy.
    double const view_height = view.width * setup_.height / setup_.width;
    double const sx = (x / setup_.width - 0.5) * view.width;
    double const sy = (0.5 - y / setup_.height) * view_height;
    Vec3 const origin = view.center + right_ * sx + up_ * sy;

    // The ray runs along toward_viewer through origin; with the viewer far
    // away, the surface seen is the hit farthest toward the viewer.
    Surface s;
    double best = 0.0;
    Vec3 best_normal{};
    for (std::size_t i = 0; i < setup_.objects.size(); ++i) {
        Object_Setup const& o = setup_.objects[i];
        double t = 0.0;
        Vec3 normal{};
        if (o.kind == Object_Setup::Kind::sphere) {
            Vec3 const oc = origin - o.center;
            double const b = dot(toward_, oc);
            // Puts origin + toward_ * t into the sphere's equation. As toward_ has length 1, the
            // roots are -b plus or minus the square root of disc, and the larger is the side
            // facing the viewer. A ray through the centre of a unit sphere, starting there, has b
            // = 0, disc = 1 and t = 1. A negative disc is a miss; zero just grazes and counts as a
            // hit.
            double const disc = b * b - (dot(oc, oc) - o.radius * o.radius);
            if (disc < 0.0) continue;
            t = -b + std::sqrt(disc);
            normal = (origin + toward_ * t - o.center) * (1.0 / o.radius);
        } else {
            double const facing = dot(o.normal, toward_);
            // A plane seen edge-on has no single crossing, and the division below would blow up.
            // Planes have no edges and are seen from both sides; the normal is kept as given, even
            // when it points away from the viewer.
            if (std::fabs(facing) < 1e-12) continue;
            t = dot(o.normal, o.center - origin) / facing;
            normal = o.normal;
        }
        // The first hit is taken whatever the sign of t, so objects behind the view's centre are
        // seen too. On an exact tie the object listed first stays.
        if (!s.hit || t > best) {
            s.hit = true;
            s.object = i;
            best = t;
            best_normal = normal;
        }
    }
    if (!s.hit) return s;

    Object_Setup const& o = setup_.objects[s.object];
    Vec3 const p = origin + toward_ * best;
    double u0 = 0.0, v0 = 0.0, u1 = 0.0, v1 = 0.0;
    if (o.kind == Object_Setup::Kind::sphere) {
        Vec3 const d = best_normal;
        // A normal along +z gives u0 = 0.5 and one along +x gives 0.75. For v0, the top of the
        // sphere gives 1 and the bottom 0; the clamp is there because rounding can push d.y just
        // past 1, where asin returns NaN.
        u0 = 0.5 + std::atan2(d.x, d.z) / (2.0 * pi);
        v0 = 0.5 + std::asin(std::clamp(d.y, -1.0, 1.0)) / pi;
        u1 = 0.5 * (d.x + 1.0);
        v1 = 0.5 * (d.y + 1.0);
    } else {
        auto const& [t1, t2] = tangents_[s.object];
        u0 = u1 = dot(p - o.center, t1);
        v0 = v1 = dot(p - o.center, t2);
    }
    s.point = to_point(p);
    s.normal = to_vector(best_normal);
    s.face_normal = s.normal;  // smooth primitives: the geometric normal is the normal
    s.parameters = {OL_Parameter{f(u0), f(v0)}, OL_Parameter{f(u1), f(v1)},
                    OL_Parameter{f(u0 * scaled_set_factor), f(v0 * scaled_set_factor)}};
    return s;
}

// Neither index is checked: panel must be below panels() and object must be a valid object number.
// Objects that name the same material share one instance within a panel.
OL_Material_Data const& World::material(int panel, std::size_t object) const {
    return *materials_[static_cast<std::size_t>(panel)][setup_.objects[object].material].data;
}

// Call it only for a hit. A miss still holds object 0 and zero vectors, and would be shaded as the
// first object.
OL_RGBA World::shade(int panel, Surface const& s) const {
    return material(panel, s.object)
        .shade(scene_.rendition(), &s.normal, &s.point, nullptr, s.parameters.data(), uv_sets,
               &s.face_normal);
}

std::array<std::uint8_t, 4> World::pixel(int x, int y) const {
    // Column 30 of a picture with panels 24 wide is column 6 of panel 1. Each panel is sampled
    // from its own left edge, so all show the same view.
    int const panel = x / setup_.width;
    int const px = x % setup_.width;
    OL_RGBA const& bg = setup_.background;
    double const bg_a = static_cast<double>(bg.a);
    // Sums of colour times alpha, and of alpha, over the samples.
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
    for (int i = 0; i < samples_; ++i) {
        double dx = 0.0, dy = 0.0;
        sample_offset(i, samples_, dx, dy);
        Surface const s = surface(px + dx, y + dy);
        double cr = 0.0, cg = 0.0, cb = 0.0, ca = 0.0;
        if (s.hit) {
            OL_RGBA const c = shade(panel, s);
            cr = static_cast<double>(c.r);
            cg = static_cast<double>(c.g);
            cb = static_cast<double>(c.b);
            ca = clamp01(static_cast<double>(c.a));
        }
        // The background fills what the sample's alpha leaves open: alpha 0.25 over an opaque
        // background leaves 0.75 for it. A missed sample has ca = 0 and takes the background
        // alone.
        double const under = bg_a * (1.0 - ca);
        r += cr * ca + static_cast<double>(bg.r) * under;
        g += cg * ca + static_cast<double>(bg.g) * under;
        b += cb * ca + static_cast<double>(bg.b) * under;
        a += ca + under;
    }
    // The sums are weighted by alpha, so colour is divided by the total alpha and alpha by the
    // sample count. One opaque red sample and one miss over a clear background give r = 1 and a =
    // 1: full red with alpha 128, not darkened red. With no alpha at all there is nothing to
    // divide by, and the pixel is clear black.
    if (!(a > 0.0)) return {0, 0, 0, 0};
    return {to_byte(r / a), to_byte(g / a), to_byte(b / a), to_byte(a / samples_)};
}

Rgba8_Image World::render(int threads, std::function<void(int, int)> const& progress,
                          std::atomic<bool> const* cancel) const {
    Rgba8_Image image;
    image.width = width();
    image.height = height();
    std::size_t const row_bytes = static_cast<std::size_t>(image.width) * 4u;
    image.pixels.resize(row_bytes * static_cast<std::size_t>(image.height));

    std::atomic<int> next_row{0};
    std::atomic<int> rows_done{0};
    std::mutex mutex;
    std::condition_variable finished;
    auto cancelled = [cancel] {
        // Relaxed order is enough, since the flag only asks the threads to stop and no other data
        // is read on the strength of it.
        return cancel != nullptr && cancel->load(std::memory_order_relaxed);
    };
    auto work = [&] {
        // The atomic increment gives each row to one thread. Rows do not overlap in the buffer, so
        // the pixels are written without a lock.
        for (int y = next_row++; y < image.height; y = next_row++) {
            // Looked at only between rows, so a row already begun is finished.
            if (cancelled()) {
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
                return;
            }
            std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * row_bytes;
            for (int x = 0; x < image.width; ++x, out += 4) {
                std::array<std::uint8_t, 4> const p = pixel(x, y);
                std::copy(p.begin(), p.end(), out);
            }
            // The increment returns a different count to each thread, so just one sees the full
            // height. Taking the mutex before notifying keeps the signal from falling between the
            // waiter's test and its wait, where it would be lost.
            if (++rows_done == image.height) {
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
            }
        }
    };
    std::vector<std::thread> pool;
    // There is at least one thread, even for zero or a negative request, and no more than there
    // are rows. The picture must have a row, as clamp needs its upper bound not to be below its
    // lower.
    int const count = std::clamp(threads, 1, std::min(max_threads, image.height));
    pool.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) pool.emplace_back(work);
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (rows_done < image.height && !cancelled()) {
            // The time limit sets the pace of the progress reports; the loop tests its condition
            // again after every wake, early ones included. progress runs with the mutex held, so a
            // worker about to notify waits for it to return.
            finished.wait_for(lock, std::chrono::milliseconds(100));
            if (progress) progress(rows_done, image.height);
        }
    }
    // A small image can be done before the loop above ever waits: the last
    // report is made here, so it always comes.
    if (progress) progress(rows_done, image.height);
    // The workers write into image and use the locals above by reference, so all must have ended
    // before the function returns, after a cancel as well.
    for (std::thread& t : pool) t.join();
    return image;
}

Text_Chunks World::labels() const {
    Text_Chunks text{{"Software", "zoz7-preview"}, {"Source", setup_.name}};
    text.emplace_back("Samples", std::to_string(samples_) + " a pixel");
    if (sweep() != nullptr) {
        std::string values;
        std::string panels;
        for (std::size_t i = 0; i < sweep_.values.size(); ++i) {
            // The columns given are inclusive: with panels 24 wide, the second is written as "x
            // 24-47: " followed by the field and its value.
            int const left = static_cast<int>(i) * setup_.width;
            values += (i == 0 ? "" : ",") + sweep_.values[i];
            panels += (i == 0 ? "" : "; ") + std::string("x ") + std::to_string(left) + "-" +
                      std::to_string(left + setup_.width - 1) + ": " + sweep_.field + "=" +
                      sweep_.values[i];
        }
        text.emplace_back("Sweep", sweep_.field + "=" + values);
        text.emplace_back("Panels", panels);
    }
    return text;
}

}  // namespace zoz7_preview
