// The smallest host program: one basic textured material, one light of the
// stand-in host, one sample shaded, its RGBA printed.
#include <cstdio>

#include "host/stand_in/stand_in.h"
#include "materials/basic_textured/material.h"

int main() {
    OL_Basic_Textured_Material material;
    if (material.data == nullptr) {
        std::fputs("out of memory\n", stderr);
        return 1;
    }
    // The application writes the record's fields directly.
    auto& data = *static_cast<OL_Basic_Textured_Material_Data*>(material.data);
    data.diffuse_color = {0.5f, 0.25f, 1.0f};
    data.specular_color = {1.0f, 1.0f, 1.0f};
    data.specular_exponent = 2.0f;

    stand_in::Light_List lights;
    lights.add(stand_in::directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.5f, 0.5f}));
    stand_in::Scene scene;
    scene.set_camera({0.0f, -0.5f, 1.0f});
    scene.set_lights(&lights);

    // N·L = 0.5: diffuse (0.25, 0.125, 0.5). R = (0, -0.5, 0.5), R·V = 0.75,
    // highlight 0.75² = 0.5625 in every channel: (0.8125, 0.6875, 1.0625),
    // clamped to 1 in blue; alpha 1 from the material's own colour.
    OL_Vector const normal{0.0f, 0.0f, 1.0f};
    OL_Point const point{0.0f, 0.0f, 0.0f};
    OL_RGBA const c = data.shade(scene.rendition(), &normal, &point, nullptr, nullptr, 0, nullptr);
    std::printf("%.9g %.9g %.9g %.9g\n", static_cast<double>(c.r), static_cast<double>(c.g),
                static_cast<double>(c.b), static_cast<double>(c.a));
    return 0;
}
