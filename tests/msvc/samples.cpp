/*
 * Rebuilds a described shading sample as live material, scene and light objects, shades it, and
 * loads the expected colours from a text file as raw 32-bit words. Construction runs in stages:
 * material, fields, textures, lights, camera, parameter elements. The first stage that fails ends
 * it, leaving the sample marked incomplete. Shading then only passes the prepared state on, so it
 * relies on construction having got through.
 */
#include "tests/msvc/samples.h"

#include <stdio.h>
#include <string.h>

#include "core/counted.h"
#include "materials/basic_textured/material.h"
#include "materials/complex/material.h"
#include "materials/complex_textured/material.h"

namespace zoz7::msvc_test {
namespace {

// Shared by all calls of read_expected, so two must not run at once. A text line of 65536
// characters or more would arrive in pieces, each counted as a line.
char line[1 << 16];

// Elements told apart by position, as zoz7-shade makes them.
OL_Parameter parameter_elements[64];

}  // namespace

bool read_expected(char const* path, uint32_t (*expected)[4], int count) {
    FILE* file = fopen(path, "r");
    if (file == nullptr) {
        printf("cannot read %s\n", path);
        return false;
    }
    int n = 0;
    while (n < count && fgets(line, sizeof line, file) != nullptr) {
        char const* at = strstr(line, "\"rgba\": [");
        if (at == nullptr) {
            printf("%s: line %d has no rgba\n", path, n + 1);
            break;
        }
        for (int k = 0; k < 4; ++k) {
            at = strstr(at, "bits:");
            if (at == nullptr) {
                break;
            }
            // The ninth byte stays zero and ends the string. Adding 5 skips "bits:", and the later
            // step of 13 (5 + 8 digits) starts the next search behind this word.
            char word[9] = {};
            memcpy(word, at + 5, 8);
            expected[n][k] = static_cast<uint32_t>(zoz7::samples::hex_value(word));
            at += 13;
        }
        if (at == nullptr) {
            printf("%s: line %d has fewer than four channels\n", path, n + 1);
            break;
        }
        ++n;
    }
    fclose(file);
    // Too few lines make this false, with the rows read so far already written to expected; lines
    // beyond count are ignored.
    return n == count;
}

OL_Material make_material(int material) {
    switch (material) {
        case 0:
            return OL_Basic_Textured_Material();
        case 1:
            return OL_Complex_Material();
        default:
            return OL_Complex_Textured_Material();
    }
}

// complete_ starts false, so every early return below reports failure without further work.
Built_Sample::Built_Sample(Sample const& sample)
    : sample_(sample), material_(make_material(sample.material)), complete_(false) {
    if (material_.data == nullptr) {
        return;
    }
    for (int i = 0; i < sample.field_count; ++i) {
        if (!zoz7::samples::write_field(*material_.data, sample.material, sample.fields[i])) {
            return;
        }
    }
    for (int i = 0; i < sample.texture_count; ++i) {
        zoz7::samples::Texture_Setting const& setting = sample.textures[i];
        zoz7::samples::Slot const* slot = zoz7::samples::find_slot(sample.material, setting.slot);
        OL_Texture const texture =
            stand_in::fixed_texture(setting.texel, setting.blend, setting.modulate);
        if (slot == nullptr || texture.data == nullptr) {
            return;
        }
        slot->locate(*material_.data) = texture;
    }
    if (sample.has_lights) {
        for (int i = 0; i < sample.light_count; ++i) {
            Light_Setting const& l = sample.lights[i];
            OL_Light_Data* light =
                l.point ? static_cast<OL_Light_Data*>(new stand_in::Point_Light(
                              l.color, l.position, l.constant, l.linear, l.quadratic))
                        : new stand_in::Fixed_Light(l.sample);
            if (!lights_.add(light)) {
                return;
            }
        }
        // Zero lights with has_lights set still hands over an empty list, which differs from
        // setting none.
        scene_.set_lights(&lights_);
    }
    // A negative precision selects the pending camera; other values are cast to OL_Precision.
    if (sample.camera_precision < 0) {
        scene_.set_pending_camera(sample.camera_vector, sample.camera_vector_d);
    } else {
        scene_.set_camera(static_cast<OL_Precision>(sample.camera_precision), sample.camera_vector,
                          sample.camera_vector_d);
    }
    // Element i becomes {i, 0}, for example {5, 0} for the sixth. Each construction writes the
    // same values, so samples can share the array.
    for (int i = 0; i < 64; ++i) {
        parameter_elements[i] = {static_cast<float>(i), 0.0f};
    }
    complete_ = sample.parameters <= 64;
}

// Needs a non-null material_.data, which is not checked again here. Absent optional inputs go in
// as null, while the point is always passed.
OL_RGBA Built_Sample::shade() const {
    Sample const& s = sample_;
    return material_.data->shade(scene_.rendition(), s.has_normal ? &s.normal : nullptr, &s.point,
                                 s.has_color ? &s.color : nullptr,
                                 s.has_parameters ? parameter_elements : nullptr, s.parameter_count,
                                 s.has_face_normal ? &s.face_normal : nullptr);
}

}  // namespace zoz7::msvc_test
