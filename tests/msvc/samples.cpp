#include "tests/msvc/samples.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "materials/basic_textured/material.h"
#include "materials/complex/material.h"
#include "materials/complex_textured/material.h"

namespace msvc_test {
namespace {

// ---- Reading -----------------------------------------------------------------

// The words of one line, split on blanks, in place.
struct Words {
    char* word[48];
    int count = 0;
};

Words split(char* line) {
    Words w;
    for (char* p = line; *p != 0 && w.count < 48;) {
        while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') {
            *p++ = 0;
        }
        if (*p == 0) {
            break;
        }
        w.word[w.count++] = p;
        while (*p != 0 && *p != ' ' && *p != '\n' && *p != '\r' && *p != '\t') {
            ++p;
        }
    }
    return w;
}

bool is(char const* word, char const* text) { return strcmp(word, text) == 0; }

uint64_t hex(char const* word) {
    uint64_t value = 0;
    for (char const* p = word; *p != 0; ++p) {
        int const digit = *p >= '0' && *p <= '9'   ? *p - '0'
                          : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
                          : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10
                                                   : 0;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    return value;
}

int integer(char const* word) {
    bool const negative = *word == '-';
    int value = 0;
    for (char const* p = negative ? word + 1 : word; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
    }
    return negative ? -value : value;
}

float f32(char const* word) { return __builtin_bit_cast(float, static_cast<uint32_t>(hex(word))); }
double f64(char const* word) { return __builtin_bit_cast(double, hex(word)); }

OL_Vector vector_at(Words const& w, int first) {
    return {f32(w.word[first]), f32(w.word[first + 1]), f32(w.word[first + 2])};
}
OL_Color color_at(Words const& w, int first) {
    return {f32(w.word[first]), f32(w.word[first + 1]), f32(w.word[first + 2])};
}
OL_RGBA rgba_at(Words const& w, int first) {
    return {f32(w.word[first]), f32(w.word[first + 1]), f32(w.word[first + 2]),
            f32(w.word[first + 3])};
}

void copy_name(char (&to)[40], char const* from) {
    size_t n = strlen(from);
    n = n < sizeof to - 1 ? n : sizeof to - 1;
    memcpy(to, from, n);
    to[n] = 0;
}

char line[1 << 16];

// ---- Materials' records --------------------------------------------------------

using BT = OL_Basic_Textured_Material_Data;
using CX = OL_Complex_Material_Data;
using CT = OL_Complex_Textured_Material_Data;

// A record field or texture slot of one material, found by name.
struct Field {
    char const* name;
    int words;  // 3 a colour, 1 a scalar, 0 an index
    void* (*locate)(OL_Material_Data& data);
};
struct Slot {
    char const* name;
    OL_Texture& (*locate)(OL_Material_Data& data);
};

#define MSVC_FIELD(Data, member, words) \
    Field { #member, words, [](OL_Material_Data& d) -> void* { return &static_cast<Data&>(d).member; } }
#define MSVC_SLOT(Data, member) \
    Slot { #member, [](OL_Material_Data& d) -> OL_Texture& { return static_cast<Data&>(d).member; } }

Field const fields[3][16] = {
    {MSVC_FIELD(BT, diffuse_color, 3), MSVC_FIELD(BT, specular_color, 3),
     MSVC_FIELD(BT, specular_exponent, 1)},
    {MSVC_FIELD(CX, diffuse_color, 3), MSVC_FIELD(CX, ambient_color, 3),
     MSVC_FIELD(CX, specular_color, 3), MSVC_FIELD(CX, color_4, 3), MSVC_FIELD(CX, color_5, 3),
     MSVC_FIELD(CX, emission_color, 3), MSVC_FIELD(CX, specular_exponent, 1),
     MSVC_FIELD(CX, opacity, 1)},
    {MSVC_FIELD(CT, texture_index, 0), MSVC_FIELD(CT, specular_texture_index, 0),
     MSVC_FIELD(CT, texture_3_index, 0), MSVC_FIELD(CT, texture_4_index, 0),
     MSVC_FIELD(CT, emission_texture_index, 0), MSVC_FIELD(CT, texture_6_index, 0),
     MSVC_FIELD(CT, texture_7_index, 0), MSVC_FIELD(CT, diffuse_color, 3),
     MSVC_FIELD(CT, ambient_color, 3), MSVC_FIELD(CT, specular_color, 3),
     MSVC_FIELD(CT, color_4, 3), MSVC_FIELD(CT, color_5, 3), MSVC_FIELD(CT, emission_color, 3),
     MSVC_FIELD(CT, specular_exponent, 1), MSVC_FIELD(CT, opacity, 1),
     MSVC_FIELD(CT, scalar_3, 1)},
};

Slot const slots[3][8] = {
    {MSVC_SLOT(BT, texture)},
    {},
    {MSVC_SLOT(CT, texture), MSVC_SLOT(CT, specular_texture), MSVC_SLOT(CT, texture_3),
     MSVC_SLOT(CT, texture_4), MSVC_SLOT(CT, emission_texture), MSVC_SLOT(CT, texture_6),
     MSVC_SLOT(CT, texture_7)},
};

Field const* find_field(int material, char const* name) {
    for (Field const& f : fields[material]) {
        if (f.name != nullptr && is(f.name, name)) {
            return &f;
        }
    }
    return nullptr;
}

Slot const* find_slot(int material, char const* name) {
    for (Slot const& s : slots[material]) {
        if (s.name != nullptr && is(s.name, name)) {
            return &s;
        }
    }
    return nullptr;
}

// Elements told apart by position, as zoz7-shade makes them.
OL_Parameter parameter_elements[64];

}  // namespace

Sample* read_samples(char const* path, int& count) {
    FILE* file = fopen(path, "r");
    if (file == nullptr) {
        printf("cannot read %s\n", path);
        return nullptr;
    }
    int capacity = 1024;
    auto* samples = static_cast<Sample*>(malloc(sizeof(Sample) * static_cast<size_t>(capacity)));
    count = 0;
    Sample* s = nullptr;
    int line_number = 0;
    bool ok = true;
    while (ok && fgets(line, sizeof line, file) != nullptr) {
        ++line_number;
        Words const w = split(line);
        if (w.count == 0) {
            continue;
        }
        char const* const key = w.word[0];
        if (is(key, "sample") && w.count == 3) {
            if (count == capacity) {
                capacity *= 2;
                auto* more =
                    static_cast<Sample*>(malloc(sizeof(Sample) * static_cast<size_t>(capacity)));
                memcpy(more, samples, sizeof(Sample) * static_cast<size_t>(count));
                free(samples);
                samples = more;
            }
            s = &samples[count++];
            memset(s, 0, sizeof *s);
            s->index = integer(w.word[1]);
            s->material = is(w.word[2], "basic_textured") ? 0 : is(w.word[2], "complex") ? 1 : 2;
        } else if (s == nullptr) {
            ok = false;
        } else if (is(key, "field") && w.count >= 3 && s->field_count < 24) {
            Field_Setting& f = s->fields[s->field_count++];
            copy_name(f.name, w.word[1]);
            for (int k = 2; k < w.count && k < 5; ++k) {
                Field const* field = find_field(s->material, w.word[1]);
                f.words[k - 2] = field != nullptr && field->words == 0
                                     ? static_cast<uint32_t>(integer(w.word[k]))
                                     : static_cast<uint32_t>(hex(w.word[k]));
            }
        } else if (is(key, "texture") && w.count == 8 && s->texture_count < 8) {
            Texture_Setting& t = s->textures[s->texture_count++];
            copy_name(t.slot, w.word[1]);
            t.texel = rgba_at(w, 2);
            t.blend = is(w.word[6], "1");
            t.modulate = is(w.word[7], "1");
        } else if (is(key, "lights") && w.count == 2) {
            s->has_lights = !is(w.word[1], "none");
        } else if (is(key, "light") && w.count >= 2 &&
                   s->light_count < stand_in::Light_List::capacity) {
            Light_Setting& l = s->lights[s->light_count++];
            if (is(w.word[1], "fixed") && w.count == 9) {
                l.point = false;
                l.sample.light_color = color_at(w, 2);
                l.sample.light_direction = vector_at(w, 5);
                l.sample.reserved = f32(w.word[8]);
            } else if (is(w.word[1], "point") && w.count == 11) {
                l.point = true;
                l.color = color_at(w, 2);
                OL_Vector const p = vector_at(w, 5);
                l.position = {p.x, p.y, p.z};
                l.constant = f64(w.word[8]);
                l.linear = f64(w.word[9]);
                l.quadratic = f64(w.word[10]);
            } else {
                ok = false;
            }
        } else if (is(key, "camera") && w.count == 8) {
            s->camera_precision = is(w.word[1], "none") ? -1 : integer(w.word[1]);
            s->camera_vector = vector_at(w, 2);
            s->camera_vector_d = {f64(w.word[5]), f64(w.word[6]), f64(w.word[7])};
        } else if (is(key, "normal") || is(key, "face_normal")) {
            bool const present = w.count == 4;
            OL_Vector const v = present ? vector_at(w, 1) : OL_Vector{0.0f, 0.0f, 0.0f};
            (is(key, "normal") ? s->has_normal : s->has_face_normal) = present;
            (is(key, "normal") ? s->normal : s->face_normal) = v;
        } else if (is(key, "point") && w.count == 4) {
            OL_Vector const p = vector_at(w, 1);
            s->point = {p.x, p.y, p.z};
        } else if (is(key, "color")) {
            s->has_color = w.count == 5;
            if (s->has_color) {
                s->color = rgba_at(w, 1);
            }
        } else if (is(key, "parameters") && w.count == 2) {
            s->has_parameters = !is(w.word[1], "none");
            s->parameters = s->has_parameters ? integer(w.word[1]) : 0;
        } else if (is(key, "parameter_count") && w.count == 2) {
            s->parameter_count = integer(w.word[1]);
        } else if (is(key, "pow") && w.count == 4 && s->pow_count < 64) {
            s->pows[s->pow_count++] = {f64(w.word[1]), f64(w.word[2]), f64(w.word[3])};
        } else if (!is(key, "end")) {
            ok = false;
        }
    }
    fclose(file);
    if (!ok) {
        printf("%s: line %d is not a sample's\n", path, line_number);
        free(samples);
        return nullptr;
    }
    return samples;
}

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
            char word[9] = {};
            memcpy(word, at + 5, 8);
            expected[n][k] = static_cast<uint32_t>(hex(word));
            at += 13;
        }
        if (at == nullptr) {
            printf("%s: line %d has fewer than four channels\n", path, n + 1);
            break;
        }
        ++n;
    }
    fclose(file);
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

Built_Sample::Built_Sample(Sample const& sample)
    : sample_(sample), material_(make_material(sample.material)), complete_(false) {
    if (material_.data == nullptr) {
        return;
    }
    for (int i = 0; i < sample.field_count; ++i) {
        Field_Setting const& setting = sample.fields[i];
        Field const* field = find_field(sample.material, setting.name);
        if (field == nullptr) {
            return;
        }
        memcpy(field->locate(*material_.data), setting.words,
               field->words == 0 ? 4u : 4u * static_cast<unsigned>(field->words));
    }
    for (int i = 0; i < sample.texture_count; ++i) {
        Texture_Setting const& setting = sample.textures[i];
        Slot const* slot = find_slot(sample.material, setting.slot);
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
        scene_.set_lights(&lights_);
    }
    if (sample.camera_precision < 0) {
        scene_.set_pending_camera(sample.camera_vector, sample.camera_vector_d);
    } else {
        scene_.set_camera(static_cast<OL_Precision>(sample.camera_precision),
                          sample.camera_vector, sample.camera_vector_d);
    }
    for (int i = 0; i < 64; ++i) {
        parameter_elements[i] = {static_cast<float>(i), 0.0f};
    }
    complete_ = sample.parameters <= 64;
}

OL_RGBA Built_Sample::shade() const {
    Sample const& s = sample_;
    return material_.data->shade(scene_.rendition(), s.has_normal ? &s.normal : nullptr, &s.point,
                                 s.has_color ? &s.color : nullptr,
                                 s.has_parameters ? parameter_elements : nullptr,
                                 s.parameter_count,
                                 s.has_face_normal ? &s.face_normal : nullptr);
}

}  // namespace msvc_test
