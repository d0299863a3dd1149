// What a rendered picture's PNG says of itself in its text chunks, beside
// the labels drawn into it: which program made it from which scene, and
// for a sweep which panel shows which values.
#pragma once

#include "tools/preview/image/image.h"
#include "tools/preview/render/world.h"

namespace zoz7::preview {

// Software and Source, Samples ("N a pixel"), and with sweeps Sweep (each
// field and its values, "rows " and "; columns " before them for two) and
// Panels (each panel's pixels, "x L-R, y T-B: FIELD=VALUE", by "; ").
Text_Chunks png_text_chunks(World const& world);

}  // namespace zoz7::preview
