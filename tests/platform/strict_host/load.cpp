// A host program on the strict host: the library must load against a host
// that offers nothing beyond its interface, and work there. It takes no test
// framework, which would bring the full stand-in along.
#include <cstdio>

#include "materials/basic_textured/material.h"
#include "materials/complex/material.h"
#include "materials/complex_textured/material.h"

namespace {

int passed = 0;
int failed = 0;

void check(bool ok, char const* what, char const* material) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s: %s\n", material, what);
    }
}

// Constructs the material, copies its data, and shades it on the unlit path
// (no light list), which reads nothing of the host but the rendition.
template <class Handle>
void exercise(char const* name, OL_Shader_Type code) {
    Handle material;
    check(material.data != nullptr, "the handle has data", name);
    if (material.data == nullptr) {
        return;
    }
    check(material.data->reference_count == 1, "the handle holds the one reference", name);
    check(material.data->type() == code, "type", name);

    OL_Material copy;
    auto* const copied = static_cast<OL_Material_Data*>(material.data->copy());
    check(copied != nullptr && copied->reference_count == 0, "copy starts at count 0", name);
    zoz7::store(copy, copied);
    check(copy.data != nullptr && copy.data->type() == code, "the copy's type", name);

    OL_Texture const texture = material.data->diffuse_texture();
    check(texture.data == nullptr, "no diffuse texture", name);

    OL_Lighting_State lighting{nullptr};
    OL_Rendition_Data rendition_data{nullptr, &lighting};
    OL_Rendition const rendition{&rendition_data};
    OL_Vector const normal{0.0f, 0.0f, 1.0f};
    OL_Point const point{0.0f, 0.0f, 0.0f};
    OL_RGBA const color{0.25f, 2.0f, -1.0f, 0.5f};
    OL_RGBA const c = copy.data->shade(&rendition, &normal, &point, &color, nullptr, 0, nullptr);
    check(c.r == 0.25f && c.g == 1.0f && c.b == 0.0f, "the unlit colour, clamped", name);
}

}  // namespace

int main() {
    exercise<OL_Basic_Textured_Material>("basic textured", OL_Shader_Type::basic_textured);
    exercise<OL_Complex_Material>("complex", OL_Shader_Type::complex);
    exercise<OL_Complex_Textured_Material>("complex textured", OL_Shader_Type::complex_textured);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
