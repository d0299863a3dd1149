// The generated samples as a Windows program reads them: the words that
// tools/check/data/generate.h writes, read with plain C stdio (the Microsoft
// ABI build has no C++ standard library), and the materials' record fields
// and texture slots by name.
//
// A file is a sequence of records, each a line of words:
//   default MATERIAL FIELD WORDS...    what a new record holds in a field
//   sample INDEX MATERIAL              a sample, then its settings:
//     field NAME WORDS...  texture SLOT R G B A BLEND MODULATE  lights N|none
//     light fixed COLOUR DIRECTION SEVENTH
//     light point COLOUR POSITION CONSTANT LINEAR QUADRATIC [COLOUR DIRECTION SEVENTH]
//     camera none|0|1 VECTOR VECTOR_D  normal V|none  face_normal V|none  point P
//     color RGBA|none  parameters N|none  parameter_count N
//     pow X Y RESULT                   each power the library took, in order
//     result R G B A                   the bits the reference build shaded
//     call allocate P | call illuminate LIGHT NORMAL|null POINT RENDITION PARAMETERS
//     call lookup SLOT ELEMENT|null COUNT NORMAL POINT RENDITION
//                                      the host calls it made, in order
//     camera_after P                   the camera's precision afterwards (-1: none)
//   end
// Every float is its bits in hex; the pointers a call received are null,
// argument (the one shade was given) or other.
#pragma once

#include <stdint.h>

#include "host/ruvoz7.h"

namespace zoz7::samples {

constexpr int max_lights = 32;
constexpr int max_calls = 48;

struct Field_Setting {
    char name[40];
    uint32_t words[3];  // a colour's three floats, a scalar's, or an index
};

struct Texture_Setting {
    char slot[40];
    OL_RGBA texel;
    bool blend;
    bool modulate;
};

struct Light_Setting {
    bool point;              // a point light, given as what it gives this sample
    OL_Light_Sample sample;  // what the light gives (a point light: when recorded)
    OL_Color color;          // point
    OL_Point position;
    double constant, linear, quadratic;
};

struct Pow_Call {
    double x, y, result;  // the result of the reference build's C library
};

enum class Which : uint8_t { null, argument, other };

struct Logged_Call {
    enum class Kind : uint8_t { lookup, illuminate, allocate } kind;
    int callee;    // the light's position, or the texture's slot (slots() of the material)
    int element;   // lookup: the parameters element, -1 null; illuminate: unused
    int count;     // lookup
    Which normal;  // lookup: which normal; illuminate: null or argument (then normal_value)
    OL_Vector normal_value;
    Which point;
    Which rendition;
    Which parameters;  // illuminate
    int precision;     // allocate
};

struct Sample {
    int index;
    int material;  // 0 basic textured, 1 complex, 2 complex textured
    Field_Setting fields[24];
    int field_count;
    Texture_Setting textures[8];
    int texture_count;
    bool has_lights;
    Light_Setting lights[max_lights];
    int light_count;
    bool lights_recorded;  // every light's sample is known
    int camera_precision;  // -1: no camera data yet
    OL_Vector camera_vector;
    OL_Point_D camera_vector_d;
    bool has_normal;
    OL_Vector normal;
    bool has_face_normal;
    OL_Vector face_normal;
    OL_Point point;
    bool has_color;
    OL_RGBA color;
    bool has_parameters;
    int parameters;
    int parameter_count;
    Pow_Call pows[64];
    int pow_count;
    bool has_result;
    uint32_t result[4];
    Logged_Call calls[max_calls];
    int call_count;
    int camera_after;
};

struct Default_Setting {
    int material;
    Field_Setting field;
};

struct Sample_File {
    Sample* samples = nullptr;  // malloc'd
    int count = 0;
    Default_Setting defaults[64];
    int default_count = 0;
};

// Reads a whole file; false (after printing why) when it cannot be read or
// a line is not one of the records above.
bool read_sample_file(char const* path, Sample_File& file);
void free_sample_file(Sample_File& file);

// The samples alone, in a new array; null (after saying why) when the file
// cannot be read.
Sample* read_samples(char const* path, int& count);

// ---- The materials' records ---------------------------------------------------

extern char const* const material_names[3];

struct Field {
    char const* name;
    int words;  // 3 a colour, 1 a scalar, 0 an index
    void* (*locate)(OL_Material_Data& data);
};
struct Slot {
    char const* name;
    OL_Texture& (*locate)(OL_Material_Data& data);
};

// Every field and slot of material m, in record order.
int fields_of(int material, Field const*& fields);
int slots_of(int material, Slot const*& slots);
Field const* find_field(int material, char const* name);
Slot const* find_slot(int material, char const* name);
int slot_index(int material, char const* name);  // -1: none
int material_index(char const* name);            // -1: none

// The value of a word of hex digits.
uint64_t hex_value(char const* word);

// Writes a setting's words into the record's field.
bool write_field(OL_Material_Data& data, int material, Field_Setting const& setting);

}  // namespace zoz7::samples
