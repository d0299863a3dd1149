// Meshes in scenes: Wavefront OBJ models, read and placed in the scene.
//
// The OBJ text is read by tinyobjloader; before it is, every line is
// checked here (numbers finite, face indices in range, the triangle budget)
// so that a fault is reported with its file and line and a model too large
// is refused before it takes any memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/preview/scene/scene.h"

namespace zoz7::preview {

struct Mesh_Triangle {
    std::array<Vec3, 3> corners;  // in the scene
    // Unit normals at the corners: the OBJ's vn, placed in the scene, or
    // the face normal at every corner when a corner has none.
    std::array<Vec3, 3> normals;
    Vec3 face_normal;  // unit, by the corners' counter-clockwise order
    // The OBJ's vt at the corners; without them (0, 0), (1, 0), (0, 1), so
    // that the parameters are the barycentric coordinates.
    std::array<std::array<double, 2>, 3> uv;
    std::size_t material = 0;  // position in Scene_Setup::materials
    std::size_t group = 0;     // position in Mesh_Setup::groups
    int line = 0;              // of the face in the OBJ file
};

struct Mesh_Setup {
    std::string file;  // as opened
    // The OBJ's usemtl names ("" before any) that have faces, in the order
    // of their first faces.
    std::vector<std::string> groups;
    std::vector<std::size_t> group_materials;  // each group's, in Scene_Setup::materials
    std::vector<Mesh_Triangle> triangles;
};

// What an object is shaded with: its material, or each of a mesh's groups'.
std::vector<std::size_t> materials_of(Object_Setup const& o);

// What an OBJ file holds, before it is placed.
struct Obj_Model {
    std::string file;
    std::vector<std::string> groups;
    std::vector<std::string> material_libraries;  // mtllib names, as written
    std::vector<Mesh_Triangle> triangles;         // in the model's own space; material unset
};

// Reads an OBJ file's text (shown: how messages name it). At most
// triangle_budget triangles (polygons are fans of triangles); throws
// Description_Error "FILE: line N: ..." for a fault, and for a file past
// the budget before it is parsed.
Obj_Model parse_obj(std::string const& text, std::string const& shown,
                    std::uint64_t triangle_budget);

// How far from the origin a placed corner may be: Embree traces in single
// precision and takes rays within about 1.8e18 of the origin.
constexpr double max_coordinate = 1e15;

// Scale, then rotation about x, then y, then z (degrees), then translation.
struct Mesh_Transform {
    Vec3 scale{1.0, 1.0, 1.0};  // none of them 0
    Vec3 rotation{0.0, 0.0, 0.0};
    Vec3 translation{0.0, 0.0, 0.0};
};

// The model's triangles in the scene: corners moved, normals turned by the
// inverse transpose and made unit again, face normals found anew (a
// mirroring scale keeps them on the side the corners' order says). Throws
// Description_Error for a triangle the transform makes degenerate, or puts
// a corner past max_coordinate.
void place_mesh(Obj_Model& model, Mesh_Transform const& transform);

}  // namespace zoz7::preview
