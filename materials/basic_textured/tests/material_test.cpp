// The basic textured record: defaults, handles, copy, diffuse_texture, and
// what happens when the host runs out of memory or a host constructor throws.
#include "materials/basic_textured/material.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/record_tests.h"
#include "tests/support/support.h"

// The cases every material's record shares, for this one. The traits stand
// outside the anonymous namespace, whose name would show in every test name.
struct Basic_Textured_Traits {
    using Handle = OL_Basic_Textured_Material;
    using Data = OL_Basic_Textured_Material_Data;
    static constexpr OL_Shader_Type type = OL_Shader_Type::basic_textured;
    static constexpr int type_code = 3;
};

namespace zoz7::test {
// The macro refers to the suite's registered state by unqualified names, so it has to expand
// inside Record_Test's own namespace.
INSTANTIATE_TYPED_TEST_SUITE_P(Basic_Textured, Record_Test, Basic_Textured_Traits);
}  // namespace zoz7::test

namespace {

using Data = OL_Basic_Textured_Material_Data;
using stand_in::counters;
using stand_in::Counters;
using zoz7::test::adopt;
using zoz7::test::bits;
using zoz7::test::bits3;
using zoz7::test::float_from_bits;

// Gives the cases below a suite name of their own while they keep the shared fixture's helpers,
// such as data_of.
class Basic_Textured_Record : public zoz7::test::Record_Test<Basic_Textured_Traits> {};

// Comparing bits rather than values also tells 0.0 from -0.0, which compare equal as floats.
TEST_F(Basic_Textured_Record, NewHandleHoldsTheDefaults) {
    OL_Basic_Textured_Material material;
    ASSERT_NE(material.data, nullptr);
    Data& data = data_of(material);
    EXPECT_EQ(data.texture.data, nullptr);
    EXPECT_EQ(bits(data.diffuse_color), bits3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(bits(data.specular_color), bits3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(bits(data.specular_exponent), bits(5.0f));
}

// The base handle takes the probe first, then the record is allocated and its texture member
// throws. Unwinding frees the record's memory and runs the base destructor, which deletes the
// probe.
TEST_F(Basic_Textured_Record, ThrowingTextureConstructorLeavesNothingBehind) {
    bool destroyed = false;
    // Taken before the probe is allocated, so probe and record both count: two allocations have to
    // be matched by two frees.
    Counters const before = counters();
    stand_in::leave_in_next_material(new stand_in::Probe_Material_Data(&destroyed));
    stand_in::throw_at_texture_construction(1);
    EXPECT_THROW(OL_Basic_Textured_Material material, stand_in::Host_Fault);
    EXPECT_TRUE(destroyed) << "the OL_Material base released what it held";
    EXPECT_EQ(counters().allocations - before.allocations, counters().frees - before.frees)
        << "the record's memory went back to the host allocator";
}

// The values are ones that a conversion or arithmetic could alter: signalling NaNs (0x7fa00001,
// 0x7f800001), a quiet NaN with a payload, -0.0, infinity and a denormal. NaN never equals itself,
// so only the bits can be compared.
TEST_F(Basic_Textured_Record, CopyHasTheSameSettingsBitForBit) {
    OL_Basic_Textured_Material material;
    Data& source = data_of(material);
    source.diffuse_color = {float_from_bits(0x7fa00001), -0.0f, float_from_bits(0xffc0beef)};
    source.specular_color = {0.1f, std::numeric_limits<float>::infinity(), 1e-45f};
    source.specular_exponent = float_from_bits(0x7f800001);

    OL_Material copied = adopt(source.copy());
    ASSERT_NE(copied.data, nullptr);
    Data const& copy = data_of(copied);
    EXPECT_EQ(bits(copy.diffuse_color), bits(source.diffuse_color));
    EXPECT_EQ(bits(copy.specular_color), bits(source.specular_color));
    EXPECT_EQ(bits(copy.specular_exponent), bits(source.specular_exponent));
    EXPECT_EQ(copy.texture.data, nullptr);
}

// The local handle is reference 1, the record's is 2 and the copy's is 3.
TEST_F(Basic_Textured_Record, CopySharesTheTexture) {
    OL_Texture texture = stand_in::fixed_texture({0.5f, 0.5f, 0.5f, 1.0f});
    OL_Basic_Textured_Material material;
    data_of(material).texture = texture;
    EXPECT_EQ(texture.data->reference_count, 2);
    {
        OL_Material copy = adopt(data_of(material).copy());
        EXPECT_EQ(data_of(copy).texture.data, texture.data);
        EXPECT_EQ(texture.data->reference_count, 3);
    }
    EXPECT_EQ(texture.data->reference_count, 2) << "destroying the copy released its texture";
}

TEST_F(Basic_Textured_Record, CopyWithoutMemoryIsNullAndChangesNoCount) {
    OL_Texture texture = stand_in::fixed_texture({0.5f, 0.5f, 0.5f, 1.0f});
    OL_Basic_Textured_Material material;
    data_of(material).texture = texture;
    // Armed only now, because building the material allocates too and would have used up the
    // fault.
    stand_in::fail_allocation(1);
    EXPECT_EQ(data_of(material).copy(), nullptr);
    EXPECT_EQ(texture.data->reference_count, 2);
}

// Here the allocation succeeds and the throw comes while the copy's texture member is being made.
// The language then destroys the finished base and frees the memory, so live objects, frees and
// the texture's count all balance.
TEST_F(Basic_Textured_Record, CopyWhoseTextureHandleThrowsFreesItsMemory) {
    OL_Texture texture = stand_in::fixed_texture({0.5f, 0.5f, 0.5f, 1.0f});
    OL_Basic_Textured_Material material;
    data_of(material).texture = texture;
    Counters const before = counters();
    stand_in::throw_at_texture_construction(1);
    EXPECT_THROW(data_of(material).copy(), stand_in::Host_Fault);
    EXPECT_EQ(texture.data->reference_count, 2);
    EXPECT_EQ(counters().allocations - before.allocations, counters().frees - before.frees);
    EXPECT_EQ(counters().live_objects, before.live_objects);
}

TEST_F(Basic_Textured_Record, DiffuseTextureWithoutTextureIsEmptyAndTakesNoLock) {
    OL_Basic_Textured_Material material;
    // Read after the material is built, so that any locking its construction does stays out of the
    // comparison.
    long const entries = counters().lock_entries;
    OL_Texture const none = data_of(material).diffuse_texture();
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(counters().lock_entries, entries);
}

TEST_F(Basic_Textured_Record, DiffuseTextureHandsOutOneNewReference) {
    OL_Texture texture = stand_in::fixed_texture({0.5f, 0.5f, 0.5f, 1.0f});
    OL_Basic_Textured_Material material;
    data_of(material).texture = texture;
    {
        OL_Texture const handed = data_of(material).diffuse_texture();
        EXPECT_EQ(handed.data, texture.data);
        EXPECT_EQ(texture.data->reference_count, 3);
    }
    EXPECT_EQ(texture.data->reference_count, 2);

    // A throw while the returned handle is being made must not leave a reference behind, so the
    // count stays at 2.
    stand_in::throw_at_texture_construction(1);
    EXPECT_THROW(data_of(material).diffuse_texture(), stand_in::Host_Fault);
    EXPECT_EQ(texture.data->reference_count, 2);
}

TEST_F(Basic_Textured_Record, LastReleaseDeletesRecordAndTextureInOneHoldOfTheLock) {
    // A depth is never negative, so -1 would show that the texture's destructor did not run.
    int depth = -1;
    OL_Basic_Textured_Material material;
    {
        // This handle ends with the block, leaving the record as the texture's sole owner;
        // otherwise the texture would outlive the record and depth would stay unwritten.
        OL_Texture texture = stand_in::fixed_texture({0.5f, 0.5f, 0.5f, 1.0f});
        static_cast<stand_in::Fixed_Texture*>(texture.data)->lock_depth_at_destruction = &depth;
        data_of(material).texture = texture;
    }
    long const outside = counters().destroyed_outside_lock;
    int const deepest = counters().deepest;
    OL_Material empty;
    // The cast selects the base handle's assignment, since empty is a plain OL_Material. Dropping
    // the last reference deletes the record at depth 1, and its destructor releases the texture at
    // depth 2, before the outer hold ends.
    static_cast<OL_Material&>(material) = empty;  // the last reference goes
    EXPECT_EQ(depth, 2) << "the texture went inside the record's deletion, re-entering the lock";
    EXPECT_EQ(counters().destroyed_outside_lock, outside);
    // The deepest counter is kept only for an observable lock; it is a running maximum, so it
    // cannot fall below the earlier reading.
    if (stand_in::lock_is_observable()) {
        EXPECT_GE(counters().deepest, 2);
        EXPECT_GE(counters().deepest, deepest);
    }
}

}  // namespace
