// render/: the shade arguments of a sample, pixels, threads, host objects,
// sweep panels, their labels and text chunks, and the --pick account.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "host/stand_in/scene_parts.h"
#include "materials/basic_textured/material.h"
#include "materials/complex/material.h"
#include "materials/complex_textured/material.h"
#include "tools/preview/render/pick.h"
#include "tools/preview/render/text_chunks.h"
#include "tools/preview/render/world.h"
#include "tools/preview/scene/scene.h"
#include "tools/preview/tests/preview_fixtures.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using zoz7::test::bits;
using zoz7::test::bits3;
using namespace zoz7::preview;
using namespace zoz7::preview::tests;

using Bytes = std::array<std::uint8_t, 4>;

// What an opaque result over an opaque background becomes: each channel
// times 255, rounded to nearest.
Bytes bytes_of(OL_RGBA c) {
    // The product is exact in double, so the only rounding is lround's, with halves going away
    // from zero: 0.25 gives 63.75, so 64. The input must lie in 0 to 1, as the cast keeps only the
    // low eight bits: 2.0 would give 510, kept as 254.
    auto b = [](float x) { return static_cast<std::uint8_t>(std::lround(double{x} * 255.0)); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Adds points to the imported overloads. Comparing bit patterns tells -0 from 0 and lets a NaN
// equal itself, which == on floats does not.
zoz7::test::Bits3 bits(OL_Point const& p) { return bits3(p.x, p.y, p.z); }

class Render : public Preview {};

TEST_F(Render, ImageTexturesTakeTheirScaleAndOffsetIntoTheRender) {
    // placement is the tail of the texture's JSON, spliced in after the path: empty, or starting
    // with a comma.
    auto image_of = [&](std::string const& placement) {
        Scene_Setup const s = parse_scene(
            R"({"textures": {"t": {"kind": "image", "path": "two_by_two.png")" + placement +
                R"(}}, "materials": {"m": {"material": "basic_textured", "textures": {"texture": "t"}}},
                "objects": [{"kind": "sphere", "center": [0, 0, 0], "radius": 1, "material": "m"}]})",
            scenes, "test");
        World const world(s);
        // locate takes the data by non-const reference; the cast is for that call alone, and
        // nothing is written through it.
        OL_Material_Data& data = const_cast<OL_Material_Data&>(world.material(0, 0));
        auto const* texture = dynamic_cast<stand_in::Image_Texture const*>(
            s.materials[0].info->textures.front().locate(data).data);
        // An ASSERT can't be used in a lambda that returns a value, so a texture of another type
        // is reported here and the zeros below stand in. They match none of the expected arrays,
        // whose scales are nonzero.
        EXPECT_NE(texture, nullptr);
        return texture == nullptr ? std::array<double, 4>{}
                                  : std::array<double, 4>{texture->scale_u, texture->scale_v,
                                                          texture->offset_u, texture->offset_v};
    };
    EXPECT_EQ(image_of(""), (std::array<double, 4>{1.0, 1.0, 0.0, 0.0}));
    // A single number is used for both u and v, for the scale here and for the offset in the last
    // case.
    EXPECT_EQ(image_of(R"(, "scale": 3)"), (std::array<double, 4>{3.0, 3.0, 0.0, 0.0}));
    EXPECT_EQ(image_of(R"(, "scale": [2, -0.5], "offset": [0.25, 1])"),
              (std::array<double, 4>{2.0, -0.5, 0.25, 1.0}));
    EXPECT_EQ(image_of(R"(, "offset": -0.125)"), (std::array<double, 4>{1.0, 1.0, -0.125, -0.125}));
}

// ---- The shade call of a sample ---------------------------------------------------

// A sphere of radius 5 at the origin before a plane at z = -10, seen from +z
// through 5 x 5 pixels 2 units wide: pixel centres land on x, y in
// {-4, -2, 0, 2, 4}, where the geometry is exact.
constexpr char const* exact_scene = R"({
  "image": {"width": 5, "height": 5, "samples": 1},
  "background": [0.25, 0.5, 0.75],
  "view": {"toward_viewer": [0, 0, 1], "up": [0, 1, 0], "width": 10},
  "materials": {
    "ball": {"material": "complex_textured",
             "fields": {"diffuse_color": [1, 1, 1], "ambient_color": [0.5, 0.5, 0.5],
                        "texture_index": 2},
             "textures": {"texture": {"kind": "checker", "scale": [1, 0.5],
                                      "colors": [[1, 0, 0, 1], [0, 1, 0, 1]]}}},
    "wall": {"material": "basic_textured",
             "fields": {"diffuse_color": [1, 1, 1], "specular_color": [0.5, 0.5, 0.5]},
             "textures": {"texture": {"kind": "checker", "scale": [0.25, 0.5],
                                      "colors": [[0.5, 0.5, 0.5, 1], [0.25, 0.75, 0.25, 1]]}}}
  },
  "lights": [
    {"kind": "ambient", "color": [0.2, 0.2, 0.2]},
    {"kind": "directional", "color": [1, 1, 1], "direction": [3, 0, 4]}
  ],
  "objects": [
    {"kind": "sphere", "center": [0, 0, 0], "radius": 5, "material": "ball"},
    {"kind": "plane", "point": [0, 0, -10], "normal": [0, 0, 1], "material": "wall"}
  ]
})";

class Exact_Scene : public Preview {
protected:
    Exact_Scene() {
        // The same direction as the scene's toward_viewer. Camera and lights are repeated here by
        // hand, so the expected colours don't pass through the scene parser.
        expected_scene.set_camera({0.0f, 0.0f, 1.0f});
        // Added in the order of the scene's "lights": the ambient one, then the directional one.
        expected_lights.add(new stand_in::Fixed_Light(stand_in::ambient({0.2f, 0.2f, 0.2f})));
        // (3, 0, 4) over its length 5, rounded.
        expected_lights.add(new stand_in::Fixed_Light(
            stand_in::directional({1.0f, 1.0f, 1.0f}, {0.6f, 0.0f, 0.8f})));
        expected_scene.set_lights(&expected_lights);
    }

    // The material's own shade, called directly with the given arguments.
    OL_RGBA shade(OL_Material_Data const& m, OL_Vector n, OL_Point p,
                  std::array<OL_Parameter, 3> const& uv) {
        // The one normal fills both normal arguments, which suits these surfaces: a sphere and a
        // plane, with no shading normal that departs from the geometry. The 3 is the number of
        // coordinate sets in uv.
        return m.shade(expected_scene.rendition(), &n, &p, nullptr, uv.data(), 3, &n);
    }

    World world{parse_scene(exact_scene, scenes, "exact")};
    // Declared before expected_scene, which is given its address: members are destroyed in reverse
    // order, so the list outlives the scene that points to it.
    stand_in::Light_List expected_lights;
    stand_in::Scene expected_scene;
};

TEST_F(Exact_Scene, SamplesGetTheSurfaceTheyLandOn) {
    // The centre pixel: the front of the sphere, longitude and latitude 0.5.
    Surface const front = world.surface(2.5, 2.5);
    // surface takes positions in pixels, not indices, so 2.5 is the centre of pixel 2: (2.5 / 5 -
    // 0.5) x 10 = 0 in the view. Without a hit the other fields mean nothing, so the test stops
    // here.
    ASSERT_TRUE(front.hit);
    // Objects are numbered in the order the scene lists them: the sphere is 0 and the plane 1.
    EXPECT_EQ(front.object, 0u);
    EXPECT_EQ(bits(front.point), bits3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(bits(front.normal), bits3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(bits(front.face_normal), bits3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(bits(front.parameters[0].u), bits(0.5f));
    EXPECT_EQ(bits(front.parameters[0].v), bits(0.5f));
    EXPECT_EQ(bits(front.parameters[1].u), bits(0.5f));  // (x / r + 1) / 2
    EXPECT_EQ(bits(front.parameters[1].v), bits(0.5f));
    EXPECT_EQ(bits(front.parameters[2].u), bits(2.0f));  // set 0 times 4
    EXPECT_EQ(bits(front.parameters[2].v), bits(2.0f));

    // x = 4 on the equator: z = 3, normal (4, 0, 3) / 5.
    Surface const side = world.surface(4.5, 2.5);
    ASSERT_TRUE(side.hit);
    EXPECT_EQ(bits(side.point), bits3(4.0f, 0.0f, 3.0f));
    EXPECT_EQ(bits(side.normal), bits3(0.8f, 0.0f, 0.6f));

    // The top left corner, x = -4, y = 4, misses the sphere (32 > 25) and
    // meets the plane, whose coordinates are x and y from its point.
    Surface const corner = world.surface(0.5, 0.5);
    // Pixel rows run down while the view's y runs up: row position 0.5 gives (0.5 - 0.5 / 5) x 10
    // = 4.
    ASSERT_TRUE(corner.hit);
    EXPECT_EQ(corner.object, 1u);
    EXPECT_EQ(bits(corner.point), bits3(-4.0f, 4.0f, -10.0f));
    EXPECT_EQ(bits(corner.normal), bits3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(bits(corner.parameters[0].u), bits(-4.0f));
    EXPECT_EQ(bits(corner.parameters[0].v), bits(4.0f));
}

TEST_F(Exact_Scene, PixelsAreTheMaterialsShadeInEightBits) {
    // The ball's texture reads set 2: at the front (2, 2) is cell
    // floor(2) + floor(1) = 3, odd: green. At x = 4 set 2 is (4 u, 2) with
    // u = 0.5 + atan2(0.8, 0.6) / 2pi = 0.648: cell 2 + 1, green again.
    OL_Complex_Textured_Material ball;
    // The wrapper's data is reached through its base type, so the cast must name the struct that
    // belongs to this material. b is only valid while ball lives.
    auto& b = static_cast<OL_Complex_Textured_Material_Data&>(*ball.data);
    b.diffuse_color = {1.0f, 1.0f, 1.0f};
    b.ambient_color = {0.5f, 0.5f, 0.5f};
    b.texture_index = 2;
    // The checker's answer is put in by hand. If the world read another cell or another coordinate
    // set and landed on an even cell, its pixel would come out red and differ.
    b.texture = stand_in::fixed_texture({0.0f, 1.0f, 0.0f, 1.0f});
    std::array<OL_Parameter, 3> const front_uv{{{0.5f, 0.5f}, {0.5f, 0.5f}, {2.0f, 2.0f}}};
    EXPECT_EQ(world.pixel(2, 2),
              bytes_of(shade(b, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 5.0f}, front_uv)));
    // front_uv serves here too, although the real u of set 0 is 0.648: the fixed texture already
    // holds the colour of the cell, so the coordinates don't alter the result.
    EXPECT_EQ(world.pixel(4, 2),
              bytes_of(shade(b, {0.8f, 0.0f, 0.6f}, {4.0f, 0.0f, 3.0f}, front_uv)));

    // The wall reads set 0, (-4, 4) at the top left corner: cell
    // floor(-1) + floor(2) = 1, the second colour.
    OL_Basic_Textured_Material wall;
    auto& w = static_cast<OL_Basic_Textured_Material_Data&>(*wall.data);
    w.diffuse_color = {1.0f, 1.0f, 1.0f};
    w.specular_color = {0.5f, 0.5f, 0.5f};
    w.texture = stand_in::fixed_texture({0.25f, 0.75f, 0.25f, 1.0f});
    // Set 1 equals set 0 on a plane, and set 2 is set 0 times 4: (-4, 4) becomes (-16, 16).
    std::array<OL_Parameter, 3> const corner_uv{{{-4.0f, 4.0f}, {-4.0f, 4.0f}, {-16.0f, 16.0f}}};
    OL_RGBA const corner = shade(w, {0.0f, 0.0f, 1.0f}, {-4.0f, 4.0f, -10.0f}, corner_uv);
    EXPECT_EQ(world.pixel(0, 0), bytes_of(corner));
    // Worked by hand, in red: ambient 0.2 x 0.25 = 0.05; N.L = 0.8, diffuse
    // 0.25 x 0.8 = 0.2; R = 1.6 N - L = (-0.6, 0, 0.8), R.V = 0.8, specular
    // 0.5 x 0.8^5 = 0.16384. 0.41384 x 255 = 105.5, rounded 106.
    EXPECT_EQ(int{world.pixel(0, 0)[0]}, 106);
    EXPECT_EQ(int{world.pixel(0, 0)[3]}, 255);
}

// Planes at slants, one facing nearly along x (whose tangents start from the
// z axis), behind a sphere, seen obliquely: every sample that lands on a
// plane gets, to the bit, its hit point's distances from the plane's point
// along the plane's tangents: the x axis (z for the one facing along x) made
// perpendicular to the normal and normalised, then the normal across it.
TEST_F(Render, PlaneCoordinatesRunAlongThatPlanesTangents) {
    // With 37 by 23 pixels and three samples each, hit points fall on uneven fractions, so a
    // different order of operations is likely to show in the last bits.
    World const world(parse_scene(R"({
      "image": {"width": 37, "height": 23, "samples": 3},
      "view": {"toward_viewer": [0.3, 0.4, 1], "up": [0, 1, 0], "width": 8},
      "materials": {"m": {"material": "complex", "fields": {"diffuse_color": [1, 1, 1]}}},
      "lights": [{"kind": "directional", "color": [1, 1, 1], "direction": [1, 2, 3]}],
      "objects": [
        {"kind": "sphere", "center": [-1, 0.5, 0], "radius": 1.5, "material": "m"},
        {"kind": "plane", "point": [0, -1, 0], "normal": [0.1, 1, 0.2], "material": "m"},
        {"kind": "plane", "point": [2.5, 0, 0], "normal": [-1, 0.05, 0.1], "material": "m"},
        {"kind": "plane", "point": [0, 0, -3], "normal": [0.3, -0.2, 1], "material": "m"}
      ]
    })",
                                  scenes, "planes"));
    Scene_Setup const& setup = world.setup();
    View_Setup const& view = setup.view;
    // Taken from the parsed setup, not the JSON, whose toward_viewer (0.3, 0.4, 1) is neither of
    // unit length nor square to up. The cross product is a unit vector only if both of these are.
    // For up = y and toward_viewer = z it gives x.
    Vec3 const right = cross(view.up, view.toward_viewer);
    std::set<std::size_t> planes_seen;
    for (int py = 0; py < setup.height; ++py) {
        for (int px = 0; px < setup.width; ++px) {
            for (int i = 0; i < setup.samples; ++i) {
                double dx = 0.0, dy = 0.0;
                sample_offset(i, setup.samples, dx, dy);
                double const x = px + dx, y = py + dy;
                Surface const s = world.surface(x, y);
                // The three planes together fill the view, so a miss means broken intersection
                // code and not an empty pixel.
                ASSERT_TRUE(s.hit);
                Object_Setup const& o = setup.objects[s.object];
                if (o.kind != Object_Setup::Kind::plane) continue;
                planes_seen.insert(s.object);

                // Pixels to view units, with 0 in the middle: x = 0 gives -4 and x = 37 gives 4
                // for the width of 8.
                double const sx = (x / setup.width - 0.5) * view.width;
                // The view's height follows from the shape of the image, 8 x 23 / 37, or about
                // 4.97. The difference is turned round because rows count downwards.
                double const sy =
                    (0.5 - y / setup.height) * (view.width * setup.height / setup.width);
                Vec3 const origin = view.center + right * sx + view.up * sy;
                // The view is parallel, so each sample's line runs along toward_viewer from its
                // own origin. t is where it meets the plane, and may be negative. A plane seen
                // edge on would divide by zero; none of these is.
                double const t =
                    dot(o.normal, o.center - origin) / dot(o.normal, view.toward_viewer);
                Vec3 const p = origin + view.toward_viewer * t;
                // The second plane's normal has x near -0.994, hence fabs. Starting from the x
                // axis there would leave a vector only about 0.11 long to normalise, and one still
                // closer to x would leave next to nothing. The other two have x near 0.1 and 0.28
                // and use the x axis.
                Vec3 const e = std::fabs(o.normal.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
                // Taking away the part of e along the normal leaves the part that lies in the
                // plane. This holds only while the normal has unit length.
                Vec3 const t1 = normalized(e - o.normal * dot(o.normal, e));
                Vec3 const t2 = cross(o.normal, t1);
                // Everything stays in double up to this one narrowing. Since the comparison is to
                // the bit, a change to the rounding or the order of the render's sums has to be
                // made here as well.
                float const u = static_cast<float>(dot(p - o.center, t1));
                float const v = static_cast<float>(dot(p - o.center, t2));
                SCOPED_TRACE(testing::Message()
                             << "plane " << s.object << " at " << x << ", " << y);
                EXPECT_EQ(bits(s.parameters[0].u), bits(u));
                EXPECT_EQ(bits(s.parameters[0].v), bits(v));
                // On a plane set 1 repeats set 0, unlike on a sphere, where it comes from the
                // position over the radius.
                EXPECT_EQ(bits(s.parameters[1].u), bits(u));
                EXPECT_EQ(bits(s.parameters[1].v), bits(v));
            }
        }
    }
    // The loop skips samples on the sphere, so without this a plane that was never seen would pass
    // unchecked.
    EXPECT_EQ(planes_seen, (std::set<std::size_t>{1, 2, 3}));
}

TEST_F(Render, TranslucentResultsLieOverTheBackgroundByTheirAlpha) {
    // Three pixels over a width of 3 put the centres at x = -1, 0 and 1, so the sphere of radius
    // 0.9 is hit by the middle one alone.
    World const world(parse_scene(R"({
      "image": {"width": 3, "height": 1, "samples": 1},
      "background": [0.2, 0.4, 1],
      "view": {"width": 3},
      "materials": {"half": {"material": "complex",
                             "fields": {"diffuse_color": [1, 0.5, 0], "opacity": 0.5}}},
      "objects": [{"kind": "sphere", "center": [0, 0, 0], "radius": 0.9, "material": "half"}]
    })",
                                  scenes, "translucent"));
    // No lights: the lit sum is the emission, 0, with alpha 0.5; over the
    // background that is half the background.
    EXPECT_EQ(world.pixel(1, 0), (Bytes{26, 51, 128, 255}));  // 0.1, 0.2, 0.5 of 255
    // No surface (x = -1 is beyond the radius): the background itself.
    EXPECT_EQ(world.pixel(0, 0), (Bytes{51, 102, 255, 255}));
}

// The colour through the sRGB transfer function, in double, then times 255
// rounded to nearest; the expected bytes are the formula's, worked to 50
// digits. Out of range and NaN clamp first, as linear does.
TEST(Encodings, SrgbBytesAreTheTransferFunctionRounded) {
    // Each byte with the formula times 255 before rounding; out of range
    // and NaN last.
    struct Case {
        double linear;
        int srgb;
    } const cases[] = {
        {0.0, 0},        {0.0001, 0},  // 0.33
        {0.001, 3},                    // 3.29, on the straight segment
        {0.0031308, 10},               // 10.31, where the straight segment ends
        {0.0031309, 10},               // 10.31, on the curve
        {0.04, 56},                    // 56.33
        {0.125, 99},                   // 99.09
        {0.18, 118},                   // 117.65
        {0.25, 137},                   // 136.96
        {0.5, 188},                    // 187.52, where linear gives 128
        {0.75, 225},                   // 224.61
        {1.0, 255},      {-0.5, 0},   {2.0, 255}, {std::nan(""), 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(int{to_srgb_byte(c.linear)}, c.srgb) << c.linear;
    }
    // Every byte is reached, each from just past the linear value at which
    // the formula crosses its lower half-step: its inverse.
    for (int k = 1; k < 256; ++k) {
        // The encoded value halfway between bytes k - 1 and k: for k = 188 it is 187.5 / 255,
        // about 0.735.
        double const v = (k - 0.5) / 255.0;
        // The two pieces meet at the encoded height 12.92 x 0.0031308, about 0.0404. Thresholds up
        // to k = 10 (9.5 / 255 = 0.037) are undone by the straight line, and from k = 11 (0.041)
        // by the power.
        double const at = v <= 12.92 * 0.0031308 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        // A step of one part in 1e9 is wide enough to clear the rounding of pow and far too small
        // to reach another byte, so the change from k - 1 to k is pinned to the threshold.
        EXPECT_EQ(int{to_srgb_byte(at * (1.0 - 1e-9))}, k - 1) << k;
        EXPECT_EQ(int{to_srgb_byte(at * (1.0 + 1e-9))}, k) << k;
    }
}

// The colour is encoded after it is laid over the background and averaged;
// alpha stays linear.
TEST_F(Render, SrgbPicturesEncodeTheColorAndNotTheAlpha) {
    // With no objects each sample is the background, so the average of the two is the same colour
    // and only the encoding can change the bytes.
    World world(parse_scene(R"({
      "image": {"width": 2, "height": 1, "samples": 2},
      "background": [0.5, 0.25, 0.125, 0.5],
      "view": {"width": 2}
    })",
                            scenes, "grey"));
    EXPECT_EQ(world.pixel(0, 0), (Bytes{128, 64, 32, 128}));
    world.set_encoding(Encoding::srgb);
    // The alpha has the same 0.5 as the red, yet stays at 128 while the red goes to 188.
    EXPECT_EQ(world.pixel(0, 0), (Bytes{188, 137, 99, 128}));
    EXPECT_THAT(pick_report(world, 1, 0),
                HasSubstr("pixel bytes      188, 137, 99, 128, the colour sRGB-encoded  (the "
                          "average of 2 samples)\n"));
    // The encoding can be switched on a built world and holds for the calls that follow, the pick
    // report included.
    world.set_encoding(Encoding::linear);
    EXPECT_THAT(pick_report(world, 1, 0), Not(HasSubstr("sRGB")));
}

TEST_F(Render, SamplePatternIsStratifiedAndStartsAtTheCentre) {
    double dx = 0.0, dy = 0.0;
    sample_offset(0, 1, dx, dy);
    // A lone sample sits at the pixel's centre, which the scenes with "samples": 1 rely on for
    // their exact positions.
    EXPECT_EQ(dx, 0.5);
    EXPECT_EQ(dy, 0.5);
    constexpr int n = 16;
    std::set<int> columns, rows;
    for (int i = 0; i < n; ++i) {
        sample_offset(i, n, dx, dy);
        // The offsets stay inside the pixel, and dx never touches the left edge though dy may be 0
        // at the top.
        ASSERT_TRUE(dx > 0.0 && dx < 1.0 && dy >= 0.0 && dy < 1.0);
        // Scaling by n and cutting off the fraction gives the sixteenth of the pixel the offset
        // falls in, so dx = 0.53 is column 8.
        columns.insert(static_cast<int>(dx * n));
        rows.insert(static_cast<int>(dy * n));
    }
    EXPECT_EQ(columns.size(), static_cast<std::size_t>(n));  // one sample in each column
    // The rows are held to less: 12 of the 16 must be used, so two samples may share one.
    EXPECT_GE(rows.size(), static_cast<std::size_t>(n * 3 / 4));
}

// ---- Threads ----------------------------------------------------------------

TEST_F(Render, TheBytesDoNotDependOnTheThreads) {
    Scene_Setup setup = default_scene();
    setup.width = 120;
    setup.height = 50;
    setup.samples = 4;
    World const world(setup);
    Rgba8_Image const one = world.render(1);
    Rgba8_Image const four = world.render(4);
    // More threads than the picture has rows, 64 for 50, so some may find nothing to do.
    Rgba8_Image const many = world.render(64);
    EXPECT_EQ(one.width, 120);
    EXPECT_EQ(one.height, 50);
    // Compared inside EXPECT_TRUE so that a difference doesn't print two lists of 24000 bytes.
    EXPECT_TRUE(one.pixels == four.pixels);
    EXPECT_TRUE(one.pixels == many.pixels);
    Bytes const p = world.pixel(60, 25);
    // Pixels are stored row after row, four bytes each: (25 x 120 + 60) x 4 = 12240 is the first
    // byte of pixel (60, 25).
    EXPECT_TRUE(std::equal(p.begin(), p.end(), one.pixels.begin() + (25 * 120 + 60) * 4));
}

TEST_F(Render, ProgressIsReportedUpToTheLastRow) {
    Scene_Setup setup = default_scene();
    setup.width = 40;
    setup.height = 30;
    World const world(setup);
    // Starts below every valid count, so a callback that is never called leaves -1 and fails at
    // the end.
    int last = -1;
    world.render(2, [&](int done, int total) {
        EXPECT_EQ(total, 30);
        // The count may repeat but not go back, even with two threads finishing rows out of order.
        EXPECT_GE(done, last);
        last = done;
    });
    EXPECT_EQ(last, 30);
}

// ---- Failures while building ----------------------------------------------------

TEST_F(Render, EveryAllocationFailureWhileBuildingThrowsAndLeavesNothing) {
    // Read before any fault is set, so the failures fall on the building of the World and not on
    // the parsing of the scene.
    Scene_Setup const setup = read_scene(scenes + "/small.json");
    // The count to return to after each failure; objects that were alive before the test are part
    // of it.
    long const live = stand_in::counters().live_objects;
    bool built = false;
    // Fails the first allocation, then the second, and so on. Once n is past the last one the
    // building succeeds and the loop ends; 200 only bounds it.
    for (long n = 1; !built && n < 200; ++n) {
        stand_in::fail_allocation(n);
        try {
            World const world(setup);
            built = true;
        } catch (std::bad_alloc const&) {
            // A constructor that throws gets no destructor call for its own object, so whatever
            // was already made has to be released by the members finished so far. A count above
            // live is a leak.
            EXPECT_EQ(stand_in::counters().live_objects, live) << "failure " << n;
        }
        // Needed after a success too, when the fault that was set has not been reached and would
        // strike a later allocation.
        stand_in::clear_faults();
    }
    // Tells an end by success from an end at the limit of 200, where the last allocations would
    // not have been tried.
    EXPECT_TRUE(built);
}

// ---- Sweeps -------------------------------------------------------------------

// The w x h region of image at (x, y), row after row.
std::vector<std::uint8_t> region(Rgba8_Image const& image, int x, int y, int w, int h) {
    std::vector<std::uint8_t> out;
    for (int row = y; row < y + h; ++row) {
        // Four bytes to a pixel. The region has to lie inside the image, as neither this start nor
        // the end w pixels on is checked.
        auto const start = image.pixels.begin() + (static_cast<long>(row) * image.width + x) * 4;
        out.insert(out.end(), start, start + w * 4);
    }
    return out;
}

// The scene with value written into field of every material the sweep
// reaches, after the scene's own fields, as a sweep writes it.
Scene_Setup with_field(Scene_Setup setup, Sweep const& sweep, std::string const& value) {
    // setup is a copy, so the caller's scene stays as it was and can serve for the next panel.
    for (Material_Setup& m : setup.materials) {
        // Null when the sweep doesn't apply to this material, either because it names another one
        // or because the material has no such field.
        if (zoz7::tools::Field_Info const* field = sweep.reaches(m)) {
            // The order matters where the scene sets the field already: the swept value comes
            // later in the list and has to win.
            m.fields.push_back(sweep_value(*field, value, "test"));
        }
    }
    return setup;
}

Scene_Setup small_default_scene(int width, int height) {
    Scene_Setup setup = default_scene();
    setup.width = width;
    setup.height = height;
    setup.samples = 1;
    return setup;
}

class Sweep_Panels : public Preview {};

TEST_F(Sweep_Panels, EachSweepPanelIsTheSceneWithTheFieldSet) {
    Scene_Setup const setup = small_default_scene(60, 25);
    // The sweep names no material, so it reaches each one that has a specular_exponent.
    std::vector<Sweep> const sweeps = parse_sweeps({"specular_exponent=3,70"}, setup);
    World const swept(setup, sweeps);
    // A margin of 8 all round, 8 between the panels, two lines of 18 above.
    EXPECT_EQ(swept.width(), 8 + 60 + 8 + 60 + 8);
    // 144 by 77 pixels in all, with the panels' top row at y = 8 + 36 = 44.
    EXPECT_EQ(swept.height(), 8 + 36 + 25 + 8);
    Rgba8_Image const both = swept.render(3);

    std::array<int, 2> const left{8, 76};
    for (std::size_t i = 0; i < 2; ++i) {
        // A world without sweeps, so neither the layout nor the sweep code takes part in the
        // expected picture.
        Rgba8_Image const alone =
            World(with_field(setup, sweeps[0], sweeps[0].values[i])).render(3);
        EXPECT_EQ(region(both, left[i], 44, 60, 25), alone.pixels) << i;
    }
    // If the field had no effect, or both panels got the same value, the comparisons above could
    // still pass.
    EXPECT_NE(region(both, 8, 44, 60, 25), region(both, 76, 44, 60, 25));

    // Around the panels, the background as a pixel that hits nothing has it.
    Bytes const background{13, 14, 18, 255};  // 0.05, 0.055, 0.07
    // Points chosen at the edges: the first and last columns of the gap (68 and 75), the rows just
    // above and below a panel (43 and 69), the outer corner and the bottom margin.
    for (auto [x, y] : {std::pair{0, 0}, {68, 50}, {75, 50}, {140, 76}, {30, 43}, {30, 69}}) {
        EXPECT_EQ(swept.pixel(x, y), background) << x << ", " << y;
    }

    // The text chunks tell what each panel shows without the drawn labels, so they don't depend on
    // a font.
    Text_Chunks const labels = png_text_chunks(swept);
    using Chunk = std::pair<std::string, std::string>;
    EXPECT_NE(std::find(labels.begin(), labels.end(), Chunk{"Sweep", "specular_exponent=3,70"}),
              labels.end());
    // Ranges include both ends: x 8-67 is 60 pixels wide.
    EXPECT_NE(std::find(labels.begin(), labels.end(),
                        Chunk{"Panels",
                              "x 8-67, y 44-68: specular_exponent=3; "
                              "x 76-135, y 44-68: specular_exponent=70"}),
              labels.end());
}

TEST_F(Sweep_Panels, TwoSweepsMakeAGridOfRowsByTheFirstAndColumnsByTheSecond) {
    Scene_Setup const setup = small_default_scene(40, 20);
    // Commas inside brackets don't split the list, so the second sweep has three values: one in
    // the bracket form and two in the colon form.
    std::vector<Sweep> const sweeps =
        parse_sweeps({"gold.specular_exponent=3,70", "diffuse_color=[1,0,0],0:0:1,1:1:1"}, setup);
    World const grid(setup, sweeps);
    EXPECT_EQ(grid.panels(), 6);
    // Three columns of 40 with 8 after each, behind a left margin of 8: 152.
    EXPECT_EQ(grid.width(), 8 + 3 * (40 + 8));
    // Each row has its label line above it.
    EXPECT_EQ(grid.height(), 8 + 36 + 2 * (18 + 20 + 8));
    Rgba8_Image const picture = grid.render(4);

    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
            auto const r = static_cast<std::size_t>(row);
            auto const c = static_cast<std::size_t>(column);
            // The sweeps are applied one on top of the other, the row's first; the result carries
            // both values for a material that both reach.
            Scene_Setup const one = with_field(with_field(setup, sweeps[0], sweeps[0].values[r]),
                                               sweeps[1], sweeps[1].values[c]);
            int const x = 8 + column * 48;
            // The row's own label line of 18 comes before its panel, so the panels start at y = 62
            // and 108, a step of 46.
            int const y = 8 + 36 + row * 46 + 18;
            EXPECT_EQ(grid.grid().panel_x(column), x);
            EXPECT_EQ(grid.grid().panel_y(row), y);
            EXPECT_EQ(region(picture, x, y, 40, 20), World(one).render(2).pixels);
            // The last pixel of the panel still belongs to it; one further right or one above the
            // top is outside.
            std::optional<Grid::Place> const place = grid.grid().locate(x + 39, y + 19);
            ASSERT_TRUE(place);
            // Panels count from 0 along each row in turn: row 1, column 2 is 5. The texts that
            // people read count from 1.
            EXPECT_EQ(place->panel, row * 3 + column);
            EXPECT_FALSE(grid.grid().locate(x + 40, y));
            EXPECT_FALSE(grid.grid().locate(x, y - 1));
        }
    }

    Text_Chunks const labels = png_text_chunks(grid);
    using Chunk = std::pair<std::string, std::string>;
    EXPECT_NE(std::find(labels.begin(), labels.end(),
                        Chunk{"Sweep",
                              "rows gold.specular_exponent=3,70; "
                              "columns diffuse_color=[1,0,0],0:0:1,1:1:1"}),
              labels.end());
    auto const panels = std::find_if(labels.begin(), labels.end(),
                                     [](Chunk const& c) { return c.first == "Panels"; });
    ASSERT_NE(panels, labels.end());
    // The semicolons on both sides show that this is one entry in the middle of the list: row 1,
    // column 1, counted from 0.
    EXPECT_THAT(panels->second,
                HasSubstr("; x 56-95, y 108-127: gold.specular_exponent=70, diffuse_color=0:0:1;"));
}

TEST_F(Sweep_Panels, AMaterialsSweepLeavesEveryOtherMaterialAsTheSceneHasIt) {
    Scene_Setup const setup = small_default_scene(10, 10);
    World const plain(setup);
    // Both values must differ from the ball's own exponent: the check below expects the swept
    // field to have changed in each panel.
    World const swept(setup, parse_sweeps({"ball.specular_exponent=2,500"}, setup));
    for (int p = 0; p < swept.panels(); ++p) {
        for (std::size_t i = 0; i < setup.objects.size(); ++i) {
            Material_Setup const& m = setup.materials[setup.objects[i].material];
            // Only locate needs the non-const reference; both worlds are just read.
            auto& a = const_cast<OL_Material_Data&>(plain.material(0, i));
            auto& b = const_cast<OL_Material_Data&>(swept.material(p, i));
            for (zoz7::tools::Field_Info const& f : m.info->fields) {
                bool const swept_here = m.name == "ball" && f.name == "specular_exponent";
                // Compares the stored bytes, so NaN and -0 count by their bits. A colour field
                // spans a whole OL_Color and the other kinds four bytes.
                bool const same =
                    std::memcmp(f.locate(a), f.locate(b),
                                f.kind == zoz7::tools::Field_Kind::color ? sizeof(OL_Color) : 4) ==
                    0;
                // Works both ways: the swept field has to change, and each other field of each
                // object has to stay.
                EXPECT_EQ(same, !swept_here) << p << " " << m.name << "." << f.name;
            }
        }
    }
    // The floor is basic_textured too, and keeps its exponent of 8.
    for (std::size_t i = 0; i < setup.objects.size(); ++i) {
        Material_Setup const& m = setup.materials[setup.objects[i].material];
        // The cast below fits only basic_textured data, which the floor and the ball have; other
        // materials must not get that far.
        if (m.name != "floor" && m.name != "ball") continue;
        auto const& d = static_cast<OL_Basic_Textured_Material_Data const&>(swept.material(1, i));
        EXPECT_EQ(bits(d.specular_exponent), bits(m.name == "ball" ? 500.0f : 8.0f)) << m.name;
    }
}

TEST_F(Sweep_Panels, SweepsOfColorsAndIndicesReachOnlyTheMaterialsWithTheField) {
    Scene_Setup setup = default_scene();
    setup.width = 10;
    setup.height = 10;
    // The colon form needs no brackets, so the comma separates two colours here. Panel 1 then
    // holds the second, (0, 0, 0.5).
    World const a(setup, parse_sweeps({"emission_color=1:0:0,0:0:0.5"}, setup));
    World const b(setup, parse_sweeps({"texture_index=0,2"}, setup));
    for (std::size_t i = 0; i < setup.objects.size(); ++i) {
        Material_Setup const& m = setup.materials[setup.objects[i].material];
        // The type name is checked before the cast, since nothing in the cast itself would catch
        // data of another material.
        if (m.info->name == "complex") {
            auto const& d = static_cast<OL_Complex_Material_Data const&>(a.material(1, i));
            EXPECT_EQ(bits(d.emission_color), bits3(0.0f, 0.0f, 0.5f));
        }
        if (m.info->name == "complex_textured") {
            auto const& d = static_cast<OL_Complex_Textured_Material_Data const&>(b.material(1, i));
            EXPECT_EQ(d.texture_index, 2);
        }
    }
}

// Spaces around a value go, for numbers and indices as for a colour's
// parts; the panels are named by the values as read.
TEST_F(Sweep_Panels, SweepValuesLoseTheSpacesAroundThem) {
    Scene_Setup const setup = small_default_scene(4, 4);
    std::vector<Sweep> const sweeps =
        parse_sweeps({"specular_exponent=2, 50 ", "texture_index= 0 ,1"}, setup);
    EXPECT_EQ(sweeps[0].values, (std::vector<std::string>{"2", "50"}));
    EXPECT_EQ(sweeps[1].values, (std::vector<std::string>{"0", "1"}));
    // Two values by two make four panels, so panel 3 is the last value of each sweep.
    EXPECT_EQ(World(setup, sweeps).panel_name(3), "specular_exponent=50, texture_index=1");
    EXPECT_EQ(parse_sweeps({"diffuse_color=[1,0,0], 0:0:1"}, setup)[0].values,
              (std::vector<std::string>{"[1,0,0]", "0:0:1"}));
}

TEST_F(Sweep_Panels, SweepValuesKeepEveryBitInEitherColorForm) {
    Scene_Setup const setup = small_default_scene(4, 4);
    // Three colours by two opacities make six panels. In the first colour the colon after "bits"
    // belongs to the number and the others separate the parts. 7f800001 is a signalling NaN, which
    // ordinary float arithmetic may turn into a quiet one, so it shows whether the value is
    // carried untouched.
    World const world(setup, parse_sweeps({"gold.emission_color=bits:7f800001:-0:0x1p-3,"
                                           "[bits:ffc00002, nan ,1e-45],[-0,inf,-nan]",
                                           "gold.opacity=bits:7f800001,-0"},
                                          setup));
    // material() is indexed by object, so this looks for the object that wears the gold and not
    // for the gold's place among the materials.
    std::size_t gold = 0;
    while (setup.materials[setup.objects[gold].material].name != "gold") ++gold;
    auto colour = [&](int panel) {
        return bits(static_cast<OL_Complex_Material_Data const&>(world.material(panel, gold))
                        .emission_color);
    };
    auto opacity = [&](int panel) {
        return bits(
            static_cast<OL_Complex_Material_Data const&>(world.material(panel, gold)).opacity);
    };
    // -0 keeps its sign bit, and 0x1p-3 is 0.125, or 3e000000.
    EXPECT_EQ(colour(0), (zoz7::test::Bits3{0x7f800001u, 0x80000000u, 0x3e000000u}));
    // Panel 3 is row 1, column 1. 1e-45 rounds to the smallest denormal float, bit pattern 1, and
    // would be 0 if denormals were flushed.
    EXPECT_EQ(colour(3), (zoz7::test::Bits3{0xffc00002u, 0x7fc00000u, 0x00000001u}));
    EXPECT_EQ(colour(4), (zoz7::test::Bits3{0x80000000u, 0x7f800000u, 0xffc00000u}));
    EXPECT_EQ(opacity(0), 0x7f800001u);
    EXPECT_EQ(opacity(1), 0x80000000u);
    EXPECT_EQ(opacity(5), 0x80000000u);
    // Only the spaces around a whole value go; those inside the brackets stay in the name as
    // written.
    EXPECT_EQ(world.panel_name(3),
              "gold.emission_color=[bits:ffc00002, nan ,1e-45], gold.opacity=-0");
}

TEST_F(Sweep_Panels, LabelsAreDrawnOffThePanelsAndOnlyWithAFont) {
    Scene_Setup const setup = small_default_scene(60, 25);
    World const world(setup, parse_sweeps({"opacity=1,0.5", "specular_exponent=3,70"}, setup));
    Rgba8_Image const plain = world.render(2);
    Rgba8_Image labelled = plain;
    // An empty result means success; otherwise it holds the reason. The labels go onto a copy
    // because render leaves them out, and plain is the reference for what follows.
    ASSERT_EQ(world.draw_labels(labelled), std::nullopt);
    // White ink on the dark background, in the column labels and in each
    // row's label line; and never a pixel of a panel.
    int inked = 0;
    for (int y = 0; y < plain.height; ++y) {
        for (int x = 0; x < plain.width; ++x) {
            // Widened before multiplying, so the product is not computed in int.
            std::size_t const at =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(plain.width) +
                 static_cast<std::size_t>(x)) *
                4;
            auto const offset = static_cast<std::ptrdiff_t>(at);
            bool const changed =
                !std::equal(plain.pixels.begin() + offset, plain.pixels.begin() + offset + 4,
                            labelled.pixels.begin() + offset);
            if (!changed) continue;
            ++inked;
            EXPECT_FALSE(world.grid().locate(x, y)) << x << ", " << y;
            // White ink can only brighten the dark background, so a lower red value would mean
            // something else was drawn.
            EXPECT_GE(int{labelled.pixels[at]}, int{plain.pixels[at]});
        }
    }
    // Guards the loop above, which would pass if nothing had been drawn.
    EXPECT_GT(inked, 100);
    auto inked_rows = [&](int top, int bottom) {
        // Compares a strip across the full width, from top up to but not including bottom.
        return region(labelled, 0, top, plain.width, bottom - top) !=
               region(plain, 0, top, plain.width, bottom - top);
    };
    EXPECT_TRUE(inked_rows(8, 26));    // "specular_exponent"
    EXPECT_TRUE(inked_rows(26, 44));   // "3", "70"
    EXPECT_TRUE(inked_rows(44, 62));   // "opacity = 1"
    // The second row's label starts after the first row's line, panel and gap: 44 + 18 + 25 + 8 =
    // 95.
    EXPECT_TRUE(inked_rows(95, 113));  // "opacity = 0.5"

    // Drawn again, the same bytes.
    Rgba8_Image again = plain;
    ASSERT_EQ(world.draw_labels(again), std::nullopt);
    EXPECT_TRUE(again.pixels == labelled.pixels);

    // Without the font, the picture as rendered and the reason.
    Rgba8_Image bare = plain;
    // The variable is read again at each draw_labels call, so one world can be tried with two bad
    // fonts. The results are kept and compared only after it is unset, so a failed check on them
    // doesn't leave it behind for later tests.
    ASSERT_EQ(::setenv("ZOZ7_PREVIEW_FONT", "/nowhere/no_font.ttf", 1), 0);
    std::optional<std::string> const missing = world.draw_labels(bare);
    // A file that exists and opens but holds JSON, to reach the second kind of failure.
    ASSERT_EQ(::setenv("ZOZ7_PREVIEW_FONT", (scenes + "/small.json").c_str(), 1), 0);
    std::optional<std::string> const not_a_font = world.draw_labels(bare);
    ::unsetenv("ZOZ7_PREVIEW_FONT");
    EXPECT_EQ(missing,
              "cannot open the label font /nowhere/no_font.ttf: No such file or directory");
    ASSERT_TRUE(not_a_font);
    EXPECT_THAT(*not_a_font, HasSubstr("small.json is not a font FreeType reads"));
    // Neither failed attempt may have touched the picture, not even in part.
    EXPECT_TRUE(bare.pixels == plain.pixels);

    // No sweep, no labels.
    World const single(setup);
    Rgba8_Image alone = single.render(1);
    Rgba8_Image const before = alone;
    // Having nothing to label counts as success, not as a failure with a reason.
    EXPECT_EQ(single.draw_labels(alone), std::nullopt);
    EXPECT_TRUE(alone.pixels == before.pixels);
}

// ---- --pick -------------------------------------------------------------------

class Pick : public Preview {};

TEST_F(Pick, PickExplainsTheVeryCallOnEveryMaterial) {
    Scene_Setup setup = default_scene();
    World const world(setup);
    // The floor, and the three spheres' middles.
    for (auto [x, y] : {std::pair{10, 390}, {200, 180}, {480, 180}, {760, 150}}) {
        std::string const report = pick_report(world, x, y);
        // The report works the colour out again from its own description of the call and says
        // whether that agrees with the render. MISMATCH is the word to rule out, so both are
        // checked.
        EXPECT_THAT(report, HasSubstr("reproduced       the description gives the render's result"))
            << report;
        EXPECT_THAT(report, Not(HasSubstr("MISMATCH"))) << report;
        EXPECT_THAT(report, HasSubstr("lit sum")) << report;
    }
    EXPECT_THAT(pick_report(world, 200, 180),
                HasSubstr("texture          \"stripes\", checker: texel"));
}

TEST_F(Pick, PickNamesEachLightByItsKindInTheAccountToo) {
    World const world(default_scene());
    std::string const report = pick_report(world, 480, 180);
    // The default scene's lights: ambient, directional, point, point.
    std::string const account = report.substr(report.find("step by step"));
    EXPECT_THAT(account, HasSubstr("light 0          ambient, colour")) << report;
    EXPECT_THAT(account, HasSubstr("light 1          directional, colour")) << report;
    EXPECT_THAT(account, HasSubstr("light 2          point, colour here")) << report;
    EXPECT_THAT(account, HasSubstr("light 3          point, colour here")) << report;
}

TEST_F(Pick, PickOnASweptPanelGivesTheAccountOfThatPanelsScene) {
    Scene_Setup const setup = small_default_scene(240, 100);
    std::vector<Sweep> const sweeps = parse_sweeps({"gold.specular_exponent=3,70"}, setup);
    World const swept(setup, sweeps);
    // The same scene without a sweep, with 70 set directly, gives the account to compare with.
    World const alone(with_field(setup, sweeps[0], "70"));
    // The gold sphere's middle, in the second panel.
    int const x = 8 + 248 + 120;
    // The second panel starts at x = 8 + 240 + 8 = 256 and y = 8 + 36 = 44, so its pixel (120, 45)
    // is (376, 89) in the whole picture.
    int const y = 44 + 45;
    EXPECT_NO_THROW(check_pick_on_panel(swept, x, y));
    std::string const report = pick_report(swept, x, y);
    std::string const header =
        "pixel 376, 89 of 504 x 152, panel 2 of 2: "
        "gold.specular_exponent=70, its pixel 120, 45; its centre sample:\n";
    ASSERT_EQ(report.substr(0, header.size()), header);
    std::string const unswept = pick_report(alone, 120, 45);
    // Only the first line may differ, as it places the pixel in the picture. Past each report's
    // first newline the texts must be equal.
    EXPECT_EQ(report.substr(header.size()), unswept.substr(unswept.find('\n') + 1));
    EXPECT_THAT(report, HasSubstr("material \"gold\" (complex)"));

    World const grid(setup, parse_sweeps({"opacity=1,0.5", "specular_exponent=3,70"}, setup));
    // A row takes 18 + 100 + 8 = 126, so y is margin and column labels, one full row, the second
    // row's label line, and 45 into the panel.
    EXPECT_THAT(pick_report(grid, 8 + 248 + 120, 8 + 36 + 126 + 18 + 45),
                HasSubstr(", panel 4 of 4 (row 2, column 2): opacity=0.5, specular_exponent=70, "
                          "its pixel 120, 45;"));
}

TEST_F(Pick, PickOffThePanelsIsRefusedSayingWhatIsThere) {
    Scene_Setup const setup = small_default_scene(40, 20);
    World const grid(setup, parse_sweeps({"opacity=1,0.5", "specular_exponent=3,70"}, setup));
    // Panels at x 8-47 and 56-95; rows' labels at y 44-61 and 90-107, their
    // panels at y 62-81 and 108-127.
    struct Case {
        int x, y;
        char const* message;
    };
    // The picture is 104 by 136. Between the columns the nearer panel is named: x = 50 is 3 from
    // 47 and 6 from 56, so panel 1, while x = 53 is the other way round. (0, 0) and (103, 135) are
    // the outermost pixels, and the margin there gets the same wording as the gaps.
    Case const cases[] = {
        {20, 10,
         "--pick 20,10 is on the columns' labels, where nothing was shaded; the nearest "
         "panel, 1 (opacity=1, specular_exponent=3), is x 8-47, y 62-81"},
        {70, 30, "is on the columns' labels, where nothing was shaded; the nearest panel, 2 "},
        {20, 50, "is on the label of row 1, where nothing was shaded; the nearest panel, 1 "},
        {90, 100,
         "is on the label of row 2, where nothing was shaded; the nearest panel, 4 "
         "(opacity=0.5, specular_exponent=70), is x 56-95, y 108-127"},
        {50, 70,
         "--pick 50,70 is on the background between the panels, where nothing was "
         "shaded; the nearest panel, 1 "},
        {53, 70,
         "is on the background between the panels, where nothing was shaded; the nearest "
         "panel, 2 "},
        {0, 0, "is on the background between the panels"},
        {103, 135, "the nearest panel, 4 "},
    };
    for (Case const& c : cases) {
        try {
            check_pick_on_panel(grid, c.x, c.y);
            // Reached only when the check lets the pixel through. An exception of another type
            // isn't caught here and fails the test as well.
            ADD_FAILURE() << "accepted: " << c.x << ", " << c.y;
        } catch (zoz7::tools::Usage_Error const& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.x << ", " << c.y;
        }
    }
    // Opposite corners of panels 1 and 4: the first and last pixels of a panel are still accepted.
    for (auto [x, y] : {std::pair{8, 62}, {47, 81}, {56, 108}, {95, 127}}) {
        EXPECT_NO_THROW(check_pick_on_panel(grid, x, y)) << x << ", " << y;
    }
}

TEST_F(Pick, PickOnTheBackgroundSaysSo) {
    // No objects, so the pixel hits nothing and no material is shaded. The background is given
    // three numbers and is reported with an alpha of 1.
    World const world(parse_scene(
        R"({"image": {"width": 2, "height": 2}, "background": [0, 0.5, 1]})", scenes, "empty"));
    std::string const report = pick_report(world, 1, 1);
    EXPECT_THAT(report, HasSubstr("none: the background (0, 0.5, 1, 1)"));
    // 0.5 x 255 = 127.5 rounds up to 128, as in a rendered picture.
    EXPECT_THAT(report, HasSubstr("pixel bytes      0, 128, 255, 255"));
}

}  // namespace
