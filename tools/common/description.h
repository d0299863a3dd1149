// Sample descriptions: one JSON object that says which material to make,
// what to write into its record, and the textures, lights, camera and
// arguments of one shade call. zoz7-shade reads one per line; the preview
// renderer's scenes write their materials the same way.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/counted.h"
#include "host/ruvoz7.h"
#include "host/stand_in/stand_in.h"
#include "tools/common/materials.h"
#include "tools/common/numbers.h"

namespace zoz7::tools {

// Parameters arrays are made for the sample; this bounds their size.
constexpr std::int32_t max_parameters = 1 << 20;

struct Field_Value {
    Field_Info const* field;
    OL_Color color;      // Field_Kind::color
    float scalar;        // Field_Kind::scalar
    std::int32_t index;  // Field_Kind::index
};

struct Texel_Setup {
    OL_RGBA texel;
    bool blend;
    bool modulate;
};

struct Texture_Value {
    Texture_Slot const* slot;
    Texel_Setup texel;
};

struct Camera_Setup {
    std::optional<OL_Precision> precision;  // none: the camera has no data yet
    OL_Vector vector{0.0f, 0.0f, 0.0f};
    OL_Point_D vector_d{0.0, 0.0, 0.0};
};

struct Description {
    Material_Info const* material = nullptr;
    std::vector<Field_Value> fields;
    std::vector<Texture_Value> textures;
    std::optional<std::vector<OL_Light_Sample>> lights;  // none: no light list
    // What gave each sample where a scene's light did: "point" for a point
    // light; any other sample is named by what it is, ambient or directional.
    std::vector<std::string> light_kinds;
    Camera_Setup camera;
    std::optional<OL_Vector> normal;
    std::optional<OL_Vector> face_normal;
    OL_Point point{0.0f, 0.0f, 0.0f};
    std::optional<OL_RGBA> color;
    std::optional<std::int32_t> parameters;  // none: a null parameters pointer
    std::int32_t parameter_count = 0;
};

// Throws Description_Error naming the key and the fault.
Description parse_description(json const& object);

// Pieces that scene files share. The floats of what they read go straight
// into the object given, as their bits (see numbers.h).
std::vector<Field_Value> parse_fields(Material_Info const& material, json const& fields,
                                      std::string const& where);
void parse_texel(json const& texture, std::string const& where, Texel_Setup& setup);
void read_color(json const& value, std::string const& where, OL_Color& color);
void read_vector(json const& value, std::string const& where, OL_Vector& vector);
void read_rgba(json const& value, std::string const& where, OL_RGBA& color);
void write_fields(OL_Material_Data& data, std::vector<Field_Value> const& fields);

// The objects a description builds, alive for one shade call and its report.
class Sample {
public:
    explicit Sample(Description const& description);
    Sample(Sample const&) = delete;
    Sample& operator=(Sample const&) = delete;

    // The library's own shade, with every host call recorded into log.
    OL_RGBA shade(stand_in::Call_Log& log);
    // The same shading run again with a trace that writes its steps down.
    OL_RGBA shade_traced(Trace_Log& trace);

    OL_Parameter const* parameters() const;
    OL_Material_Data& data() { return *material_.data; }
    stand_in::Scene& scene() { return scene_; }
    Description const& description() const { return description_; }
    // The slot whose texture data this is, or null.
    Texture_Slot const* slot_of(void const* texture) const;
    // The position of light data in the list, or -1.
    int light_index(void const* light) const;

private:
    Description description_;
    OL_Material material_;
    std::vector<std::pair<Texture_Slot const*, OL_Texture>> textures_;
    std::unordered_map<void const*, int> light_positions_;
    stand_in::Light_List lights_;
    stand_in::Scene scene_;
    std::vector<OL_Parameter> parameters_;
};

}  // namespace zoz7::tools
