#include "tools/preview/render/text_chunks.h"

#include <string>

namespace zoz7::preview {

Text_Chunks png_text_chunks(World const& world) {
    std::vector<Sweep> const& sweeps = world.sweeps();
    Grid const& grid = world.grid();
    Text_Chunks text{{"Software", "zoz7-preview"}, {"Source", world.setup().name}};
    text.emplace_back("Samples", std::to_string(world.samples()) + " a pixel");
    if (sweeps.empty()) return text;
    std::string sweep;
    for (std::size_t k = 0; k < sweeps.size(); ++k) {
        if (sweeps.size() == 2) sweep += k == 0 ? "rows " : "; columns ";
        sweep += sweeps[k].name() + "=";
        for (std::size_t i = 0; i < sweeps[k].values.size(); ++i) {
            sweep += (i == 0 ? "" : ",") + sweeps[k].values[i];
        }
    }
    text.emplace_back("Sweep", sweep);
    std::string panels;
    for (int p = 0; p < grid.panels(); ++p) {
        int const left = grid.panel_x(p % grid.columns);
        int const top = grid.panel_y(p / grid.columns);
        panels += (p == 0 ? "" : "; ") + std::string("x ") + std::to_string(left) + "-" +
                  std::to_string(left + grid.panel_width - 1) + ", y " + std::to_string(top) + "-" +
                  std::to_string(top + grid.panel_height - 1) + ": " + world.panel_name(p);
    }
    text.emplace_back("Panels", panels);
    return text;
}

}  // namespace zoz7::preview
