// The presets library: every preset a material a scene can use by name,
// refused names that say what was meant, and the page's GET /api/presets.
#include "tools/preview/scene/presets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <set>
#include <string>
#include <thread>

#include "tests/support/support.h"
#include "tools/common/json_reader.h"
#include "tools/preview/render/world.h"
#include "tools/preview/scene/scene.h"
#include "tools/preview/scene/scene_lint.h"
#include "tools/preview/serve/serve.h"

namespace {

using ::testing::HasSubstr;
using namespace zoz7::preview;
using zoz7::tools::json;

// Checks the preset library from its own list, through scenes that name presets, and over HTTP.
// One scene built from presets() goes through parse_scene to lint_scene; another is written twice,
// by name and as the JSON find_preset returns, and its pixels compared. Refusals are read from the
// text of Description_Error. The last test runs an Editor_Server on a second thread, which has to
// be stopped and joined before an assertion can leave the function.
class Presets : public zoz7::test::Host_Test {};

// Every preset on a sphere of its own under a light of each kind.
std::string all_presets_scene() {
    json objects = json::array();
    for (Preset const& p : presets()) {
        // The size is read before the push, so the spheres sit at x = 0, 3, 6 and so on; with
        // radius 1 that leaves a gap of one unit between neighbours.
        objects.push_back({{"kind", "sphere"},
                           {"center", {objects.size() * 3, 0, 0}},
                           {"radius", 1},
                           {"material", "preset:" + p.name}});
    }
    return json{{"lights",
                 {{{"kind", "ambient"}, {"color", {0.2, 0.2, 0.2}}},
                  {{"kind", "directional"}, {"color", {0.8, 0.8, 0.8}}, {"direction", {0, 0, 1}}},
                  {{"kind", "point"}, {"color", {0.5, 0.5, 0.5}}, {"position", {0, 3, 3}}}}},
                {"objects", objects}}
        .dump();
}

TEST_F(Presets, TheLibraryHasADozenOfEachKindThatShadeWithoutAFinding) {
    std::map<std::string, int> kinds;
    std::set<std::string> names;
    for (Preset const& p : presets()) {
        ++kinds[p.kind];
        // insert gives false in second when the name is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(names.insert(p.name).second) << p.name << " twice";
        EXPECT_EQ(p.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos)
            << p.name;
        EXPECT_FALSE(p.title.empty()) << p.name;
        // A preset states its kind twice, in its own field and inside its JSON, and the two must
        // agree.
        EXPECT_EQ(p.material.at("material"), p.kind) << p.name;
    }
    for (char const* kind : {"basic_textured", "complex", "complex_textured"}) {
        // Indexing makes a missing kind count as 0, so it fails this comparison instead of
        // throwing.
        EXPECT_GE(kinds[kind], 12) << kind;
    }
    Scene_Setup const scene = parse_scene(all_presets_scene(), ".", "presets");
    // Each object names a different preset, so the parsed scene must hold one material per preset,
    // none lost or merged.
    ASSERT_EQ(scene.materials.size(), presets().size());
    for (Scene_Finding const& f : lint_scene(scene)) ADD_FAILURE() << f.where << ": " << f.text;
    EXPECT_TRUE(unset_base_colors(scene).empty());
}

// A preset named under "materials" or by an object is the material the
// library writes, to the bit: the same picture as the JSON written out.
TEST_F(Presets, APresetsNameStandsForItsMaterial) {
    // Takes JSON values, so the same scene can carry either a "preset:NAME" string or a whole
    // material object. named goes under "materials" and is used by the first sphere; own sits
    // directly on the second.
    auto scene = [](json const& named, json const& own) {
        return json{
            {"image", {{"width", 8}, {"height", 4}, {"samples", 1}}},
            {"view", {{"width", 4}}},
            {"lights",
             {{{"kind", "directional"}, {"color", {1, 1, 1}}, {"direction", {-1, 1, 1}}}}},
            {"materials", {{"named", named}}},
            {"objects",
             {{{"kind", "sphere"}, {"center", {-1, 0, 0}}, {"radius", 1}, {"material", "named"}},
              {{"kind", "sphere"}, {"center", {1, 0, 0}}, {"radius", 1}, {"material", own}}}}}
            .dump();
    };
    for (char const* name : {"brushed_gold", "checker_tiles", "gold_inlay"}) {
        json const written = find_preset(name, "test").material;
        World const by_name(parse_scene(
            scene(std::string("preset:") + name, std::string("preset:") + name), ".", "by name"));
        World const by_json(parse_scene(scene(written, written), ".", "written"));
        // The entry keeps the key it has under "materials"; the preset's name doesn't replace it.
        EXPECT_EQ(by_name.setup().materials.front().name, "named");
        EXPECT_EQ(by_name.setup().materials.front().info->name, written.at("material"));
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                EXPECT_EQ(by_name.pixel(x, y), by_json.pixel(x, y)) << name << " " << x << "," << y;
            }
        }
    }
}

TEST_F(Presets, UnknownNamesAreRefusedNamingTheNearest) {
    // material is JSON text with its quotes, and error need only be part of the message. The cases
    // step from one close match ("did you mean"), through several that share a word ("nearest"),
    // to none, where only the pointer to --presets is left.
    struct Case {
        std::string material, error;
    } const cases[] = {
        {R"("preset:brushd_gold")",
         "objects[0].material: no preset \"brushd_gold\" (did you mean \"brushed_gold\"?); "
         "zoz7-preview --presets lists them"},
        {R"("preset:gold")",
         "no preset \"gold\" (nearest: brushed_gold, polished_gold, gold_inlay)"},
        {R"("preset:shiny_glass")",
         "no preset \"shiny_glass\" (nearest: clear_glass, tinted_glass, frosted_glass, "
         "glass_tiles)"},
        {R"("preset:")", "no preset \"\"; zoz7-preview --presets lists them"},
        {R"("preset:zzz")", "no preset \"zzz\"; zoz7-preview --presets lists them"},
    };
    for (Case const& c : cases) {
        std::string const text = R"({"objects": [{"kind": "sphere", "center": [0, 0, 0],
                                                  "radius": 1, "material": )" +
                                 c.material + "}]}";
        try {
            parse_scene(text, ".", "test");
            // Reached only when parse_scene returns; without it an accepted name would pass
            // unnoticed.
            ADD_FAILURE() << c.material << " was taken";
        } catch (Description_Error const& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.error));
        }
    }
    // Under "materials" a string can only be a preset.
    EXPECT_THROW(
        {
            try {
                // brushed_gold is a real preset, so this shows that the "preset:" prefix can't be
                // left out.
                parse_scene(R"({"materials": {"gold": "brushed_gold"}})", ".", "test");
            } catch (Description_Error const& e) {
                EXPECT_THAT(e.what(), HasSubstr("materials.gold: expected a material, or "
                                                "\"preset:NAME\""));
                // The inner catch only reads the message; EXPECT_THROW needs the exception to go
                // on.
                throw;
            }
        },
        Description_Error);
}

TEST_F(Presets, ThePageGetsThemAllBehindTheToken) {
    Serve_Setup setup;
    setup.threads = 1;
    Editor_Server server(setup);
    // The port comes from bind, so it has to run before the client is made and before the thread
    // starts serving.
    int const port = server.bind();
    std::thread serving([&] { server.run(); });
    httplib::Client client("127.0.0.1", port);
    auto const refused = client.Get("/api/presets");
    // Default headers go with every later request of this client, so the request without the token
    // has to come first.
    client.set_default_headers({{token_header, server.token()}});
    auto const given = client.Get("/api/presets");
    // The results are checked only after the join: a failed ASSERT returns at once, and destroying
    // a thread that is still joinable ends the process.
    server.stop();
    serving.join();

    // A result is false when no response came at all, and then there is no status to read.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->status, 200);
    EXPECT_EQ(given->get_header_value("Content-Type"), "application/json");
    json const body = zoz7::tools::parse_json(given->body);
    // Equal sizes keep the index below in range on both sides.
    ASSERT_EQ(body.at("presets").size(), presets().size());
    for (std::size_t i = 0; i < presets().size(); ++i) {
        json const& p = body["presets"][i];
        // Exactly the four members compared below, so a field added to the reply has to be added
        // here too.
        EXPECT_EQ(p.size(), 4u);
        EXPECT_EQ(p.at("name"), presets()[i].name);
        EXPECT_EQ(p.at("kind"), presets()[i].kind);
        EXPECT_EQ(p.at("title"), presets()[i].title);
        EXPECT_EQ(p.at("material"), presets()[i].material);
    }
}

}  // namespace
