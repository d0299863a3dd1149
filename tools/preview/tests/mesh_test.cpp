// Meshes in scenes: what a triangle's sample hands shade, how a model is
// placed and given materials, and the faults of OBJ files.
#include "tools/preview/scene/mesh.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/support.h"
#include "tools/preview/image/image_cache.h"
#include "tools/preview/render/pick.h"
#include "tools/preview/render/world.h"
#include "tools/preview/scene/scene.h"

namespace {

using ::testing::HasSubstr;
using zoz7::test::bits;
using zoz7::test::bits3;
using namespace zoz7::preview;
namespace fs = std::filesystem;

zoz7::test::Bits3 bits(OL_Point const& p) { return bits3(p.x, p.y, p.z); }

class Mesh : public zoz7::test::Host_Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("zoz7_mesh_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    void write(std::string const& name, std::string const& text) const {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }

    // 8 x 8 pixels over 8 x 8 units centred on the origin, looking down -z:
    // pixel (x, y) samples the line through (x - 4, 4 - y) (the first
    // sample of a pixel is its centre).
    Scene_Setup scene(std::string const& objects, std::string const& materials = "") const {
        return parse_scene(R"({"image": {"width": 8, "height": 8, "samples": 1},
            "view": {"toward_viewer": [0, 0, 1], "width": 8},
            "materials": {"m": {"material": "complex", "fields": {"diffuse_color": [1, 1, 1]}},
                          "n": {"material": "basic_textured"})" +
                               materials + R"(},
            "lights": [{"kind": "ambient", "color": [1, 1, 1]}],
            "objects": [)" + objects +
                               "]}",
                           folder_.string(), "test");
    }

    fs::path folder_;
};

// One triangle in z = 0 with corners (0, 0), (4, 0), (0, 4).
std::string const triangle_positions = "v 0 0 0\nv 4 0 0\nv 0 4 0\n";

TEST_F(Mesh, TriangleSampleInterpolatesNormalsAndCoordinates) {
    write("t.obj", triangle_positions +
                       "vn 0 0 1\nvn 1 0 0\nvn 0 1 0\n"
                       "vt 0.5 0.5\nvt 1.5 0.5\nvt 0.5 2.5\n"
                       "f 1/1/1 2/2/2 3/3/3\n");
    World const world(scene(R"({"kind": "mesh", "file": "t.obj", "material": "m"})"));
    // (1, 1): barycentric 0.5, 0.25, 0.25.
    Surface const s = world.surface(4.5 + 0.5, 3.0);
    ASSERT_TRUE(s.hit);
    EXPECT_EQ(s.triangle, 0u);
    EXPECT_EQ(s.barycentric[0], 0.25);
    EXPECT_EQ(s.barycentric[1], 0.25);
    EXPECT_EQ(bits(s.point), bits3(1.0f, 1.0f, 0.0f));
    // 0.5 (0, 0, 1) + 0.25 (1, 0, 0) + 0.25 (0, 1, 0), made unit in double.
    double const length = std::sqrt(0.25 * 0.25 * 2 + 0.5 * 0.5);
    float const side = static_cast<float>(0.25 / length);
    EXPECT_EQ(bits(s.normal), bits3(side, side, static_cast<float>(0.5 / length)));
    EXPECT_EQ(bits(s.face_normal), bits3(0.0f, 0.0f, 1.0f));
    // u: 0.5 0.5 + 0.25 1.5 + 0.25 0.5; v: 0.5 0.5 + 0.25 0.5 + 0.25 2.5.
    for (std::size_t set : {0u, 1u}) {
        EXPECT_EQ(bits(s.parameters[set].u), bits(0.75f));
        EXPECT_EQ(bits(s.parameters[set].v), bits(1.0f));
    }
    EXPECT_EQ(bits(s.parameters[2].u), bits(3.0f));
    EXPECT_EQ(bits(s.parameters[2].v), bits(4.0f));
    // Off the triangle: nothing.
    EXPECT_FALSE(world.surface(1.5, 3.5).hit);
}

TEST_F(Mesh, WithoutNormalsOrCoordinatesTheFaceAndTheBarycentric) {
    // A quad, two triangles of a fan, clockwise: its face looks down -z.
    write("q.obj", "v 0 0 0\nv 0 4 0\nv 4 4 0\nv 4 0 0\nf 1 2 3 4\n");
    World const world(scene(R"({"kind": "mesh", "file": "q.obj", "material": "m"})"));
    Surface const s = world.surface(7.0, 1.0);  // (3, 3): the fan's first triangle
    ASSERT_TRUE(s.hit);
    EXPECT_EQ(s.triangle, 0u);
    EXPECT_EQ(bits(s.face_normal), bits3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(bits(s.normal), bits(s.face_normal));
    // Corners (0, 0), (0, 4), (4, 4): (3, 3) is 0.25, 0, 0.75.
    EXPECT_EQ(bits(s.parameters[0].u), bits(0.0f));
    EXPECT_EQ(bits(s.parameters[0].v), bits(0.75f));
    EXPECT_EQ(world.surface(7.0, 3.0).triangle, 1u);  // (3, 1)
}

TEST_F(Mesh, PlacedByScaleRotationAndTranslation) {
    write("t.obj", triangle_positions + "f 1 2 3\n");
    // Mirrored in x, turned 90 degrees about z (x to y), moved by (1, 0, 2):
    // corner 2 goes to (-4, 0) then (0, -4) then (1, -4, 2).
    World const world(scene(R"({"kind": "mesh", "file": "t.obj", "material": "m",
        "scale": [-1, 1, 1], "rotation": [0, 0, 90], "translation": [1, 0, 2]})"));
    Surface const s = world.surface(4.5 + 0.5, 4.0 + 2.5);  // (0.5, -2.5)
    ASSERT_TRUE(s.hit);
    // The mirror turns the corners clockwise; the face stays on the model's side.
    EXPECT_EQ(s.face_normal.x, 0.0f);
    EXPECT_EQ(s.face_normal.y, 0.0f);
    EXPECT_EQ(s.face_normal.z, 1.0f);
    EXPECT_EQ(bits(s.point.z), bits(2.0f));
    EXPECT_FALSE(world.surface(5.0, 3.0).hit);  // (1, 1), where it was before the move
}

TEST_F(Mesh, NearerOfMeshAndSphereIsSeen) {
    write("t.obj", triangle_positions + "f 1 2 3\n");
    for (double z : {-2.0, 2.0}) {
        std::string const sphere = R"({"kind": "sphere", "center": [1, 1, )" + std::to_string(z) +
                                   R"(], "radius": 1, "material": "n"})";
        World const world(
            scene(R"({"kind": "mesh", "file": "t.obj", "material": "m"}, )" + sphere));
        Surface const s = world.surface(5.0, 3.0);
        ASSERT_TRUE(s.hit);
        EXPECT_EQ(s.object, z < 0.0 ? 0u : 1u) << z;
    }
}

TEST_F(Mesh, GroupsTakeTheirMaterials) {
    write("two.obj",
          "v 0 0 0\nv 4 0 0\nv 0 4 0\nv -4 0 0\nv 0 -4 0\n"
          "f 1 2 3\nusemtl red\nf 1 4 5\n");
    Scene_Setup const s = scene(R"({"kind": "mesh", "file": "two.obj", "material": "m",
        "materials": {"red": "n"}})");
    auto const& mesh = *s.objects[0].mesh;
    ASSERT_EQ(mesh.triangles.size(), 2u);
    EXPECT_EQ(mesh.groups, (std::vector<std::string>{"", "red"}));
    EXPECT_EQ(s.materials[mesh.triangles[0].material].name, "m");
    EXPECT_EQ(s.materials[mesh.triangles[1].material].name, "n");
    EXPECT_EQ(mesh.triangles[1].line, 8);
    World const world(s);
    EXPECT_EQ(world.setup().materials[world.surface(3.0, 5.0).material].name, "n");
    EXPECT_THAT(pick_report(world, 3, 5), HasSubstr("usemtl \"red\""));

    struct Case {
        std::string object, message;
    } const cases[] = {
        {R"({"kind": "mesh", "file": "two.obj", "materials": {"red": "n"}})",
         "objects[0]: two.obj: the faces before any usemtl have no material"},
        {R"({"kind": "mesh", "file": "two.obj", "material": "m", "materials": {"blue": "n"}})",
         "objects[0].materials.blue: two.obj has no usemtl \"blue\""},
        {R"({"kind": "mesh", "file": "none.obj", "material": "m"})",
         "none.obj: No such file or directory"},
        {R"({"kind": "mesh", "file": "two.obj", "material": "m", "scale": [1, 0, 1]})",
         "objects[0].scale: expected a scale other than 0"},
        {R"({"kind": "mesh", "file": "two.obj", "material": "m", "scale": [1, 1e-300, 1]})",
         "two.obj: line 6: a triangle the mesh's scale makes degenerate"},
        {R"({"kind": "mesh", "file": "two.obj", "material": "m", "scale": 1e300})",
         "two.obj: line 6: a corner more than 1e15 from the origin once placed"},
        {R"({"kind": "mesh", "file": "two.obj", "material": "m", "spin": 1})",
         "objects[0].spin: unknown key"},
    };
    for (Case const& c : cases) {
        try {
            scene(c.object);
            ADD_FAILURE() << c.object;
        } catch (Description_Error const& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

// The editor's server reads the page's scene for every render: a model is
// read again only once its file has changed.
TEST_F(Mesh, ACacheKeepsAModelUntilItsFileChanges) {
    write("t.obj", triangle_positions + "f 1 2 3\n");
    Image_Cache cache(default_texture_budget);
    std::string const text = R"({"materials": {"m": {"material": "complex"}},
        "objects": [{"kind": "mesh", "file": "t.obj", "material": "m"}]})";
    auto const read = [&] {
        return parse_scene(text, folder_.string(), "s.json", default_texture_budget, &cache);
    };
    Scene_Setup const first = read();
    std::string const obj = folder_.string() + "/t.obj";
    struct stat st {};
    ASSERT_EQ(::stat(obj.c_str(), &st), 0);
    EXPECT_NE(cache.model(obj, File_Version::of(st)), nullptr);
    EXPECT_EQ(read().objects[0].mesh->triangles[0].corners[1].x, 4.0);
    // Another size, so another version whatever the clock's resolution.
    write("t.obj", "v 0 0 0\nv 8 0 0\nv 0 8 0\nf 1 2 3\n");
    EXPECT_EQ(read().objects[0].mesh->triangles[0].corners[1].x, 8.0);
    EXPECT_EQ(first.objects[0].mesh->triangles[0].corners[1].x, 4.0);
    // Past the budget, the cached model is refused as a read one would be.
    EXPECT_THROW(parse_scene(text, folder_.string(), "s.json", default_texture_budget, &cache, 0),
                 Description_Error);
}

TEST(Obj, FaultsNameTheFileAndLine) {
    struct Case {
        std::string text, message;
    } const cases[] = {
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n",
         "m.obj: line 4: vertex index 4 is out of range: 3 vertices in the file"},
        {"v 0 0 0\nv 1 0 0\nf 1 2 -3\nv 0 1 0\n",
         "m.obj: line 3: vertex index -3 is out of range: 2 vertices before it"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n",
         "m.obj: line 4: texture coordinate index 1 is out of range: 0 texture coordinates"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//2 2//2 3//2\nvn 0 0 1\n",
         "m.obj: line 4: normal index 2 is out of range: 1 normal in the file"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "line 4: \"0\" is not a face corner"},
        // What tinyobjloader would read past its arrays.
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/ 3/1\n",
         "line 5: \"2/\" is not a face corner"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf 1 2 3/1/1/1\n",
         "line 6: a face corner has at most 3 indices"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\n", "line 4: a face needs 3 corners or more"},
        {"v 0 0 0\nv 1 zero 0\n", "m.obj: line 2: \"zero\" is not a number"},
        {"v 0 0 0\nv nan 0 0\n", "m.obj: line 2: a vertex must be finite, not nan"},
        {"v 0 0 0\nv 1 0 1e999\n", "line 2: a vertex must be finite, not 1e999"},
        {"v 0 0\n", "line 1: a vertex takes 3 to 7 numbers"},
        {"v 0 0 0\nv 1 1 1\nv 2 2 2\nf 1 2 3\n",
         "m.obj: line 4: a degenerate triangle (its corners are in a line)"},
        {"v 0 0 0\n# no faces\n", "m.obj: no faces (f lines)"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\nf 1 2 4 3\n",
         "m.obj: line 7: the scene's meshes have more than 3 triangles, the mesh budget "
         "(--mesh-budget raises it)"},
    };
    for (Case const& c : cases) {
        try {
            parse_obj(c.text, "m.obj", 3);
            ADD_FAILURE() << c.text;
        } catch (Description_Error const& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
        }
    }
    // Within the budget, with comments, CRLF, a leading + and an underflow.
    Obj_Model const m =
        parse_obj("# a\r\nv +1 0 1e-999 # x\r\nv 0 1 0\r\nv 0 0 1\r\nf -3 -2 -1\r\n", "m.obj", 1);
    ASSERT_EQ(m.triangles.size(), 1u);
    EXPECT_EQ(m.triangles[0].corners[0].x, 1.0);
    EXPECT_EQ(m.triangles[0].line, 5);
}

}  // namespace
