// The presets library: named starting materials of each kind (metals,
// plastics, rubber, glass-like, emissive, textured tiles), built into the
// program from examples/presets/presets.json. A scene names one where it
// would write a material, as "preset:NAME"; `zoz7-preview --presets` lists
// them, and the editor's server gives them to the page as one JSON.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/common/numbers.h"  // zoz7::tools::json

namespace zoz7::preview {

struct Preset {
    std::string name;            // brushed_gold
    std::string kind;            // the material's: basic_textured, complex or complex_textured
    std::string title;           // one line for a person
    zoz7::tools::json material;  // as a scene writes it under "materials"
};

// Every preset, in the library's order: kinds together, as the file has
// them.
std::vector<Preset> const& presets();

// What a scene's "preset:" name stands for; throws Description_Error at
// where for a name the library does not have, naming the nearest ones.
Preset const& find_preset(std::string_view name, std::string const& where);

// The prefix of a preset's name in a scene.
constexpr std::string_view preset_prefix = "preset:";

// zoz7-preview --presets: a line each, name, kind and title.
std::string presets_listing();

// {"presets": [{"name", "kind", "title", "material"}, ...]}, for the page.
std::string presets_json();

}  // namespace zoz7::preview
