// Writes the seed corpora under fuzz/corpus/: for the shade targets, calls
// taken from the materials' shade tests, written in the targets' own input
// layout; for the description target, each line of zoz7-shade's test
// descriptions; for the scene target, the preview's test scenes; for the
// command-line target, command lines of both tools; for the PNG target, the
// test images and fuzz/textures/, a PNG of each kind libpng converts.
//
//   zoz7_fuzz_seeds <source folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/records.h"

namespace {

namespace fs = std::filesystem;
using namespace zoz7::fuzz;

// Used in the seeds below for parts of a light, a normal and a colour. A comparison such as NaN >
// 0 is false, so a NaN takes the "not greater" branch.
float const nan = std::numeric_limits<float>::quiet_NaN();

// Shared by every seed writer through write(). main must set it before the first seed, as an empty
// path would put the target folders under the current directory.
fs::path corpus;

// Makes the target's folder on first use and replaces a file of the same name, so within one
// target each seed needs its own name or the later one wins. Binary mode keeps every byte as
// given.
void write(std::string const& target, std::string const& name,
           std::vector<std::uint8_t> const& bytes) {
    fs::create_directories(corpus / target);
    std::ofstream out(corpus / target / name, std::ios::binary);
    out.write(reinterpret_cast<char const*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The record's bytes come first and the call's follow in the same buffer, with nothing between
// them. A reader must visit the two in this order, and a change to the fields either visit covers
// changes what old seeds mean.
template <class Record>
void seed(std::string const& target, std::string const& name, Record record, Call_Setup call) {
    Writer w;
    visit(w, record);
    visit(w, call);
    write(target, name, w.out);
}

// A lit call: a normal up the z axis, the camera looking down it, and the lights given.
Call_Setup lit(std::vector<OL_Light_Sample> const& lights) {
    Call_Setup c;
    // A bit mask of the parts the call is given. Colour, face normal and parameters are left out
    // here; the seeds set or clear single bits afterwards.
    c.given = Call_Setup::normal_given | Call_Setup::point_given | Call_Setup::light_list_given |
              Call_Setup::camera_data_given;
    c.normal = {0.0f, 0.0f, 1.0f};
    c.point = {1.0f, 2.0f, 3.0f};
    // The count and the copied entries must agree, so callers may pass no more lights than
    // c.lights has room for; the seeds here pass one or two.
    c.light_count = static_cast<std::uint8_t>(lights.size());
    for (std::size_t i = 0; i < lights.size(); ++i) {
        c.lights[i] = lights[i];
    }
    c.precision = 0;
    // The same direction in float and in double, so a seed can change precision alone and keep its
    // camera.
    c.camera_vector = {0.0f, 0.0f, 1.0f};
    c.camera_vector_d = {0.0, 0.0, 1.0};
    return c;
}

OL_Light_Sample ambient(OL_Color c) { return {c, {0.0f, 0.0f, 0.0f}, 0.0f}; }
OL_Light_Sample directional(OL_Color c, OL_Vector l) { return {c, l, 0.0f}; }

// Blend is bit 0 and modulate bit 1, so both together give 3. The arguments run blend, then
// modulate, the reverse of the order in Texel_Flags.
Texture_Setup texture(OL_RGBA texel, bool blend = false, bool modulate = false) {
    return {1, texel, static_cast<std::uint8_t>((blend ? 1 : 0) | (modulate ? 2 : 0))};
}

void shade_seeds() {
    // ---- Basic textured ----
    Basic_Textured_Record bt;
    // 1.5 and -0.5 lie on either side of the range 0 to 1, so clamping the result changes two
    // channels.
    bt.diffuse_color = {0.25f, 1.5f, -0.5f};
    bt.specular_color = {1.0f, 1.0f, 1.0f};
    bt.specular_exponent = 5.0f;
    Call_Setup unlit = lit({ambient({1.0f, 1.0f, 1.0f})});
    // ~ gives an int; the cast keeps its low eight bits, and the and clears this one bit while the
    // others stay.
    unlit.given &= static_cast<std::uint8_t>(~Call_Setup::normal_given);
    seed("shade_basic_textured", "unlit_own_colour", bt, unlit);

    // Only the diffuse colour changes: the white specular colour and exponent 5 carry over to the
    // seeds and copies that follow.
    bt.diffuse_color = {0.5f, 0.5f, 0.5f};
    seed("shade_basic_textured", "lit_one_light", bt,
         lit({directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f})}));

    Basic_Textured_Record textured = bt;
    // Blended only, with weight t = 0.5: over the diffuse colour's 0.5, the texel's blue 1 gives
    // 0.5 × 0.5 + 0.5 × 1 = 0.75, while red and green stay 0.5.
    textured.texture = texture({0.5f, 0.5f, 1.0f, 0.5f}, true, false);
    Call_Setup with_parameters = lit({directional({1.0f, 0.5f, 0.25f}, {0.0f, 0.5f, 0.5f})});
    with_parameters.given |= Call_Setup::parameters_given;
    with_parameters.parameter_count = 2;
    // With the light from (0, 0.5, 0.5), R is (0, -0.5, 0.5) and R·V is 0.25 + 0.5 = 0.75, a
    // highlight off its peak.
    with_parameters.camera_vector = {0.0f, -0.5f, 1.0f};
    seed("shade_basic_textured", "blended_texture", textured, with_parameters);

    Call_Setup odd =
        lit({ambient({nan, 1.0f, 1.0f}), directional({1.0f, 1.0f, 1.0f}, {nan, 0.0f, 1.0f})});
    odd.given |= Call_Setup::face_normal_given | Call_Setup::color_given;
    // A NaN in one part makes the whole of N·L NaN, which is not > 0. The face normal below is a
    // zero vector, its -0.0 comparing equal to 0.
    odd.normal = {0.0f, nan, -1.0f};
    odd.face_normal = {0.0f, 0.0f, -0.0f};
    odd.color = {2.0f, 0.5f, nan, 0.5f};
    seed("shade_basic_textured", "nan_normal_face_normal", textured, odd);

    Call_Setup no_camera_data = lit({directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.6f, 0.8f})});
    no_camera_data.given &= static_cast<std::uint8_t>(~Call_Setup::camera_data_given);
    // None of these is exact in binary, so rounding them to float changes their values, which 0.5
    // or 1 would not show.
    no_camera_data.camera_vector_d = {0.1, 0.2, 0.3};
    seed("shade_basic_textured", "camera_made_by_query", bt, no_camera_data);

    // ---- Complex ----
    Complex_Record cx;
    cx.diffuse_color = {1.0f, 1.0f, 1.0f};
    cx.ambient_color = {0.5f, 0.25f, 0.0f};
    cx.specular_color = {1.0f, 1.0f, 1.0f};
    cx.emission_color = {0.125f, 0.0f, 0.0f};
    cx.specular_exponent = 5.0f;
    cx.opacity = 1.0f;
    // -0.0 == 0.0, so a comparison finds this direction zero, though its bits are not all zero.
    Call_Setup facing_away = lit({directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, -0.0f})});
    facing_away.normal = {0.0f, 0.0f, -1.0f};
    seed("shade_complex", "ambient_by_zero_direction", cx, facing_away);

    seed("shade_complex", "ambient_and_directional", cx,
         lit({ambient({0.5f, 0.5f, 0.5f}), directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.6f, 0.8f})}));

    // A copy, so that cx keeps its opacity of 1 for the seed after this one.
    Complex_Record transparent = cx;
    transparent.opacity = 0.0f;
    seed("shade_complex", "opacity_zero_unlit", transparent, lit({ambient({1.0f, 1.0f, 1.0f})}));

    Complex_Record exponent_zero = cx;
    exponent_zero.specular_exponent = 0.0f;
    Call_Setup double_camera = lit({directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f})});
    double_camera.precision = 1;
    double_camera.given |= Call_Setup::face_normal_given;
    // At right angles to the camera vector: their dot product is 0, the border between facing it
    // and facing away.
    double_camera.face_normal = {0.0f, 1.0f, 0.0f};
    seed("shade_complex", "exponent_zero_double_camera", exponent_zero, double_camera);

    // ---- Complex textured ----
    Complex_Textured_Record ct;
    ct.textures[0] = texture({0.5f, 0.5f, 0.5f, 1.0f});
    ct.textures[1] = texture({1.0f, 1.0f, 1.0f, 1.0f}, false, true);
    ct.textures[3] = texture({0.0f, 1.0f, 0.0f, 1.0f});
    // White modulated by the colour under it gives that colour back, so blending leaves red, green
    // and blue alone. Over an alpha of 1 only alpha moves: t = 0.5, and 0.5 × 1 + 0.5 × 0.5 =
    // 0.75.
    ct.textures[4] = texture({1.0f, 1.0f, 1.0f, 0.5f}, true, true);
    ct.indices = {2, 0, 7, -1, 1, 0, 0};
    ct.ambient_color = {0.7f, 0.7f, 0.7f};
    ct.specular_color = {1.0f, 1.0f, 1.0f};
    ct.emission_color = {0.5f, 0.5f, 0.5f};
    ct.specular_exponent = 5.0f;
    ct.opacity = 1.0f;
    ct.scalar_3 = 1.0f;
    Call_Setup three =
        lit({ambient({1.0f, 1.0f, 1.0f}), directional({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f})});
    three.given |= Call_Setup::parameters_given;
    three.parameter_count = 3;
    seed("shade_complex_textured", "three_stages_indices_2_0_1", ct, three);

    Complex_Textured_Record out_of_range = ct;
    // Against a count of 3, -1 is just below the first index, 3 just past the last, and 2147483647
    // the largest int, which cannot be increased without overflow.
    out_of_range.indices = {-1, 3, 0, 0, 2147483647, 0, 0};
    seed("shade_complex_textured", "indices_outside_the_array", out_of_range, three);

    Call_Setup negative_count = three;
    // The parameters stay given. As a signed number no valid index is below -1, but converted to
    // unsigned it would be a huge count.
    negative_count.parameter_count = -1;
    negative_count.given &= static_cast<std::uint8_t>(~Call_Setup::normal_given);
    seed("shade_complex_textured", "negative_count_unlit", ct, negative_count);

    Call_Setup no_list = three;
    // Only the bit goes; the count stays 2. The next seed is the other case, a list that is given
    // and holds nothing.
    no_list.given &= static_cast<std::uint8_t>(~Call_Setup::light_list_given);
    seed("shade_complex_textured", "no_light_list", ct, no_list);

    Call_Setup empty_list = three;
    empty_list.light_count = 0;
    seed("shade_complex_textured", "empty_light_list", ct, empty_list);
}

// One seed a line, named after the file and the line.
void line_seeds(fs::path const& file, std::string const& target) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        // Blank lines are skipped but still counted, so cases_3 is the third line of the file.
        // getline drops the newline; a carriage return before it stays in the seed.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        write(target, file.stem().string() + "_" + std::to_string(n),
              std::vector<std::uint8_t>(line.begin(), line.end()));
    }
}

void file_seeds(fs::path const& folder, std::string const& extension, std::string const& target) {
    // A missing folder adds no seeds and is no error. Subfolders are not entered, and the
    // extension is compared with its dot.
    if (!fs::is_directory(folder)) return;
    for (fs::directory_entry const& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != extension) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses keep this from being read as a function declaration. These
        // iterators take every byte, white space included.
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        write(target, entry.path().stem().string(), bytes);
    }
}

// The command-line target's layout: each argument ended by a zero byte.
void command_line_seeds() {
    // Each name becomes a file name, so it must be unique. No argument may hold a zero byte, since
    // that is what ends one.
    std::vector<std::pair<char const*, std::vector<std::string>>> const lines = {
        {"render", {"--size", "64x24", "--samples", "2", "-o", "out.png", "--quiet"}},
        {"inline_values", {"--size=8x8", "--samples=4", "--threads=2", "scene.json"}},
        {"sweep_exponent", {"--sweep", "specular_exponent=2,8,32"}},
        {"sweep_color", {"--sweep=diffuse_color=1:0:0,0:0:1", "--size", "100x50"}},
        {"sweep_index", {"--sweep", "texture_index=0,1,2", "--pick", "130,40"}},
        {"sweep_bits", {"--sweep", "opacity=bits:3f800000,nan,0x1p-3,-0"}},
        {"sweep_not_utf8", {"--sweep", "texture_index=\xca"}},
        {"sweep_material", {"--sweep", "gold.opacity=1,0.5", "--size", "40x20"}},
        {"sweep_grid",
         {"--sweep", "gold.opacity=1,0.5", "--sweep=diffuse_color=[1,0,0],0:0:1", "--pick", "60,70",
          "--size", "40x20"}},
        {"sweep_pick_gap", {"--sweep", "specular_exponent=2,8", "--pick", "4,4"}},
        {"pick", {"--pick", "480,180"}},
        {"encoding", {"--encoding", "srgb", "--size", "8x8", "-o", "out.png"}},
        {"watch", {"scene.json", "--watch", "-o", "out.png"}},
        {"watch_refused", {"-", "--watch", "--pick", "1,1"}},
        {"pick_outside", {"--pick", "960,0"}},
        {"threads_word", {"--threads", "many"}},
        {"default_scene", {"--default-scene"}},
        {"default_scene_and_output", {"--default-scene", "-o", "scene.json"}},
        {"help", {"--help", "--bogus"}},
        {"explain", {"--explain", "samples.jsonl"}},
        {"explain_lint", {"--explain", "--lint"}},
        {"lint_stdin", {"--lint", "-"}},
        {"two_files", {"a.jsonl", "b.jsonl"}},
        {"needs_value", {"--size"}},
    };
    for (auto const& [name, args] : lines) {
        std::vector<std::uint8_t> bytes;
        for (std::string const& arg : args) {
            bytes.insert(bytes.end(), arg.begin(), arg.end());
            // The last argument gets its zero too: "--size" alone is seven bytes, which the
            // target's split reads back as one argument, with no empty one after it.
            bytes.push_back(0);
        }
        write("command_line", name, bytes);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: zoz7_fuzz_seeds <source folder>\n";
        return 2;
    }
    fs::path const source = argv[1];
    corpus = source / "fuzz" / "corpus";
    shade_seeds();
    for (char const* name : {"cases.jsonl", "clean.jsonl", "explain.jsonl", "lint.jsonl"}) {
        line_seeds(source / "tools" / "shade" / "tests" / name, "description");
    }
    file_seeds(source / "tools" / "preview" / "tests" / "scenes", ".json", "scene");
    // Both folders feed one target, so a scene here replaces one of the same name from the folder
    // above; the PNG folders below behave alike.
    file_seeds(source / "fuzz" / "scenes", ".json", "scene");
    command_line_seeds();
    for (char const* folder :
         {"tools/preview/tests/scenes", "tests/stress/files", "fuzz/textures"}) {
        file_seeds(source / folder, ".png", "texture_png");
    }
    return 0;
}
