// Fuzz target: zoz7-preview's OBJ reader (its own line check, then
// tinyobjloader), the model placed, and the Embree scene built from it and
// traced along a few lines through its bounds.
#include <cstdint>
#include <string>

#include "tools/preview/render/mesh_trace.h"
#include "tools/preview/scene/mesh.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    try {
        zoz7::preview::Obj_Model model = zoz7::preview::parse_obj(text, "fuzz.obj", 4096);
        zoz7::preview::place_mesh(model, {{1.0, -2.0, 0.5}, {10.0, 20.0, 30.0}, {0.0, 1.0, 0.0}});
        auto mesh = std::make_shared<zoz7::preview::Mesh_Setup>();
        mesh->groups = model.groups;
        mesh->group_materials.assign(model.groups.size(), 0);
        mesh->triangles = std::move(model.triangles);
        zoz7::preview::Object_Setup object;
        object.kind = zoz7::preview::Object_Setup::Kind::mesh;
        object.mesh = mesh;
        // Built on this thread alone, as a fuzz target runs on one.
        zoz7::preview::Mesh_Tracer const tracer({object}, 1, zoz7::preview::Priority::full);
        // Through each triangle's first corner, and the centre of its first three.
        for (std::size_t k = 0; k < mesh->triangles.size() && k < 8; ++k) {
            zoz7::preview::Vec3 const c = mesh->triangles[k].corners[0];
            tracer.trace({c.x, c.y, 0.0}, {0.0, 0.0, 1.0});
            tracer.trace(c, zoz7::preview::normalized({1.0, 2.0, 3.0}));
        }
    } catch (zoz7::preview::Description_Error const&) {
        // Refused with a message naming the line: a fine answer.
    }
    return 0;
}
