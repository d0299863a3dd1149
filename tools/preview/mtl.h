// Wavefront MTL materials in and out: each MTL material is a complex
// textured material (Ka ambient_color, Kd diffuse_color, Ks specular_color,
// Ke emission_color, Ns specular_exponent, d or 1 - Tr opacity, map_Kd,
// map_Ks and map_Ke its texture, specular_texture and emission_texture).
//
// Numbers are read as the nearest float (the colours and scalars) or
// double (a map's -s and -o), and written as the shortest decimal that
// reads back as the same bits, so that MTL -> scene -> MTL gives back every
// value MTL can hold.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/common/numbers.h"
#include "tools/preview/scene/scene.h"

namespace zoz7::preview {

struct Mtl_Map {
    std::string file;  // as written; empty: no map
    double scale_u = 1.0, scale_v = 1.0, offset_u = 0.0, offset_v = 0.0;
};

struct Mtl_Material {
    std::string name;
    int line = 0;  // of its newmtl
    std::optional<OL_Color> ambient, diffuse, specular, emission;
    std::optional<float> exponent, opacity;
    Mtl_Map diffuse_map, specular_map, emission_map;
};

struct Mtl_File {
    std::vector<Mtl_Material> materials;
    // The statements read past, each once, in the order they first come
    // ("illum", "Ni", "map_Ka", "-clamp", ...): what the warning names.
    std::vector<std::string> ignored;
};

// Throws Description_Error "SHOWN: line N: ..." for a fault: a statement
// before any newmtl, a number that is not finite, a name given twice.
Mtl_File parse_mtl(std::string const& text, std::string const& shown);

// "warning: FILE: ignored what MTL says of X, Y (no complex_textured
// field holds it)", or nothing.
std::optional<std::string> ignored_warning(Mtl_File const& mtl, std::string const& shown);

// A scene's material for it: {"material": "complex_textured", "fields":
// ..., "textures": ...}, the maps' paths put after folder ("" or a folder
// and "/"), as a scene reads them. An image map modulates what is under it,
// as MTL has it.
zoz7::tools::json scene_material(Mtl_Material const& m, std::string const& folder);

// {"materials": {NAME: ..., ...}}: what --import-mtl prints.
zoz7::tools::json import_mtl(Mtl_File const& mtl);

// The scene's materials as MTL: each field MTL can say by its statement,
// each other field and texture a comment line. Throws Description_Error
// for a material name MTL cannot hold (empty, or with white space or a
// control character).
std::string export_mtl(Scene_Setup const& scene);

}  // namespace zoz7::preview
