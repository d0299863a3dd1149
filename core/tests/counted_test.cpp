// The counting protocol, watched through the stand-in host's lock.
#include "core/counted.h"

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

using stand_in::counters;

class Counting : public zoz7::test::Host_Test {
protected:
    long entries() const { return counters().lock_entries; }
    // GTEST_SKIP leaves only this function: callers return when IsSkipped().
    void require_observable_lock() {
        // Without a lock that counts its entries, comparing counts before and after a call would
        // show nothing.
        if (!stand_in::lock_is_observable()) {
            GTEST_SKIP() << "the system's critical section cannot be watched";
        }
    }
};

TEST_F(Counting, AcquireAddsOneInsideOneLockEntry) {
    require_observable_lock();
    if (IsSkipped()) {
        return;
    }
    OL_Texture texture = stand_in::fixed_texture({0.0f, 0.0f, 0.0f, 1.0f});
    // Read after the texture is made, so that only the entries of the calls under test are
    // counted.
    long const before = entries();
    zoz7::acquire(texture.data);
    // The raw pointer is put in without counting, so this handle's destructor gives back the
    // reference that acquire took. Without it the count would never return to zero.
    OL_Texture owner;  // owns the reference just taken
    owner.data = texture.data;
    EXPECT_EQ(texture.data->reference_count, 2);
    EXPECT_EQ(entries(), before + 1);

    zoz7::acquire(nullptr);
    EXPECT_EQ(entries(), before + 1) << "acquiring nothing takes no lock";
}

TEST_F(Counting, ReleaseDeletesAtZeroInsideTheLockAndNullsTheHandle) {
    // Declared before the texture, because the texture's destructor writes through this pointer
    // even if the test ends early. As long as it reads -1, the texture has not been destroyed.
    int depth = -1;
    OL_Texture texture = stand_in::fixed_texture({0.0f, 0.0f, 0.0f, 1.0f});
    static_cast<stand_in::Fixed_Texture*>(texture.data)->lock_depth_at_destruction = &depth;
    // The copy takes a second reference, so the first release below goes from 2 to 1 and must
    // delete nothing.
    OL_Texture second = texture;

    zoz7::release(second);
    EXPECT_EQ(second.data, nullptr);
    EXPECT_EQ(texture.data->reference_count, 1);
    EXPECT_EQ(depth, -1);

    // A baseline, since the counter may already include textures destroyed earlier.
    long const destroyed_outside = counters().destroyed_outside_lock;
    zoz7::release(texture);
    EXPECT_EQ(texture.data, nullptr);
    EXPECT_EQ(depth, 1) << "deleted while the releasing thread held the lock";
    EXPECT_EQ(counters().destroyed_outside_lock, destroyed_outside);
}

TEST_F(Counting, ReleasingAnEmptyHandleTakesNoLock) {
    require_observable_lock();
    if (IsSkipped()) {
        return;
    }
    OL_Texture empty;
    long const before = entries();
    zoz7::release(empty);
    EXPECT_EQ(entries(), before);
}

TEST_F(Counting, StoringWhatAHandleHoldsKeepsIt) {
    OL_Texture texture = stand_in::fixed_texture({0.0f, 0.0f, 0.0f, 1.0f});
    OL_Texture_Data* const data = texture.data;
    zoz7::store(texture, data);  // acquire first, so the release cannot delete it
    EXPECT_EQ(texture.data, data);
    // The count goes 1, 2, 1. Releasing first would take it to 0 and leave the handle with a
    // deleted object.
    EXPECT_EQ(data->reference_count, 1);
}

TEST_F(Counting, StoreReleasesTheOldAndHoldsTheNew) {
    OL_Texture a = stand_in::fixed_texture({0.0f, 0.0f, 0.0f, 1.0f});
    OL_Texture b = stand_in::fixed_texture({1.0f, 1.0f, 1.0f, 1.0f});
    // The handle starts as a second owner of a. The first store brings a from 2 back to 1 and b
    // from 1 to 2; storing null then only gives b's reference back.
    OL_Texture handle = a;
    zoz7::store(handle, b.data);
    EXPECT_EQ(a.data->reference_count, 1);
    EXPECT_EQ(b.data->reference_count, 2);
    zoz7::store(handle, static_cast<OL_Texture_Data*>(nullptr));
    EXPECT_EQ(handle.data, nullptr);
    EXPECT_EQ(b.data->reference_count, 1);
}

TEST_F(Counting, ShareTakesOneReference) {
    OL_Texture texture = stand_in::fixed_texture({0.0f, 0.0f, 0.0f, 1.0f});
    {
        // The inner block ends this handle's life, so the count checked after it shows that the
        // share gave back exactly what it took.
        OL_Texture const shared = zoz7::share(texture);
        EXPECT_EQ(shared.data, texture.data);
        EXPECT_EQ(texture.data->reference_count, 2);
    }
    EXPECT_EQ(texture.data->reference_count, 1);

    OL_Texture const none = zoz7::share(OL_Texture());
    EXPECT_EQ(none.data, nullptr);
}

TEST_F(Counting, ShareChangesNoCountWhenTheHostHandleThrows) {
    OL_Texture texture = stand_in::fixed_texture({0.0f, 0.0f, 0.0f, 1.0f});
    // Armed only after the texture exists, so the fault strikes the handle that share builds. Had
    // share counted before building it, the count would stay at 2 with no owner for the extra
    // reference.
    stand_in::throw_at_texture_construction(1);
    EXPECT_THROW(zoz7::share(texture), stand_in::Host_Fault);
    EXPECT_EQ(texture.data->reference_count, 1);
}

}  // namespace
