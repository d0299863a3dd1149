// The scene zoz7-preview renders without a scene file: the three materials
// side by side on a floor, under a warm directional light, a warm and a cool
// point light and a little ambient light. `zoz7-preview --default-scene` prints it, as a start
// for scenes of one's own.
#include "tools/preview/scene/scene.h"

namespace zoz7::preview {

std::string_view default_scene_text() {
    return R"({
  "image": {"width": 960, "height": 400, "samples": 16},
  "background": [0.05, 0.055, 0.07],
  "view": {"toward_viewer": [0, 0.9, 1], "up": [0, 1, 0], "center": [0, -0.25, 0], "width": 8},
  "textures": {
    "floor": {"kind": "checker", "scale": 2,
              "colors": [[0.3, 0.31, 0.34, 1], [0.23, 0.24, 0.27, 1]]},
    "stripes": {"kind": "checker", "scale": [16, 8],
                "colors": [[1, 0.42, 0.12, 1], [0.96, 0.93, 0.86, 1]]}
  },
  "materials": {
    "floor": {
      "material": "basic_textured",
      "fields": {"diffuse_color": [1, 1, 1], "specular_color": [0.12, 0.12, 0.12],
                 "specular_exponent": 8},
      "textures": {"texture": "floor"}
    },
    "ball": {
      "material": "basic_textured",
      "fields": {"diffuse_color": [1, 1, 1], "specular_color": [0.6, 0.6, 0.6],
                 "specular_exponent": 30},
      "textures": {"texture": "stripes"}
    },
    "gold": {
      "material": "complex",
      "fields": {"diffuse_color": [0.83, 0.58, 0.18], "ambient_color": [0.3, 0.21, 0.07],
                 "specular_color": [1, 0.9, 0.7], "specular_exponent": 60,
                 "emission_color": [0.03, 0.015, 0]}
    },
    "tiles": {
      "material": "complex_textured",
      "fields": {"diffuse_color": [1, 1, 1], "ambient_color": [0.12, 0.16, 0.26],
                 "specular_color": [1, 1, 1], "specular_exponent": 40,
                 "emission_color": [0.45, 0.2, 0.85],
                 "texture_index": 1, "specular_texture_index": 0, "emission_texture_index": 2},
      "textures": {
        "texture": {"kind": "checker", "scale": 5,
                    "colors": [[0.12, 0.32, 0.8, 1], [0.78, 0.82, 0.9, 1]]},
        "specular_texture": {"kind": "checker", "scale": [16, 8], "modulate": true,
                             "colors": [[1, 1, 1, 1], [0.15, 0.15, 0.15, 1]]},
        "emission_texture": {"kind": "checker", "scale": [4, 2], "modulate": true,
                             "colors": [[0.3, 0.3, 0.3, 1], [0, 0, 0, 1]]}
      }
    }
  },
  "lights": [
    {"kind": "ambient", "color": [0.16, 0.17, 0.22]},
    {"kind": "directional", "color": [0.55, 0.5, 0.45], "direction": [-0.55, 0.75, 0.65]},
    {"kind": "point", "color": [0.25, 0.42, 1], "position": [3.9, 1.2, 2.4],
     "attenuation": [0.5, 0, 0.12]},
    {"kind": "point", "color": [0.75, 0.6, 0.42], "position": [-1.2, 2.5, 1.5],
     "attenuation": [0.3, 0, 0.12]}
  ],
  "objects": [
    {"kind": "plane", "point": [0, -1, 0], "normal": [0, 1, 0], "material": "floor"},
    {"kind": "sphere", "center": [-2.35, 0, 0], "radius": 1, "material": "ball"},
    {"kind": "sphere", "center": [0, 0, 0], "radius": 1, "material": "gold"},
    {"kind": "sphere", "center": [2.35, 0, 0], "radius": 1, "material": "tiles"}
  ]
}
)";
}

}  // namespace zoz7::preview
