// Sweep labels a fitted picture keeps readable: text that grows with the
// panels, and a swatch beside each colour value.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/support/support.h"
#include "tools/preview/render/world.h"
#include "tools/preview/scene/scene.h"
#include "tools/preview/scene/sweep.h"

namespace {

using namespace zoz7::preview;
using Bytes = std::array<std::uint8_t, 4>;

class Sweep_Labels : public zoz7::test::Host_Test {};

TEST(Sweep_Grid, TextIsAShareOfThePanelNeverBelowThirteenPixels) {
    struct Case {
        int width, height, text;
    } const cases[] = {
        {48, 16, 13},                     // small panels: the labels as they always were
        {416, 300, 13},                   // (416 + 16) / 32 = 13.5
        {432, 100, 14},                   // the longer side counts
        {100, 432, 14},  {960, 400, 30},  // the default scene's panels
        {8192, 10, 256},
    };
    for (Case const& c : cases) {
        Grid const one(c.width, c.height, 1, 1, 3);
        EXPECT_EQ(one.text_size, c.text) << c.width << "x" << c.height;
        EXPECT_EQ(one.line, c.text + 5);
        // Two lines above the panels; with rows, one above each row too.
        EXPECT_EQ(one.height, 8 + 2 * one.line + c.height + 8);
        Grid const grid(c.width, c.height, 2, 2, 3);
        EXPECT_EQ(grid.height, 8 + 2 * grid.line + 2 * (grid.line + c.height + 8));
        EXPECT_EQ(grid.panel_y(1), 8 + 2 * grid.line + grid.line + c.height + 8 + grid.line);
    }
    // No sweep: no labels, the panel is the picture.
    Grid const plain(960, 400, 0, 1, 1);
    EXPECT_EQ(plain.height, 400);
}

// Pixels of exactly these bytes in the rows [top, bottom) and columns
// [left, right) of image.
int count(Rgba8_Image const& image, Bytes b, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            auto const at = static_cast<std::ptrdiff_t>(
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                 static_cast<std::size_t>(x)) *
                4);
            n += std::equal(b.begin(), b.end(), image.pixels.begin() + at) ? 1 : 0;
        }
    }
    return n;
}

TEST_F(Sweep_Labels, ColorValuesHaveASwatchOfTheirColorAsThePictureEncodesIt) {
    Scene_Setup setup = default_scene();
    setup.width = 120;
    setup.height = 50;
    setup.samples = 1;
    struct Case {
        Encoding encoding;
        std::array<Bytes, 2> swatches;
    } const cases[] = {
        {Encoding::linear, {Bytes{255, 0, 0, 255}, Bytes{0, 128, 255, 255}}},
        // 0.5 through the sRGB transfer function: 0.7353569, 187.52 of 255.
        {Encoding::srgb, {Bytes{255, 0, 0, 255}, Bytes{0, 188, 255, 255}}},
    };
    for (Case const& c : cases) {
        World world(
            setup,
            parse_sweeps({"specular_exponent=4,64", "gold.diffuse_color=1:0:0,0:0.5:1"}, setup));
        world.set_encoding(c.encoding);
        Rgba8_Image image = world.render(2);
        ASSERT_EQ(world.draw_labels(image), std::nullopt);
        Grid const& g = world.grid();
        int const side = g.text_size;  // the square is as tall as a line of text, about
        int const top = g.column_labels_y() + g.line;
        for (int column = 0; column < 2; ++column) {
            auto const swatch = c.swatches[static_cast<std::size_t>(column)];
            int const left = g.panel_x(column) - Grid::gap / 2;
            int const right = left + g.panel_width + Grid::gap;
            int const inside = count(image, swatch, left, top, right, top + g.line);
            EXPECT_GE(inside, (side - 4) * (side - 4)) << column;
            // Only in its own column's label.
            int const other = 1 - column;
            int const elsewhere = count(image, swatch, g.panel_x(other) - Grid::gap / 2, top,
                                        g.panel_x(other) + g.panel_width, top + g.line);
            EXPECT_EQ(elsewhere, 0) << column;
        }
        // The rows sweep numbers: no swatch in their labels' lines.
        for (int row = 0; row < 2; ++row) {
            for (Bytes const& b : c.swatches) {
                EXPECT_EQ(count(image, b, 0, g.row_label_y(row), image.width,
                                g.row_label_y(row) + g.line),
                          0);
            }
        }
    }
}

TEST_F(Sweep_Labels, TheTextGrowsWithThePanels) {
    // The rows the columns' field name inks, on the first label line.
    auto inked_rows = [](int width, int height) {
        Scene_Setup setup = default_scene();
        setup.width = width;
        setup.height = height;
        setup.samples = 1;
        World const world(setup, parse_sweeps({"specular_exponent=4,64"}, setup));
        Rgba8_Image image;  // the background alone is enough under the labels
        image.width = world.width();
        image.height = world.height();
        image.pixels.assign(
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4, 0);
        EXPECT_EQ(world.draw_labels(image), std::nullopt);
        int rows = 0;
        for (int y = 0; y < world.grid().column_labels_y() + world.grid().line; ++y) {
            rows += count(image, Bytes{0, 0, 0, 0}, 0, y, image.width, y + 1) < image.width;
        }
        return rows;
    };
    int const small = inked_rows(120, 50);
    int const large = inked_rows(960, 400);
    EXPECT_LE(small, 18);
    EXPECT_GE(large, 2 * small);
}

}  // namespace
