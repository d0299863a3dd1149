// The stand-in host's objects a scene is made of, built as a host would
// build them for the library: textures, lights, and the library's
// materials with their fields and textures set.
#pragma once

#include <vector>

#include "host/ruvoz7.h"
#include "tools/common/description.h"
#include "tools/preview/scene/scene.h"

namespace zoz7::preview {

// A texture of the scene, held once (stand_in::hold_texture); an image
// texture reads the scene's decoded pixels in place. Throws std::bad_alloc.
OL_Texture make_texture(Texture_Setup const& t);
// A light of the scene, new, for a light list to own.
OL_Light_Data* make_light(Light_Setup const& l);
// A material of the scene, built and filled in; the sweeps' values are
// written last. Throws std::bad_alloc.
OL_Material make_material(Material_Setup const& m, std::vector<OL_Texture> const& textures,
                          std::vector<zoz7::tools::Field_Value> const& swept);

}  // namespace zoz7::preview
