// Text drawn into a picture: the labels of a sweep's panels, in a TrueType
// font through FreeType. Drawing reads nothing but the font and the labels,
// on the calling thread, so the same labels give the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/preview/image/image.h"

namespace zoz7::preview {

struct Label {
    int x = 0, y = 0, width = 0, height = 0;  // the box the text is clipped to
    std::string text;                         // UTF-8
    bool centred = false;                     // otherwise from the box's left edge
    // A colour value's swatch: a square as tall as the text before it, in
    // these bytes, edged in the ink.
    std::optional<std::array<std::uint8_t, 4>> swatch;
};

// The font labels are drawn in: $ZOZ7_PREVIEW_FONT when it is set and not
// empty, otherwise the file the build found (Debian's fonts-dejavu-core
// DejaVuSans.ttf).
std::string label_font_path();

// Draws each label's text into image in ink, pixel_size pixels from one
// line to the next, over what is there, centred on the box's height; a text
// wider than its box ends in "..." where it is cut. Returns why nothing
// could be drawn (a font that cannot be opened or read), or nothing.
std::optional<std::string> draw_labels(Rgba8_Image& image, std::vector<Label> const& labels,
                                       std::array<std::uint8_t, 4> ink,
                                       std::string const& font_path, int pixel_size);

}  // namespace zoz7::preview
