/*
 * Checks the walk over a light list and the rule that tells an ambient sample from a directional
 * one. A cursor points at a link, beginning with the list's head link: first reads the light
 * there, and next moves on by one link before reading. When no light is left, both hand out the
 * list's end marker, whose data is null, and that ends the loop.
 */
#include "core/lights.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/support/support.h"

namespace {

float const nan = std::numeric_limits<float>::quiet_NaN();

// The pointers returned hold no references, so they are good only while the list keeps its lights.
std::vector<OL_Light_Data const*> walk(OL_Light_List const& list) {
    std::vector<OL_Light_Data const*> seen;
    zoz7::Light_Cursor cursor = &list.head;
    for (OL_Light const* light = zoz7::first(list, cursor); light->data != nullptr;
         light = zoz7::next(list, cursor)) {
        seen.push_back(light->data);
    }
    return seen;
}

class Light_Traversal : public zoz7::test::Host_Test {};

TEST_F(Light_Traversal, VisitsEachLightOnceHeadFirst) {
    stand_in::Light_List lights;
    auto* a = lights.add(stand_in::ambient({1.0f, 0.0f, 0.0f}));
    auto* b = lights.add(stand_in::ambient({0.0f, 1.0f, 0.0f}));
    auto* c = lights.add(stand_in::ambient({0.0f, 0.0f, 1.0f}));
    // Read after the lights are added, so that any locking done by the setup does not count
    // against the walk.
    long const lock_entries = stand_in::counters().lock_entries;
    EXPECT_EQ(walk(lights.list()), (std::vector<OL_Light_Data const*>{a, b, c}));
    EXPECT_EQ(stand_in::counters().lock_entries, lock_entries) << "walking takes no reference";
    EXPECT_EQ(a->reference_count, 1);
}

TEST_F(Light_Traversal, AnEmptyListHandsOutTheEndMarkerFirst) {
    stand_in::Light_List lights;
    zoz7::Light_Cursor cursor = &lights.list().head;
    // Compared by address: the marker is the list's own member, not a copy of it.
    EXPECT_EQ(zoz7::first(lights.list(), cursor), &lights.list().end);
    EXPECT_TRUE(walk(lights.list()).empty());
}

TEST_F(Light_Traversal, FirstLeavesTheCursorAtTheHeadLink) {
    stand_in::Light_List lights;
    lights.add(stand_in::ambient({1.0f, 1.0f, 1.0f}));
    zoz7::Light_Cursor cursor = &lights.list().head;
    OL_Light const* light = zoz7::first(lights.list(), cursor);
    EXPECT_EQ(cursor, &lights.list().head);
    EXPECT_EQ(light, &lights.list().head->light);
    EXPECT_EQ(zoz7::next(lights.list(), cursor), &lights.list().end);
    // The cursor now stands at the empty next link inside the only node, not at a light.
    EXPECT_EQ(cursor, &lights.list().head->next);
}

struct Ambient_Case {
    OL_Vector direction;
    bool ambient;
};

class Ambient_Test : public ::testing::TestWithParam<Ambient_Case> {};

TEST_P(Ambient_Test, ZeroOrNanInEveryComponentIsAmbient) {
    OL_Light_Sample const sample{{1.0f, 1.0f, 1.0f}, GetParam().direction, 0.0f};
    EXPECT_EQ(zoz7::is_ambient(sample), GetParam().ambient);
}

// A NaN counts as zero here, being neither below nor above it, but one component that is truly
// nonzero makes the light directional: (NaN, 0, 1) is not ambient. The smallest subnormal rules
// out a tolerance around zero.
INSTANTIATE_TEST_SUITE_P(
    Samples, Ambient_Test,
    ::testing::Values(
        Ambient_Case{{0.0f, 0.0f, 0.0f}, true}, Ambient_Case{{-0.0f, 0.0f, 0.0f}, true},
        Ambient_Case{{-0.0f, -0.0f, -0.0f}, true}, Ambient_Case{{nan, nan, nan}, true},
        Ambient_Case{{nan, -0.0f, 0.0f}, true}, Ambient_Case{{0.0f, 0.0f, 1e-30f}, false},
        Ambient_Case{{nan, 0.0f, 1.0f}, false}, Ambient_Case{{-1.0f, 0.0f, 0.0f}, false},
        Ambient_Case{{0.0f, std::numeric_limits<float>::denorm_min(), 0.0f}, false}));

}  // namespace
