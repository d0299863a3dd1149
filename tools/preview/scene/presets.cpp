#include "tools/preview/scene/presets.h"

#include <algorithm>
#include <cstddef>
#include <sstream>

#include "tools/common/excerpt.h"
#include "tools/common/json_access.h"
#include "tools/common/json_reader.h"

namespace zoz7::preview {

extern unsigned char const presets_text[];  // presets_text.cpp, from embed_files.cmake
extern std::size_t const presets_text_size;

namespace {

using zoz7::tools::json;

// The file is the program's own, checked by the tests: a fault in it is the
// build's, said as plainly as a scene's would be.
std::vector<Preset> read_presets() {
    std::string_view const text(reinterpret_cast<char const*>(presets_text), presets_text_size);
    json const root = zoz7::tools::parse_json(text);
    std::vector<Preset> out;
    for (json const& p : root.at("presets")) {
        Preset preset;
        preset.name = p.at("name").get<std::string>();
        preset.title = p.at("title").get<std::string>();
        preset.material = p.at("material");
        preset.kind = preset.material.at("material").get<std::string>();
        out.push_back(std::move(preset));
    }
    return out;
}

// The presets whose names share a word (between underscores) with name:
// "gold" and "shiny_gold" both find brushed_gold and polished_gold.
std::vector<std::string> sharing_a_word(std::string_view name) {
    auto words = [](std::string_view s) {
        std::vector<std::string_view> w;
        for (std::size_t start = 0; start <= s.size();) {
            std::size_t const end = std::min(s.find('_', start), s.size());
            if (end > start) w.push_back(s.substr(start, end - start));
            start = end + 1;
        }
        return w;
    };
    std::vector<std::string> out;
    std::vector<std::string_view> const asked = words(name);
    for (Preset const& p : presets()) {
        for (std::string_view w : words(p.name)) {
            if (std::find(asked.begin(), asked.end(), w) != asked.end()) {
                out.push_back(p.name);
                break;
            }
        }
    }
    return out;
}

}  // namespace

std::vector<Preset> const& presets() {
    static std::vector<Preset> const all = read_presets();
    return all;
}

Preset const& find_preset(std::string_view name, std::string const& where) {
    std::vector<std::string_view> names;
    for (Preset const& p : presets()) {
        if (p.name == name) return p;
        names.push_back(p.name);
    }
    std::string hint = zoz7::tools::did_you_mean(name, names);
    if (hint.empty()) {
        std::vector<std::string> const near = sharing_a_word(name);
        for (std::size_t i = 0; i < near.size() && i < 5; ++i) {
            hint += (i == 0 ? " (nearest: " : ", ") + near[i];
        }
        if (!near.empty()) hint += near.size() > 5 ? ", ...)" : ")";
    }
    zoz7::tools::fail(where, "no preset " + zoz7::tools::quote(name) + hint +
                                 "; zoz7-preview --presets lists them");
}

std::string presets_listing() {
    std::size_t width = 0;
    for (Preset const& p : presets()) width = std::max(width, p.name.size());
    std::ostringstream out;
    for (Preset const& p : presets()) {
        out << p.name << std::string(width + 2 - p.name.size(), ' ') << p.kind
            << std::string(18 - p.kind.size(), ' ') << p.title << "\n";
    }
    return out.str();
}

std::string presets_json() {
    json list = json::array();
    for (Preset const& p : presets()) {
        list.push_back(
            {{"name", p.name}, {"kind", p.kind}, {"title", p.title}, {"material", p.material}});
    }
    return json{{"presets", list}}.dump();
}

}  // namespace zoz7::preview
