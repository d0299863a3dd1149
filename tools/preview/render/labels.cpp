#include "tools/preview/render/labels.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

#include "tools/common/excerpt.h"
#include "tools/preview/errors.h"
#include "tools/preview/files/regular_file.h"
#include "tools/preview/image/image.h"

namespace zoz7::preview {
namespace {

// No picture is wider than this many glyphs of any useful font: a text is
// cut there before it is measured.
constexpr std::size_t most_code_points = 4096;

// UTF-8 to code points; a byte that does not start a well-formed sequence
// stands for U+FFFD, as a viewer would show it.
std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < text.size() && out.size() < most_code_points) {
        auto const b = static_cast<unsigned char>(text[i]);
        int const length = b < 0x80                ? 1
                           : b >= 0xc2 && b < 0xe0 ? 2
                           : b >= 0xe0 && b < 0xf0 ? 3
                           : b >= 0xf0 && b < 0xf5 ? 4
                                                   : 0;
        char32_t c = length == 1 ? b : length == 2 ? b & 0x1f : length == 3 ? b & 0x0f : b & 0x07;
        bool ok = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; ok && k < length; ++k) {
            auto const next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = (next & 0xc0) == 0x80;
            c = (c << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        ok = ok && !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10ffff)) &&
             !(c >= 0xd800 && c <= 0xdfff);
        out.push_back(ok ? c : 0xfffd);
        i += ok ? static_cast<std::size_t>(length) : 1;
    }
    return out;
}

// One glyph as rendered: 8-bit coverage, and where it sits from the pen.
struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0;
    int advance = 0;  // pixels
    std::vector<std::uint8_t> coverage;
};

class Font {
public:
    ~Font() {
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }

    // Why the font cannot be used, or nothing.
    std::optional<std::string> open(std::string const& path, int pixel_size) {
        // FreeType says only "cannot open resource": the system says why.
        try {
            struct stat status {};
            open_regular_file(path, "the label font " + zoz7::tools::file_name(path), status);
        } catch (File_Error const& e) {
            return e.what();
        }
        if (FT_Init_FreeType(&library_) != 0) return std::string("FreeType did not start");
        if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
            face_ = nullptr;
            return "the label font " + zoz7::tools::file_name(path) +
                   " is not a font FreeType reads";
        }
        if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
            return "the label font " + zoz7::tools::file_name(path) + " has no size of " +
                   std::to_string(pixel_size) + " pixels";
        }
        return std::nullopt;
    }

    int ascender() const { return static_cast<int>(face_->size->metrics.ascender / 64); }
    int descender() const { return static_cast<int>(face_->size->metrics.descender / 64); }

    Glyph const& glyph(char32_t c) {
        auto const found = glyphs_.find(c);
        if (found != glyphs_.end()) return found->second;
        Glyph& g = glyphs_[c];
        FT_UInt const index = FT_Get_Char_Index(face_, c);
        // A glyph that does not load draws nothing and takes no room.
        if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return g;
        FT_GlyphSlot const slot = face_->glyph;
        FT_Bitmap const& bitmap = slot->bitmap;
        g.advance = static_cast<int>((slot->advance.x + 32) / 64);
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bitmap.width);
        g.rows = static_cast<int>(bitmap.rows);
        g.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows));
        for (int y = 0; y < g.rows; ++y) {
            std::memcpy(g.coverage.data() + static_cast<std::size_t>(y * g.width),
                        bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch,
                        static_cast<std::size_t>(g.width));
        }
        return g;
    }

    int width(std::vector<char32_t> const& text) {
        int w = 0;
        for (char32_t c : text) w += glyph(c).advance;
        return w;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::map<char32_t, Glyph> glyphs_;
};

// Ink of the given coverage laid over pixel p, alpha and all (straight
// alpha): whole numbers only, so every machine gives the same bytes.
void lay_over(std::uint8_t* p, std::array<std::uint8_t, 4> const& ink, int coverage) {
    long const c = (coverage * ink[3] + 127) / 255;
    long const under = p[3] * (255 - c);
    long const alpha = c * 255 + under;  // times 255
    if (alpha == 0) return;
    for (std::size_t k = 0; k < 3; ++k) {
        p[k] = static_cast<std::uint8_t>((ink[k] * c * 255 + p[k] * under + alpha / 2) / alpha);
    }
    p[3] = static_cast<std::uint8_t>((alpha + 127) / 255);
}

// The swatch's square, edged in the ink, clipped to the label's box.
void fill_swatch(Rgba8_Image& image, Label const& label, int x0, int y0, int side,
                 std::array<std::uint8_t, 4> const& ink) {
    int const right = std::min({x0 + side, label.x + label.width, image.width});
    int const bottom = std::min({y0 + side, label.y + label.height, image.height});
    for (int y = std::max({y0, label.y, 0}); y < bottom; ++y) {
        for (int x = std::max({x0, label.x, 0}); x < right; ++x) {
            bool const edge = x == x0 || y == y0 || x == x0 + side - 1 || y == y0 + side - 1;
            std::array<std::uint8_t, 4> const& c = edge ? ink : *label.swatch;
            std::copy(c.begin(), c.end(),
                      image.pixels.begin() +
                          static_cast<std::ptrdiff_t>(
                              (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                               static_cast<std::size_t>(x)) *
                              4u));
        }
    }
}

void draw(Rgba8_Image& image, Font& font, Label const& label,
          std::array<std::uint8_t, 4> const& ink) {
    std::vector<char32_t> text = code_points(label.text);
    int const tall = font.ascender() - font.descender();
    // The swatch and a space after it come first, and count in the width.
    int const swatch = label.swatch ? tall + font.glyph(U' ').advance : 0;
    if (swatch + font.width(text) > label.width) {
        // As many characters as fit with the dots after them.
        std::vector<char32_t> const dots{U'.', U'.', U'.'};
        int const room = label.width - swatch - font.width(dots);
        int used = 0;
        std::size_t kept = 0;
        while (kept < text.size() && used + font.glyph(text[kept]).advance <= room) {
            used += font.glyph(text[kept]).advance;
            ++kept;
        }
        text.resize(kept);
        text.insert(text.end(), dots.begin(), dots.end());
    }
    int const wide = swatch + font.width(text);
    int pen = label.x + (label.centred && wide < label.width ? (label.width - wide) / 2 : 0);
    int const baseline = label.y + (label.height - tall) / 2 + font.ascender();
    if (label.swatch) {
        fill_swatch(image, label, pen, label.y + (label.height - tall) / 2, tall, ink);
        pen += swatch;
    }
    int const right = std::min(label.x + label.width, image.width);
    int const bottom = std::min(label.y + label.height, image.height);
    int const left = std::max(label.x, 0);
    int const top = std::max(label.y, 0);
    for (char32_t c : text) {
        Glyph const& g = font.glyph(c);
        for (int gy = 0; gy < g.rows; ++gy) {
            int const y = baseline - g.top + gy;
            if (y < top || y >= bottom) continue;
            for (int gx = 0; gx < g.width; ++gx) {
                int const x = pen + g.left + gx;
                if (x < left || x >= right) continue;
                int const coverage = g.coverage[static_cast<std::size_t>(gy * g.width + gx)];
                if (coverage == 0) continue;
                std::size_t const at =
                    (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                     static_cast<std::size_t>(x)) *
                    4u;
                lay_over(image.pixels.data() + at, ink, coverage);
            }
        }
        pen += g.advance;
    }
}

}  // namespace

std::string label_font_path() {
    char const* const chosen = std::getenv("ZOZ7_PREVIEW_FONT");
    if (chosen != nullptr && *chosen != '\0') return chosen;
    return ZOZ7_PREVIEW_LABEL_FONT;
}

std::optional<std::string> draw_labels(Rgba8_Image& image, std::vector<Label> const& labels,
                                       std::array<std::uint8_t, 4> ink,
                                       std::string const& font_path, int pixel_size) {
    if (labels.empty()) return std::nullopt;
    Font font;
    if (auto why = font.open(font_path, pixel_size)) return why;
    for (Label const& label : labels) draw(image, font, label, ink);
    return std::nullopt;
}

}  // namespace zoz7::preview
