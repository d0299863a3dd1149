// Preview scenes: what a scene file says, checked and ready to build.
//
// A scene file is one JSON object; materials, their fields and their
// textures are written as in zoz7-shade's descriptions, and any key not
// listed in the preview's --help is an error. A scene is pure data: the host
// objects are made from it by World (world.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/ruvoz7.h"
#include "tools/common/description.h"
#include "tools/preview/errors.h"
#include "tools/preview/image/image.h"

namespace zoz7::preview {

using zoz7::tools::Description_Error;  // what every fault in a scene throws

class Image_Cache;
struct Mesh_Setup;  // mesh.h

// Bounds of what a scene or the command line may ask for.
constexpr int max_side = 8192;   // pixels of the whole picture, and of a texture image
constexpr int max_samples = 64;  // samples a pixel
constexpr int max_threads = 256;
// What the image textures of a scene may take once decoded, by default: each
// distinct file counts once, at four bytes a pixel (an 8192 x 8192 image
// takes 256 MiB).
constexpr std::uint64_t default_texture_budget = std::uint64_t{1} << 30;
// Triangles a scene's meshes may have together (about 250 bytes each once
// read), unless --mesh-budget says otherwise.
constexpr std::uint64_t default_mesh_budget = 4'000'000;
constexpr std::uint64_t max_mesh_budget = 100'000'000;

struct Vec3 {
    double x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 normalized(Vec3 v);  // v must not be zero

// Looking along -toward_viewer at a rectangle width wide centred on center:
// an orthographic view, so the camera vector is the same for every sample.
struct View_Setup {
    Vec3 toward_viewer{0.0, 0.0, 1.0};  // unit length once read
    Vec3 up{0.0, 1.0, 0.0};             // unit length and square to toward_viewer once read
    Vec3 center{0.0, 0.0, 0.0};
    double width = 6.0;
};

struct Texture_Setup {
    enum class Kind { checker, image, constant };
    Kind kind = Kind::constant;
    std::string name;                          // as the scene calls it, for accounts
    OL_RGBA first{}, second{};                 // checker
    double scale_u = 1.0, scale_v = 1.0;       // checker, image
    double offset_u = 0.0, offset_v = 0.0;     // image, added after the scale
    std::shared_ptr<Rgba8_Image const> image;  // image; one for every name of a file
    std::string path;                          // image, as written
    OL_RGBA texel{};                           // constant
    bool blend = false;
    bool modulate = false;
};

struct Material_Setup {
    std::string name;
    zoz7::tools::Material_Info const* info = nullptr;
    std::vector<zoz7::tools::Field_Value> fields;
    // Slot, and the texture's position in Scene_Setup::textures.
    std::vector<std::pair<zoz7::tools::Texture_Slot const*, std::size_t>> textures;
};

struct Light_Setup {
    enum class Kind { ambient, directional, point };
    Kind kind = Kind::ambient;
    OL_Color color{};
    OL_Vector direction{};  // directional: unit length, toward the light
    OL_Point position{};    // point
    double constant = 1.0, linear = 0.0, quadratic = 0.0;  // point
};

struct Object_Setup {
    enum class Kind { sphere, plane, mesh };
    Kind kind = Kind::sphere;
    Vec3 center{};  // sphere centre, or a point of the plane
    double radius = 1.0;
    Vec3 normal{};             // plane, unit length
    std::size_t material = 0;  // position in Scene_Setup::materials; a mesh's are its triangles'
    std::shared_ptr<Mesh_Setup const> mesh;  // mesh: placed in the scene
};

struct Scene_Setup {
    std::string name;  // the file, or "the default scene"
    int width = 640;
    int height = 360;
    int samples = 4;
    OL_RGBA background{0.0f, 0.0f, 0.0f, 1.0f};
    View_Setup view;
    std::vector<Texture_Setup> textures;
    std::vector<Material_Setup> materials;
    std::vector<Light_Setup> lights;
    std::vector<Object_Setup> objects;
    // Every file read for the scene, as opened: the scene file, then each
    // image; a picture must not be written over any of them.
    std::vector<std::string> files;
    std::uint64_t texture_bytes = 0;   // the decoded image textures, each file once
    std::uint64_t mesh_triangles = 0;  // of every mesh, each object counted
    // What reading it found worth a warning (an MTL file's statements that
    // no field holds), each a line after "zoz7-preview: ".
    std::vector<std::string> warnings;
};

// Throws Description_Error naming the key and the fault ("line L, column C"
// for JSON that does not parse, or an image texture that would take the
// decoded textures past texture_budget bytes, which is found from the
// image's header before it is decoded). Image paths are relative to
// base_dir; a file named twice, by any names, is decoded once and shared.
// images, when given, keeps the decoded images from one read to the next
// (image_cache.h): each file is still opened and its header read, and a
// version of it the cache holds is not decoded again.
// The meshes' OBJ files (and their MTL files) are relative to base_dir too,
// and may have mesh_budget triangles between them (mesh.h).
Scene_Setup parse_scene(std::string_view text, std::string const& base_dir, std::string const& name,
                        std::uint64_t texture_budget = default_texture_budget,
                        Image_Cache* images = nullptr,
                        std::uint64_t mesh_budget = default_mesh_budget);

// Reads the file ("-": standard input, its images relative to the current
// folder) and parses it; errors are prefixed with the path. tried, when
// given, gets every file the read opened or tried to open, as
// Scene_Setup::files names them, also when it throws: what --watch watches.
// images as for parse_scene.
Scene_Setup read_scene(std::string const& path,
                       std::uint64_t texture_budget = default_texture_budget,
                       std::vector<std::string>* tried = nullptr, Image_Cache* images = nullptr,
                       std::uint64_t mesh_budget = default_mesh_budget);

// The whole of a scene file ("-": standard input); throws File_Error, also
// for a file longer than max_bytes, of which no more than that is read.
std::string read_scene_text(std::string const& path,
                            std::size_t max_bytes = static_cast<std::size_t>(-1));

// The materials that objects use and whose diffuse_color, which the record
// leaves at 0, 0, 0 for its owner to set, the scene never sets and no
// texture lays over: the preview shades with no colour argument, so it is
// their base colour.
std::vector<std::string> unset_base_colors(Scene_Setup const& scene);
// What zoz7-preview says of such a material, after "zoz7-preview: ".
std::string unset_base_color_warning(std::string const& material);

// The scene rendered without a scene file.
std::string_view default_scene_text();
Scene_Setup default_scene();

}  // namespace zoz7::preview
