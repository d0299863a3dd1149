/*
 * Turns a text file of recorded samples into arrays of plain structs, and finds the fields and
 * texture slots of three material records by name. read_sample_file passes each line through
 * split, picks a branch by the first word and mostly the word count, and fills the sample that the
 * last sample line opened. All reads share one line buffer, so only one may run at a time. The
 * tables further down serve both the reader, which needs them to decode an index or a lookup's
 * slot, and write_field, which copies parsed words into a live record.
 */
#include "tools/check/sample_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "materials/basic_textured/material.h"
#include "materials/complex/material.h"
#include "materials/complex_textured/material.h"

namespace zoz7::samples {

// The position in this array is the material's number: material_index returns it, and the switches
// in fields_of and slots_of must keep the same order.
char const* const material_names[3] = {"basic_textured", "complex", "complex_textured"};

namespace {

// ---- Words -------------------------------------------------------------------

// The words of one line, split on blanks, in place.
struct Words {
    char* word[48];
    int count = 0;
};

// The blanks after a word are overwritten with zeros, which end it, so the words point into the
// caller's line and last only until that buffer is filled again. A blank line gives count 0.
Words split(char* line) {
    Words w;
    for (char* p = line; *p != 0 && w.count < 48;) {
        while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') {
            *p++ = 0;
        }
        // The newline after the last word brings the loop here; without the break, an empty word
        // would be added.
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

// Each digit moves the value up by four bits: "1f" gives 1 * 16 + 15 = 31. A character that is no
// hex digit counts as 0 and does not end the loop, and past 16 digits the leading ones are shifted
// out.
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

// Stops at the first character that is no decimal digit, so "-12" gives -12 but "none" gives 0.
// Where none or null is allowed, the callers test for it first.
int integer(char const* word) {
    bool const negative = *word == '-';
    int value = 0;
    for (char const* p = negative ? word + 1 : word; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
    }
    return negative ? -value : value;
}

// The word is the bit pattern, not a number to convert: 3f800000 is 1.0f. A float so comes back
// with exactly the bits that were written.
float f32(char const* word) { return __builtin_bit_cast(float, static_cast<uint32_t>(hex(word))); }
double f64(char const* word) { return __builtin_bit_cast(double, hex(word)); }

// This and the next three helpers read consecutive words without testing w.count, so the caller
// must have done that. light_sample_at takes seven: a colour, a direction from first + 3 and one
// float at first + 6.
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
OL_Light_Sample light_sample_at(Words const& w, int first) {
    return {color_at(w, first), vector_at(w, first + 3), f32(w.word[first + 6])};
}

// Every word but null and argument becomes other, a misspelt one included, so this never refuses a
// line.
Which which(char const* word) {
    return is(word, "null") ? Which::null : is(word, "argument") ? Which::argument : Which::other;
}

void copy_name(char (&to)[40], char const* from) {
    size_t n = strlen(from);
    n = n < sizeof to - 1 ? n : sizeof to - 1;
    memcpy(to, from, n);
    to[n] = 0;
}

// A field's words: an index in decimal, floats as hex.
void read_field(Field_Setting& f, int material, Words const& w, int first) {
    copy_name(f.name, w.word[first]);
    // The table decides how the words are read: in an index field "10" is ten, while in any other
    // field, or one the material lacks, it is hex and means 16. An unknown name is not refused
    // here; write_field returns false for it later.
    Field const* const field = find_field(material, w.word[first]);
    // At most three words are stored, at positions 0 to 2, and further ones are ignored.
    for (int k = first + 1; k < w.count && k < first + 4; ++k) {
        f.words[k - first - 1] = field != nullptr && field->words == 0
                                     ? static_cast<uint32_t>(integer(w.word[k]))
                                     : static_cast<uint32_t>(hex(w.word[k]));
    }
}

// Fills the next entry of s.calls, choosing the layout by the kind and the exact word count. The
// entry is claimed before the line is checked, so false can leave it half filled; read_sample_file
// then gives up the whole file.
bool read_call(Sample& s, Words const& w) {
    if (w.count < 3 || s.call_count == max_calls) {
        return false;
    }
    Logged_Call& c = s.calls[s.call_count++];
    memset(&c, 0, sizeof c);
    char const* const kind = w.word[1];
    if (is(kind, "allocate") && w.count == 3) {
        c.kind = Logged_Call::Kind::allocate;
        c.precision = integer(w.word[2]);
        return true;
    }
    if (is(kind, "illuminate") && (w.count == 7 || w.count == 9)) {
        c.kind = Logged_Call::Kind::illuminate;
        c.callee = integer(w.word[2]);
        // A null normal takes one word and a vector three, so the last three words begin at 4 or
        // at 6.
        int at = 3;
        if (is(w.word[at], "null")) {
            c.normal = Which::null;
            at += 1;
        } else {
            c.normal = Which::argument;
            c.normal_value = vector_at(w, at);
            at += 3;
        }
        // Ties the normal's form to the length of the line: null needs 4 + 3 = 7 words and a
        // vector 6 + 3 = 9. Nine words with null, or seven with a vector, are refused here.
        if (at + 3 != w.count) {
            return false;
        }
        c.point = which(w.word[at]);
        c.rendition = which(w.word[at + 1]);
        c.parameters = which(w.word[at + 2]);
        return true;
    }
    if (is(kind, "lookup") && w.count == 8) {
        c.kind = Logged_Call::Kind::lookup;
        // The slot is kept as its position in the material's table. An unknown name gives -1,
        // which the return below turns into a refusal; the complex material has no slots, so any
        // lookup in it is refused.
        c.callee = slot_index(s.material, w.word[2]);
        c.element = is(w.word[3], "null") ? -1 : integer(w.word[3]);
        c.count = integer(w.word[4]);
        c.normal = which(w.word[5]);
        c.point = which(w.word[6]);
        c.rendition = which(w.word[7]);
        return c.callee >= 0;
    }
    return false;
}

// A line longer than 65535 characters would arrive in pieces, each parsed as a line of its own.
char line[1 << 16];

}  // namespace

uint64_t hex_value(char const* word) { return hex(word); }

// After true the caller owns out.samples and releases it with free_sample_file. If parsing fails
// the array has already been freed; if the file cannot be opened, out is left as it was.
bool read_sample_file(char const* path, Sample_File& out) {
    FILE* file = fopen(path, "r");
    if (file == nullptr) {
        printf("cannot read %s\n", path);
        return false;
    }
    int capacity = 256;
    out.samples = static_cast<Sample*>(malloc(sizeof(Sample) * static_cast<size_t>(capacity)));
    out.count = 0;
    out.default_count = 0;
    Sample* s = nullptr;
    int line_number = 0;
    bool ok = out.samples != nullptr;
    while (ok && fgets(line, sizeof line, file) != nullptr) {
        ++line_number;
        Words const w = split(line);
        if (w.count == 0) {
            continue;
        }
        char const* const key = w.word[0];
        if (is(key, "sample") && w.count == 3) {
            // The array doubles when full, 256 to 512 and so on. s still points into the old array
            // after the free below, so it must not be used until it is set again.
            if (out.count == capacity) {
                capacity *= 2;
                auto* more =
                    static_cast<Sample*>(malloc(sizeof(Sample) * static_cast<size_t>(capacity)));
                // out.samples is still the old array here, and free_sample_file releases it after
                // the loop.
                if (more == nullptr) {
                    ok = false;
                    break;
                }
                memcpy(more, out.samples, sizeof(Sample) * static_cast<size_t>(out.count));
                free(out.samples);
                out.samples = more;
            }
            s = &out.samples[out.count++];
            // malloc does not clear the memory, and the lines that follow count up from these
            // zeros. Members that start at something else must be set after this.
            memset(s, 0, sizeof *s);
            s->index = integer(w.word[1]);
            s->material = material_index(w.word[2]);
            s->camera_after = -2;  // not recorded
            s->lights_recorded = true;
            // An unknown material has to stop the reading, because fields_of and slots_of take
            // every number but 0 and 1, so -1 too, for complex textured.
            ok = s->material >= 0;
        } else if (is(key, "default") && w.count >= 4 && out.default_count < 64) {
            // A default belongs to no sample, so this branch stands ahead of the test for s and
            // such lines may come first.
            Default_Setting& d = out.defaults[out.default_count++];
            d.material = material_index(w.word[1]);
            ok = d.material >= 0;
            if (ok) {
                read_field(d.field, d.material, w, 2);
            }
        } else if (s == nullptr) {
            // The branches below write through s, so a settings line ahead of the first sample
            // line fails the file.
            ok = false;
        } else if (is(key, "field") && w.count >= 3 && s->field_count < 24) {
            // The array limits are part of the branch conditions: a 25th field matches no branch
            // and ends in the last else as an error, just as a line with a wrong word count does.
            read_field(s->fields[s->field_count++], s->material, w, 1);
        } else if (is(key, "texture") && w.count == 8 && s->texture_count < 8) {
            Texture_Setting& t = s->textures[s->texture_count++];
            copy_name(t.slot, w.word[1]);
            t.texel = rgba_at(w, 2);
            t.blend = is(w.word[6], "1");
            t.modulate = is(w.word[7], "1");
        } else if (is(key, "lights") && w.count == 2) {
            s->has_lights = !is(w.word[1], "none");
        } else if (is(key, "light") && w.count >= 2 && s->light_count < max_lights) {
            Light_Setting& l = s->lights[s->light_count++];
            if (is(w.word[1], "fixed") && w.count == 9) {
                l.point = false;
                l.sample = light_sample_at(w, 2);
            } else if (is(w.word[1], "point") && (w.count == 11 || w.count == 18)) {
                // Without a recorded sample the line has 2 + 3 + 3 + 3 = 11 words; the sample's
                // seven make it 18.
                l.point = true;
                l.color = color_at(w, 2);
                OL_Vector const p = vector_at(w, 5);
                l.position = {p.x, p.y, p.z};
                l.constant = f64(w.word[8]);
                l.linear = f64(w.word[9]);
                l.quadratic = f64(w.word[10]);
                if (w.count == 18) {
                    l.sample = light_sample_at(w, 11);
                } else {
                    // One such light clears the flag for the whole sample, and no later light sets
                    // it again.
                    s->lights_recorded = false;
                }
            } else {
                ok = false;
            }
        } else if (is(key, "camera") && w.count == 8) {
            s->camera_precision = is(w.word[1], "none") ? -1 : integer(w.word[1]);
            s->camera_vector = vector_at(w, 2);
            s->camera_vector_d = {f64(w.word[5]), f64(w.word[6]), f64(w.word[7])};
        } else if (is(key, "normal") || is(key, "face_normal")) {
            // Anything but exactly three words after the key counts as no normal, and the vector
            // is then zero.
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
        } else if (is(key, "result") && w.count == 5) {
            s->has_result = true;
            for (int k = 0; k < 4; ++k) {
                s->result[k] = static_cast<uint32_t>(hex(w.word[1 + k]));
            }
        } else if (is(key, "call")) {
            ok = read_call(*s, w);
        } else if (is(key, "camera_after") && w.count == 2) {
            s->camera_after = integer(w.word[1]);
        } else if (!is(key, "end")) {
            // An end line is accepted but closes nothing: s stays on its sample until the next
            // sample line.
            ok = false;
        }
    }
    fclose(file);
    if (!ok) {
        printf("%s: line %d is not one of a sample file's\n", path, line_number);
        free_sample_file(out);
        return false;
    }
    return true;
}

// Clearing the pointer makes a second call harmless, since free accepts null. The defaults lie
// inside the struct and need no release.
void free_sample_file(Sample_File& file) {
    free(file.samples);
    file.samples = nullptr;
    file.count = 0;
}

// The array outlives the local Sample_File and passes to the caller, who releases it with free.
// The defaults are dropped, and count is not touched on failure.
Sample* read_samples(char const* path, int& count) {
    Sample_File file;
    if (!read_sample_file(path, file)) {
        return nullptr;
    }
    count = file.count;
    return file.samples;
}

// ---- The materials' records --------------------------------------------------

namespace {

using BT = OL_Basic_Textured_Material_Data;
using CX = OL_Complex_Material_Data;
using CT = OL_Complex_Textured_Material_Data;

// The member's own name becomes the name that sample files use, so renaming a member changes what
// the files must say. The lambda captures nothing and so converts to a plain function pointer. Its
// cast is valid only for a record that really is a Data, so the table must be the one for the
// record's material.
#define ZOZ7_FIELD(Data, member, words)                                                 \
    Field {                                                                             \
#member, words,                                                                 \
            [](OL_Material_Data & d) -> void* { return &static_cast<Data&>(d).member; } \
    }
#define ZOZ7_SLOT(Data, member)                                                                   \
    Slot {                                                                                        \
#member, [](OL_Material_Data & d) -> OL_Texture& { return static_cast<Data&>(d).member; } \
    }

Field const basic_textured_fields[] = {ZOZ7_FIELD(BT, diffuse_color, 3),
                                       ZOZ7_FIELD(BT, specular_color, 3),
                                       ZOZ7_FIELD(BT, specular_exponent, 1)};
Field const complex_fields[] = {
    ZOZ7_FIELD(CX, diffuse_color, 3),     ZOZ7_FIELD(CX, ambient_color, 3),
    ZOZ7_FIELD(CX, specular_color, 3),    ZOZ7_FIELD(CX, color_4, 3),
    ZOZ7_FIELD(CX, color_5, 3),           ZOZ7_FIELD(CX, emission_color, 3),
    ZOZ7_FIELD(CX, specular_exponent, 1), ZOZ7_FIELD(CX, opacity, 1)};
Field const complex_textured_fields[] = {ZOZ7_FIELD(CT, texture_index, 0),
                                         ZOZ7_FIELD(CT, specular_texture_index, 0),
                                         ZOZ7_FIELD(CT, texture_3_index, 0),
                                         ZOZ7_FIELD(CT, texture_4_index, 0),
                                         ZOZ7_FIELD(CT, emission_texture_index, 0),
                                         ZOZ7_FIELD(CT, texture_6_index, 0),
                                         ZOZ7_FIELD(CT, texture_7_index, 0),
                                         ZOZ7_FIELD(CT, diffuse_color, 3),
                                         ZOZ7_FIELD(CT, ambient_color, 3),
                                         ZOZ7_FIELD(CT, specular_color, 3),
                                         ZOZ7_FIELD(CT, color_4, 3),
                                         ZOZ7_FIELD(CT, color_5, 3),
                                         ZOZ7_FIELD(CT, emission_color, 3),
                                         ZOZ7_FIELD(CT, specular_exponent, 1),
                                         ZOZ7_FIELD(CT, opacity, 1),
                                         ZOZ7_FIELD(CT, scalar_3, 1)};

Slot const basic_textured_slots[] = {ZOZ7_SLOT(BT, texture)};
Slot const complex_textured_slots[] = {
    ZOZ7_SLOT(CT, texture),   ZOZ7_SLOT(CT, specular_texture), ZOZ7_SLOT(CT, texture_3),
    ZOZ7_SLOT(CT, texture_4), ZOZ7_SLOT(CT, emission_texture), ZOZ7_SLOT(CT, texture_6),
    ZOZ7_SLOT(CT, texture_7)};

#undef ZOZ7_FIELD
#undef ZOZ7_SLOT

// Takes the length from the array's type; a pointer does not match and fails to compile.
template <class T, unsigned n>
constexpr int size_of(T const (&)[n]) {
    return static_cast<int>(n);
}

}  // namespace

int fields_of(int material, Field const*& fields) {
    switch (material) {
        case 0:
            fields = basic_textured_fields;
            return size_of(basic_textured_fields);
        case 1:
            fields = complex_fields;
            return size_of(complex_fields);
        default:
            fields = complex_textured_fields;
            return size_of(complex_textured_fields);
    }
}

int slots_of(int material, Slot const*& slots) {
    switch (material) {
        case 0:
            slots = basic_textured_slots;
            return size_of(basic_textured_slots);
        case 1:
            // The count of 0 keeps slot_index from reading through the null pointer.
            slots = nullptr;
            return 0;
        default:
            slots = complex_textured_slots;
            return size_of(complex_textured_slots);
    }
}

Field const* find_field(int material, char const* name) {
    Field const* fields = nullptr;
    int const n = fields_of(material, fields);
    for (int i = 0; i < n; ++i) {
        if (is(fields[i].name, name)) {
            return &fields[i];
        }
    }
    return nullptr;
}

int slot_index(int material, char const* name) {
    Slot const* slots = nullptr;
    int const n = slots_of(material, slots);
    for (int i = 0; i < n; ++i) {
        if (is(slots[i].name, name)) {
            return i;
        }
    }
    return -1;
}

Slot const* find_slot(int material, char const* name) {
    Slot const* slots = nullptr;
    slots_of(material, slots);
    int const i = slot_index(material, name);
    // With no table i is -1, so the null pointer is never indexed.
    return i < 0 ? nullptr : &slots[i];
}

int material_index(char const* name) {
    for (int m = 0; m < 3; ++m) {
        if (is(material_names[m], name)) {
            return m;
        }
    }
    return -1;
}

// data must be the record of the given material, because locate casts without checking. false
// means that the material has no such field, and data is then unchanged.
bool write_field(OL_Material_Data& data, int material, Field_Setting const& setting) {
    Field const* const field = find_field(material, setting.name);
    if (field == nullptr) {
        return false;
    }
    // A colour copies 4 * 3 = 12 bytes and a scalar 4. An index is marked by 0 words in the table
    // but still fills one 32-bit word, hence the separate case.
    memcpy(field->locate(data), setting.words,
           field->words == 0 ? 4u : 4u * static_cast<unsigned>(field->words));
    return true;
}

}  // namespace zoz7::samples
