// scene/: scenes read, the default scene, image textures shared by every
// name of a file, and sweeps parsed and checked.
#include "tools/preview/scene/scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/stand_in/scene_parts.h"
#include "tools/preview/image/png_write.h"
#include "tools/preview/render/world.h"
#include "tools/preview/scene/sweep.h"
#include "tools/preview/tests/preview_fixtures.h"

namespace {

using ::testing::HasSubstr;
using namespace zoz7::preview;
using namespace zoz7::preview::tests;

namespace fs = std::filesystem;

// Adds nothing to Preview; it only gives the scene-reading tests a suite name of their own.
class Scene_Reading : public Preview {};

// ---- Scenes -----------------------------------------------------------------

TEST_F(Scene_Reading, DefaultSceneShowsEveryMaterial) {
    Scene_Setup const s = default_scene();
    // Being a set, it counts a kind once however many objects share it, and the comparison below
    // doesn't depend on object order.
    std::set<std::string_view> kinds;
    // Goes from the objects to their materials (o.material indexes s.materials), so a material
    // that is defined but put on no object doesn't count as shown.
    for (Object_Setup const& o : s.objects) kinds.insert(s.materials[o.material].info->name);
    EXPECT_EQ(kinds, (std::set<std::string_view>{"basic_textured", "complex", "complex_textured"}));
    EXPECT_FALSE(s.textures.empty());
    EXPECT_GE(s.lights.size(), 3u);
}

// One refused input and a piece of the message it must give. The sweep tests use it too, with a
// single sweep argument as the text.
struct Bad_Scene {
    char const* text;
    char const* message;
};

// Each text is parsed on its own and has to be refused with a message that holds the given piece,
// usually the full key path, so that the user can find the fault in a large scene.
TEST_F(Scene_Reading, BadScenesAreRefusedNamingTheFault) {
    Bad_Scene const cases[] = {
        {R"({"colour": 1})", "colour: unknown key"},
        {R"({"image": {"width": 0}})", "image.width: 0 is out of range 1..8192"},
        {R"({"image": {"height": 8193}})", "image.height: 8193 is out of range 1..8192"},
        {R"({"image": {"samples": 65}})", "image.samples: 65 is out of range 1..64"},
        {R"({"image": {"width": 1.5}})", "image.width: expected an integer"},
        {R"({"background": [2, 0, 0]})", "background[0]: expected 0..1"},
        {R"({"view": {"toward_viewer": [0, 0, 0]}})", "view.toward_viewer: expected a non-zero"},
        {R"({"view": {"up": [0, 0, 2]}})", "view.up: must not be parallel"},
        {R"({"view": {"width": "nan"}})", "view.width: expected a finite number"},
        {R"({"textures": {"t": {"kind": "marble"}}})",
         "textures.t.kind: unknown texture kind \"marble\""},
        {R"({"textures": {"t": {"kind": "checker", "colors": [[1, 1, 1, 1]]}}})",
         "textures.t.colors: expected two colours"},
        {R"({"textures": {"t": {"texel": [1, 1, 1, 1], "tile": 2}}})", "unknown key \"tile\""},
        {R"({"textures": {"t": {"kind": "image"}}})", "textures.t: \"path\" is required"},
        {R"({"textures": {"t": {"kind": "image", "path": "nowhere.png"}}})",
         "textures.t.path: cannot open"},
        {R"({"textures": {"t": {"kind": "image", "path": "not_a_png.png"}}})",
         "not a readable PNG"},
        {R"({"textures": {"t": {"kind": "image", "path": "two_by_two.png", "scale": 0}}})",
         "textures.t.scale: expected a scale other than 0"},
        {R"({"textures": {"t": {"kind": "image", "path": "two_by_two.png", "scale": [2, -0]}}})",
         "textures.t.scale: expected a scale other than 0"},
        {R"({"textures": {"t": {"kind": "image", "path": "two_by_two.png", "scale": [1, "inf"]}}})",
         "textures.t.scale[1]: expected a finite number"},
        {R"({"textures": {"t": {"kind": "image", "path": "two_by_two.png", "scale": [1, 2, 3]}}})",
         "textures.t.scale: expected a number or [u scale, v scale]"},
        {R"({"textures": {"t": {"kind": "image", "path": "two_by_two.png", "offset": "nan"}}})",
         "textures.t.offset: expected a finite number"},
        {R"({"textures": {"t": {"kind": "image", "path": "two_by_two.png", "offset": [1]}}})",
         "textures.t.offset: expected a number or [u offset, v offset]"},
        {R"({"textures": {"t": {"kind": "checker", "colors": [[1, 1, 1, 1], [0, 0, 0, 1]], "offset": 1}}})",
         "textures.t.offset: unknown key"},
        {R"({"materials": {"m": {"material": "glass"}}})",
         "materials.m.material: unknown material \"glass\""},
        {R"({"materials": {"m": {"material": "complex", "fields": {"shininess": 1}}}})",
         "materials.m.fields.shininess: no field \"shininess\""},
        {R"({"materials": {"m": {"material": "complex", "textures": {"texture": {"texel": [1, 1, 1, 1]}}}}})",
         "has no texture slot \"texture\""},
        {R"({"materials": {"m": {"material": "basic_textured", "textures": {"texture": "t"}}}})",
         "materials.m.textures.texture: no texture \"t\""},
        {R"({"lights": [{"kind": "spot", "color": [1, 1, 1]}]})",
         "lights[0].kind: unknown light kind \"spot\""},
        {R"({"lights": [{"kind": "directional", "color": [1, 1, 1]}]})",
         "lights[0]: \"direction\" is required"},
        {R"({"lights": [{"kind": "point", "color": [1, 1, 1], "position": [0, 0, 0], "attenuation": [0, 0, 0]}]})",
         "lights[0].attenuation: expected terms of 0 or more, not all 0"},
        {R"({"lights": [{"kind": "ambient", "color": [1, 1, 1], "direction": [0, 0, 1]}]})",
         "lights[0].direction: unknown key"},
        {R"({"objects": [{"kind": "cube"}]})", "objects[0].kind: unknown object kind \"cube\""},
        {R"({"objects": [{"kind": "sphere", "center": [0, 0, 0], "radius": 1, "material": "m"}]})",
         "objects[0].material: no material \"m\""},
        {R"({"objects": [{"kind": "sphere", "center": [0, 0, 0], "radius": 0, "material": {"material": "complex"}}]})",
         "objects[0].radius: expected a radius above 0"},
        {R"({"objects": [{"kind": "plane", "point": [0, 0, 0], "normal": [0, 0, 0], "material": {"material": "complex"}}]})",
         "objects[0].normal: expected a non-zero vector"},
        {"{\n  \"image\": {,\n}", "line 2, column 13: invalid JSON"},
        {R"({"image": {"width": 4, "width": 5}})", "duplicate key \"width\""},
    };
    for (Bad_Scene const& c : cases) {
        // The message matters as well as the type, so this is a try block and not EXPECT_THROW.
        // ADD_FAILURE doesn't stop the loop, so one accepted text still lets the later cases run;
        // an exception of an unrelated type would end the test.
        try {
            // The second argument is the folder that relative image paths start from. The case
            // expecting "not a readable PNG" and the scale and offset cases need their files to be
            // in it, or they would fail with "cannot open" instead.
            parse_scene(c.text, scenes, "test");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (Description_Error const& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
        }
    }
}

TEST_F(Scene_Reading, SceneFilesAreReadWithTheirImagesBesideThem) {
    Scene_Setup const s = read_scene(scenes + "/small.json");
    // Fatal if wrong, because the lines below index into the list. The textures with names come
    // first, in sorted order, and the one written inline in a material follows them.
    ASSERT_EQ(s.textures.size(), 3u);  // two shared by name, one inline texel
    EXPECT_EQ(s.textures[0].kind,
              Texture_Setup::Kind::checker);  // names are sorted: checks, picture
    Texture_Setup const& picture = s.textures[1];
    // Also fatal: the next line dereferences the image pointer, which is only worth reading once
    // the texture is known to be an image.
    ASSERT_EQ(picture.kind, Texture_Setup::Kind::image);
    EXPECT_EQ(picture.image->width, 2);
    EXPECT_TRUE(picture.modulate);
    // What a picture must not be written over.
    EXPECT_EQ(s.files,
              (std::vector<std::string>{scenes + "/small.json", scenes + "/two_by_two.png"}));
    // For a scene read from a file, the message puts the file's name before the key path.
    try {
        read_scene(scenes + "/unknown_key.json");
        ADD_FAILURE();
    } catch (Description_Error const& e) {
        EXPECT_THAT(e.what(), HasSubstr("unknown_key.json: objects[0].colour: unknown key"));
    }
    // A scene file that isn't there gives a File_Error, while an image that a scene names and that
    // can't be opened is a Description_Error under the image's key.
    EXPECT_THROW(read_scene(scenes + "/no_such_scene.json"), File_Error);
}

// ---- Image textures -------------------------------------------------------------

class Image_Textures : public Png_Files {
protected:
    // Lays out the files that the tests name. The order matters: a.png has to exist before it can
    // be hard-linked or copied. Decoded at 4 bytes a pixel, a.png takes 2 x 2 x 4 = 16 bytes and
    // b.png 3 x 1 x 4 = 12, the numbers behind every budget below. The fills of 7 and 9 tell the
    // two apart.
    Image_Textures() {
        write_png_atomically(path("a.png"), Rgba8_Image{2, 2, std::vector<std::uint8_t>(16, 7)},
                             {});
        write_png_atomically(path("b.png"), Rgba8_Image{3, 1, std::vector<std::uint8_t>(12, 9)},
                             {});
        // The target is relative, so it resolves against the folder of the link itself and not the
        // working directory.
        fs::create_symlink("a.png", dir / "link.png");
        fs::create_hard_link(dir / "a.png", dir / "hard.png");
        // A.png with a byte of its image data changed: whole chunks, so its
        // header is measured like any other, but it cannot be decoded.
        std::ifstream in(path("a.png"), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // Finds the type of the first image data chunk. The type is 4 characters long, so data + 4
        // is the first byte of the chunk's contents and data + 5 the second. Changing that byte in
        // place keeps the chunk's length right but spoils its checksum.
        std::size_t const data = bytes.find("IDAT");
        bytes[data + 5] = static_cast<char>(bytes[data + 5] ^ 0x55);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test can read it.
        std::ofstream(path("cut.png"), std::ios::binary) << bytes;
    }

    std::string path(char const* name) const { return (dir / name).string(); }

    // Image textures under these names, in this order, and a material that
    // names the first again from within.
    std::string scene(std::vector<std::string> const& files) const {
        // Builds the JSON by hand. The names go in unescaped, so they mustn't hold quotes or
        // backslashes, and the list mustn't be empty, as files[0] is used below. The keys are t0,
        // t1 and so on; because names are sorted, textures[i] matches files[i] only up to ten
        // files, after which t10 would come before t2.
        std::string textures;
        for (std::size_t i = 0; i < files.size(); ++i) {
            textures += (i ? ", " : "") + std::string("\"t") + std::to_string(i) +
                        "\": {\"kind\": \"image\", \"path\": \"" + files[i] + "\"}";
        }
        return R"({"textures": {)" + textures +
               R"(}, "materials": {"m": {"material": "basic_textured",
                   "textures": {"texture": {"kind": "image", "path": ")" +
               files[0] + R"("}}}}})";
    }
};

TEST_F(Image_Textures, EveryNameOfAFileSharesOneDecodedImage) {
    std::string const a = path("a.png");
    // Six spellings of a.png: plain, with a dot, through a symbolic link, through a hard link,
    // absolute, and through the parent folder. The hard link has a path of its own even when
    // resolved, so comparing paths isn't enough to pass. The budget of 28 is exactly 16 + 12:
    // charging a.png a second time would make 44 and the parse would throw.
    Scene_Setup const s = parse_scene(scene({"a.png", "./a.png", "link.png", "hard.png", a,
                                             "../" + dir.filename().string() + "/a.png", "b.png"}),
                                      dir.string(), "test", 28);
    EXPECT_EQ(s.texture_bytes, 28u);  // a.png and b.png, once each
    ASSERT_EQ(s.textures.size(), 8u);
    Rgba8_Image const* first = s.textures[0].image.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pixels, std::vector<std::uint8_t>(16, 7));
    // Indices 1 to 5 are the other spellings of a.png; 6 is b.png, and 7 the image named inside
    // the material.
    for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(s.textures[i].image.get(), first) << i;
    EXPECT_EQ(s.textures[7].image.get(), first);  // the material's own
    EXPECT_EQ(s.textures[6].image->pixels, std::vector<std::uint8_t>(12, 9));

    // The host's textures read those very pixels, however many panels.
    World const world(s, parse_sweeps({"specular_exponent=1,2"}, s));
    for (std::size_t i = 0; i < s.textures.size(); ++i) {
        auto const& texture = dynamic_cast<stand_in::Image_Texture const&>(*world.texture(i).data);
        // Compares addresses, not contents: a copy with equal bytes would fail.
        EXPECT_EQ(texture.bytes(), s.textures[i].image->pixels.data()) << i;
    }
}

TEST_F(Image_Textures, AScenePastTheBudgetIsRefusedBeforeAnythingIsDecoded) {
    // The star in a message stands for the folder, which this table can't know; the text on either
    // side of it is looked for separately.
    struct Case {
        std::vector<std::string> files;
        std::uint64_t budget;
        char const* message;  // null: read
    };
    // A total equal to the budget is allowed: three names of a.png fit in 16, and cut.png with
    // b.png fits in 28, which is how that case gets as far as decoding. With 27, 16 + 12 = 28 is
    // one byte too many.
    Case const cases[] = {
        {{"a.png", "b.png"},
         27,
         "textures.t1.path: *b.png: 3x1 decodes to 12 bytes, which would take the scene's image "
         "textures to 28 bytes, past the budget of 27 bytes (--texture-budget raises it)"},
        {{"a.png"}, 15, "textures.t0.path: *a.png: 2x2 decodes to 16 bytes, which would take"},
        {{"a.png", "link.png", "hard.png"}, 16, nullptr},
        // The cut file is measured, and the budget refuses the next one
        // before the cut one is found to be unreadable.
        {{"cut.png", "b.png"}, 16, "textures.t1.path: *b.png: 3x1 decodes to 12 bytes"},
        {{"cut.png", "b.png"}, 28, "textures.t0.path: *cut.png: not a readable PNG"},
        {{"a.png"}, default_texture_budget, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.files.back() + " within " + std::to_string(c.budget));
        std::string const text = scene(c.files);
        // Has to come before the message is made into a string, which a null pointer can't be.
        if (c.message == nullptr) {
            EXPECT_NO_THROW(parse_scene(text, dir.string(), "test", c.budget));
            continue;
        }
        try {
            parse_scene(text, dir.string(), "test", c.budget);
            ADD_FAILURE() << "read";
        } catch (Description_Error const& e) {
            std::string const message = std::string(c.message);
            // A message without a star still works: find gives npos, the first piece is then the
            // whole text, and npos + 1 wraps to 0, so the second piece is the whole text too.
            std::size_t const star = message.find('*');
            EXPECT_THAT(e.what(), HasSubstr(message.substr(0, star)));
            EXPECT_THAT(e.what(), HasSubstr(message.substr(star + 1)));
        }
    }
}

// ---- Sweeps -------------------------------------------------------------------

class Sweep_Parsing : public Preview {};

// Messages count values from 1 but colour components from 0, so "value 1[1]" is the second
// component of the first value.
TEST_F(Sweep_Parsing, BadSweepsAreRefused) {
    Scene_Setup const setup = default_scene();
    // Commas inside brackets don't separate values: "[1,0,0],[0,1" is two values, the second
    // unfinished, while a bare "1,0,0" is three, the first of which is no colour. A trailing comma
    // leaves an empty last value, which is refused and not dropped. Nine columns take 9 x 960 =
    // 8640 pixels, and 80 more for the gaps make 8720. Seventeen values would be too wide as well,
    // but the limit on their number has to be reported first.
    Bad_Scene const cases[] = {
        {"specular_exponent", "expected FIELD=V1,V2,... or MATERIAL.FIELD=V1,V2,..."},
        {"=1,2", "expected FIELD=V1,V2,..."},
        {".specular_exponent=1", "expected FIELD=V1,V2,..."},
        {"gold.=1", "expected FIELD=V1,V2,..."},
        {"shininess=1,2", "no material in the default scene has a field \"shininess\""},
        {"specular_exponnt=1",
         "has a field \"specular_exponnt\" (did you mean "
         "\"specular_exponent\"?)"},
        {"gold=1", "has a field \"gold\" (it is a material: name one of its fields, gold.FIELD"},
        {"texture=1", "\"texture\" is a texture slot"},
        {"tiles.emission_texture=1", "\"emission_texture\" is a texture slot"},
        {"gld.opacity=1", "no material \"gld\" in the default scene (did you mean \"gold\"?)"},
        {"marble.opacity=1", "no material \"marble\" in the default scene"},
        {"floor.opacity=1",
         "material \"floor\" is a basic_textured material, which has no field \"opacity\""},
        {"gold.opacty=1", "which has no field \"opacty\" (did you mean \"opacity\"?)"},
        {"specular_exponent=1,two", "value 2: malformed number \"two\""},
        {"gold.specular_exponent=1,two", "--sweep gold.specular_exponent value 2: malformed"},
        {"specular_exponent=1,", "value 2: malformed number \"\""},
        {"texture_index=1.5", "value 1: expected an integer"},
        {"diffuse_color=1:0", "value 1: expected a colour as r:g:b or [r,g,b], got \"1:0\""},
        {"diffuse_color=[1,0,0],[0,1",
         "value 2: expected a colour as r:g:b or [r,g,b], got "
         "\"[0,1\""},
        {"diffuse_color=[1,0,0,0]", "expected a colour as r:g:b or [r,g,b]"},
        {"diffuse_color=1,0,0", "value 1: expected a colour as r:g:b or [r,g,b], got \"1\""},
        {"diffuse_color=[1,x,0]", "value 1[1]: malformed number \"x\""},
        {"specular_exponent=1,2,3,4,5,6,7,8,9",
         "9 columns 960 pixels wide, with the gaps between "
         "them, make a picture 8720 wide; at most 8192"},
        {"specular_exponent=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", "at most 16"},
    };
    for (Bad_Scene const& c : cases) {
        try {
            parse_sweeps({c.text}, setup);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (Description_Error const& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
        }
    }
}

TEST_F(Sweep_Parsing, TwoSweepsMustFitTogether) {
    // A copy to change: the small width keeps the columns well inside the limit, and the height of
    // 800 lets ten rows go past it.
    Scene_Setup setup = default_scene();
    setup.width = 100;
    setup.height = 800;
    struct Case {
        std::vector<std::string> sweeps;
        char const* message;
    };
    // With two sweeps the first gives the rows and the second the columns. A field without a
    // material covers each material that has it, so it clashes with the same field of one named
    // material, whichever comes first. Ten rows take 8000 pixels, and labels and gaps bring that
    // to 8448. Three equal sweeps would clash too, but their number is what must be reported.
    Case const cases[] = {
        {{"specular_exponent=1,2", "ball.specular_exponent=3"},
         "both sweeps set \"specular_exponent\" of material \"ball\", so the columns would hide "
         "the rows"},
        {{"gold.opacity=1", "opacity=0.5"}, "both sweeps set \"opacity\" of material \"gold\""},
        {{"specular_exponent=1,2,3,4,5,6,7,8,9,10", "opacity=1"},
         "10 rows 800 pixels high, with their labels and gaps, make a picture 8448 high; at "
         "most 8192"},
        {{"opacity=1", "opacity=1", "opacity=1"}, "--sweep given 3 times; at most twice"},
    };
    for (Case const& c : cases) {
        try {
            parse_sweeps(c.sweeps, setup);
            ADD_FAILURE() << "accepted: " << c.sweeps[0];
        } catch (Description_Error const& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.sweeps[0];
        }
    }
    // One field of two materials, or two fields of one, make a grid.
    EXPECT_NO_THROW(parse_sweeps({"gold.opacity=1,0.5", "tiles.opacity=1,0"}, setup));
    EXPECT_NO_THROW(parse_sweeps({"gold.opacity=1,0.5", "gold.specular_exponent=1,8"}, setup));
}

TEST_F(Sweep_Parsing, ASweepThatChangesNoPanelIsFound) {
    // Two materials of one kind, of which only m is on an object, so that a sweep can set a
    // material that is never seen.
    Scene_Setup const setup = parse_scene(
        R"({"materials": {"m": {"material": "complex"}, "spare": {"material": "complex"}},
            "objects": [{"kind": "sphere", "center": [0, 0, 0], "radius": 1, "material": "m"}]})",
        scenes, "scene.json");
    // The expected result of idle_sweep: nothing when the sweep can change a panel, otherwise the
    // whole message.
    struct Case {
        char const* sweep;
        std::optional<std::string> idle;
    };
    // A bare "opacity" sets both m and spare, and one material in use is enough for it to count.
    // The color_4 sweep also reaches m, which is in use, so it is idle for a different reason: the
    // shading doesn't read that field.
    Case const cases[] = {
        {"opacity=1,0", std::nullopt},
        {"m.opacity=1,0", std::nullopt},
        {"spare.opacity=1,0",
         "--sweep spare.opacity: no object uses a material it sets, so every panel shows the same"},
        {"color_4=1:1:1,0:0:0",
         "--sweep color_4: shading reads \"color_4\" in none of the materials it sets, so every "
         "panel shows the same"},
    };
    for (Case const& c : cases) {
        // An idle sweep still parses without an error; being idle is a separate question asked
        // afterwards. The optionals are compared whole, so the wording must match exactly, unlike
        // the partial matches in the tests above.
        EXPECT_EQ(idle_sweep(parse_sweep(c.sweep, setup), setup), c.idle) << c.sweep;
    }
}

}  // namespace
