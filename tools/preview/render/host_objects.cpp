#include "tools/preview/render/host_objects.h"

#include <memory>
#include <new>

#include "host/stand_in/scene_parts.h"
#include "host/stand_in/stand_in.h"

namespace zoz7::preview {

OL_Texture make_texture(Texture_Setup const& t) {
    switch (t.kind) {
        case Texture_Setup::Kind::checker:
            return stand_in::hold_texture(new stand_in::Checker_Texture(
                t.first, t.second, t.scale_u, t.scale_v, t.blend, t.modulate));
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

OL_Material make_material(Material_Setup const& m, std::vector<OL_Texture> const& textures,
                          std::vector<zoz7::tools::Field_Value> const& swept) {
    OL_Material handle = m.info->make();
    if (handle.data == nullptr) throw std::bad_alloc();
    zoz7::tools::write_fields(*handle.data, m.fields);
    for (auto const& [slot, texture] : m.textures) {
        slot->locate(*handle.data) = textures[texture];
    }
    zoz7::tools::write_fields(*handle.data, swept);
    return handle;
}

}  // namespace zoz7::preview
