// The scene's meshes under rays: one Embree scene of every mesh object,
// built and committed once on threads of the process's pool, then traced
// from any number of threads (the device and a committed scene take
// concurrent intersection queries).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "tools/preview/render/parallel.h"
#include "tools/preview/scene/scene.h"

namespace zoz7::preview {

struct Mesh_Hit {
    std::size_t object = 0;     // position in Scene_Setup::objects
    std::size_t triangle = 0;   // position in its Mesh_Setup::triangles
    double t = 0.0;             // along the ray, as World::surface measures it
    double b1 = 0.0, b2 = 0.0;  // barycentric: the point is b0 c0 + b1 c1 + b2 c2
};

class Mesh_Tracer {
public:
    // The meshes' hierarchy is built on at most threads threads of the
    // process's pool (parallel_for) at priority, 0 being one a core, and on
    // no other thread; which triangle a ray hits does not depend on threads.
    // Throws std::runtime_error when Embree cannot make its device or scene,
    // or build the hierarchy.
    Mesh_Tracer(std::vector<Object_Setup> const& objects, int threads, Priority priority);
    ~Mesh_Tracer();
    Mesh_Tracer(Mesh_Tracer const&) = delete;
    Mesh_Tracer& operator=(Mesh_Tracer const&) = delete;

    // The hit farthest along toward on the line origin + t toward, every t
    // (the view is orthographic, its viewer far away), or nothing. Embree
    // finds the triangle in single precision; where on it, and t, are
    // worked out again here in double from the triangle's own corners.
    std::optional<Mesh_Hit> trace(Vec3 origin, Vec3 toward) const;

private:
    struct Handles;
    Handles* handles_ = nullptr;
    // Per Embree geometry: its mesh and its object.
    std::vector<std::shared_ptr<Mesh_Setup const>> meshes_;
    std::vector<std::size_t> objects_;
    Vec3 center_{};  // of a sphere around every triangle
    double radius_ = 0.0;
};

}  // namespace zoz7::preview
