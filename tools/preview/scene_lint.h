// zoz7-preview SCENE --lint, and the editor's notes beside its fields: what
// in a scene is likely a mistake, with what the shading does with it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/common/lint.h"
#include "tools/preview/scene/scene.h"

namespace zoz7::preview {

struct Scene_Finding {
    // A finding of zoz7-shade --lint; none for the scene's own (below).
    std::optional<zoz7::tools::Finding_Kind> kind;
    std::string material;  // as Scene_Setup names it
    std::string where;     // the key it is about: "materials.gold.fields.specular_exponent"
    std::string text;
};

// For each material, what zoz7-shade --lint finds in a sample of it lit by
// the scene's lights (each light that is not ambient from one direction
// that gives a highlight; the normal and the camera vector unit length;
// the texture coordinates the preview gives), each under the scene key of
// the field or slot it names; then what only a scene has: a texture that
// replaces a colour wherever it is looked up (neither blend nor modulate),
// so that a change of the colour shows nowhere, and a material no object
// uses (with nothing else about it). An unset base colour that such a
// texture covers is left out, as the preview's warning leaves it.
std::vector<Scene_Finding> lint_scene(Scene_Setup const& scene);

// The scene key of a material: "materials.NAME", or the object's own
// ("objects[2].material").
std::string material_key(Material_Setup const& material);

}  // namespace zoz7::preview
