// The stand-in host is a test instrument: these check that its controls do
// what the other tests rely on.
#include "host/stand_in/stand_in.h"

#include <gtest/gtest.h>

#include "core/counted.h"
#include "tests/support/support.h"

namespace {

using stand_in::counters;

// The fault fires once: allocations 1 and 3 give memory and allocation 2 gives null. A null from
// the class's operator new makes the new expression skip the constructor and yield null, so second
// needs no delete.
TEST(Stand_In, FailsExactlyTheNthAllocation) {
    stand_in::fail_allocation(2);
    auto* first = new stand_in::Probe_Material_Data;
    auto* second = new stand_in::Probe_Material_Data;
    auto* third = new stand_in::Probe_Material_Data;
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    delete first;
    delete third;
}

// a and b use up constructions 1 and 2, c is the third and throws, and d shows that the fault is
// then spent.
TEST(Stand_In, ThrowsAtTheNthTextureConstruction) {
    stand_in::throw_at_texture_construction(3);
    OL_Texture a;
    OL_Texture b;
    EXPECT_THROW(OL_Texture c, stand_in::Host_Fault);
    EXPECT_NO_THROW(OL_Texture d);
}

// first takes the only reference to probe, so its count is 1 and leaving the block deletes it,
// which sets destroyed.
TEST(Stand_In, LeavesDataInTheNextMaterialHandleOnly) {
    bool destroyed = false;
    auto* probe = new stand_in::Probe_Material_Data(&destroyed);
    stand_in::leave_in_next_material(probe);
    {
        OL_Material first;
        OL_Material second;
        EXPECT_EQ(first.data, probe);
        EXPECT_EQ(probe->reference_count, 1);
        EXPECT_EQ(second.data, nullptr);
    }
    EXPECT_TRUE(destroyed);
}

// Copying a into b makes the count 2 and assigning b over the empty c makes it 3; the end of the
// block gives both back.
TEST(Stand_In, TextureHandlesCountTheirData) {
    OL_Texture a = stand_in::fixed_texture({1.0f, 0.5f, 0.25f, 1.0f});
    EXPECT_EQ(a.data->reference_count, 1);
    {
        OL_Texture b = a;
        OL_Texture c;
        c = b;
        EXPECT_EQ(a.data->reference_count, 3);
    }
    EXPECT_EQ(a.data->reference_count, 1);
}

TEST(Stand_In, AuditSeesACountChangedOutsideTheLock) {
    // Without an observable lock the audit does nothing, so the increase of one expected below
    // would not come.
    if (!stand_in::lock_is_observable()) {
        GTEST_SKIP() << "the system's critical section cannot be watched";
    }
    OL_Texture texture = stand_in::fixed_texture({0.0f, 0.0f, 0.0f, 0.0f});
    long const before = counters().count_changes_outside_lock;
    stand_in::audit_counts(true);
    ++texture.data->reference_count;  // the fault the audit exists to catch
    zoz7::acquire(texture.data);      // the next entry notices
    stand_in::audit_counts(false);
    EXPECT_EQ(counters().count_changes_outside_lock, before + 1);
    // The raw increment and acquire took the count from 1 to 3; taking two off leaves the handle's
    // own reference for its destructor to release.
    texture.data->reference_count -= 2;
}

TEST(Stand_In, LockIsReentrantAndReportsItsDepth) {
    EXPECT_EQ(stand_in::lock_depth(), 0);
    EnterCriticalSection(&VARUV.lock);
    EnterCriticalSection(&VARUV.lock);
    EXPECT_EQ(stand_in::lock_depth(), 2);
    LeaveCriticalSection(&VARUV.lock);
    EXPECT_EQ(stand_in::lock_depth(), 1);
    LeaveCriticalSection(&VARUV.lock);
    EXPECT_EQ(stand_in::lock_depth(), 0);
}

// The middle lookup alone runs while log is current; its parameter count of 7, against 1 in the
// others, shows which call was kept.
TEST(Stand_In, RecordsCallsOnlyWhileRecording) {
    stand_in::Call_Log log;
    OL_Texture texture = stand_in::fixed_texture({0.0f, 0.0f, 0.0f, 0.0f});
    OL_Parameter parameter{};
    texture.data->lookup(&parameter, 1, nullptr, nullptr, nullptr);
    {
        stand_in::Recording recording(log);
        texture.data->lookup(&parameter, 7, nullptr, nullptr, nullptr);
    }
    texture.data->lookup(&parameter, 1, nullptr, nullptr, nullptr);
    // Stops the test here if nothing was logged, before calls[0] is read from an empty vector.
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].kind, stand_in::Call::Kind::lookup);
    EXPECT_EQ(log.calls[0].parameter_count, 7);
    EXPECT_EQ(log.calls[0].callee, texture.data);
}

// The list holds the light's one reference, so the live count comes back to its start only if the
// list's destructor releases it.
TEST(Stand_In, LightListHoldsItsLights) {
    long const live = counters().live_objects;
    {
        stand_in::Light_List lights;
        stand_in::Fixed_Light* light = lights.add(stand_in::ambient({1.0f, 1.0f, 1.0f}));
        EXPECT_EQ(light->reference_count, 1);
        EXPECT_EQ(lights.list().head->light.data, light);
        EXPECT_EQ(lights.list().head->next, nullptr);
        EXPECT_EQ(lights.list().end.data, nullptr);
    }
    EXPECT_EQ(counters().live_objects, live);
}

}  // namespace
