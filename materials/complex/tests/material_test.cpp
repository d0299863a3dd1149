// The complex record: defaults, handles, copy, diffuse_texture, and what
// happens when the host runs out of memory or a host constructor throws.
#include "materials/complex/material.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "tests/support/record_tests.h"
#include "tests/support/support.h"

// The cases every material's record shares, for this one. The traits stand
// outside the anonymous namespace, whose name would show in every test name.
struct Complex_Traits {
    using Handle = OL_Complex_Material;
    using Data = OL_Complex_Material_Data;
    static constexpr OL_Shader_Type type = OL_Shader_Type::complex;
    static constexpr int type_code = 2;
};

namespace zoz7::test {
// The typed suite is registered in this namespace, and the macro relies on names generated there,
// so the instantiation cannot move out of it.
INSTANTIATE_TYPED_TEST_SUITE_P(Complex, Record_Test, Complex_Traits);
}  // namespace zoz7::test

namespace {

using Data = OL_Complex_Material_Data;
using stand_in::counters;
using stand_in::Counters;
using zoz7::test::adopt;
using zoz7::test::bits;
using zoz7::test::bits3;
using zoz7::test::float_from_bits;

float const inf = std::numeric_limits<float>::infinity();

// Twenty floats a constructor would never produce: signalling and quiet NaNs
// with payloads of either sign, signed zeros, infinities, subnormals.
void fill_with_odd_bits(Data& data) {
    // The values are built from bit patterns because arithmetic or a conversion may quiet a
    // signalling NaN such as 0x7fa00001. A copy that did more than move the bits could then be
    // told apart.
    data.diffuse_color = {float_from_bits(0x7fa00001), -0.0f, float_from_bits(0xffc0beef)};
    data.ambient_color = {float_from_bits(0xff800123), 1e-45f, -inf};
    data.specular_color = {0.1f, inf, float_from_bits(0x807fffff)};
    data.color_4 = {float_from_bits(0x7f812345), -1.5f, float_from_bits(0x00000002)};
    data.color_5 = {float_from_bits(0xffffffff), float_from_bits(0x7fffffff), -0.0f};
    data.emission_color = {float_from_bits(0x7fc00042), 3.0f, float_from_bits(0xbf800001)};
    data.specular_exponent = float_from_bits(0x7f800001);
    data.opacity = float_from_bits(0xffbadbad);
}

// Uses the same fixture as the typed suite, which puts data_of within reach of the tests below.
class Complex_Record : public zoz7::test::Record_Test<Complex_Traits> {};

TEST_F(Complex_Record, NewHandleHoldsTheDefaults) {
    OL_Complex_Material material;
    ASSERT_NE(material.data, nullptr);
    Data& data = data_of(material);
    // Comparing bits is stricter than comparing values: -0 would equal 0 as a float but fails
    // here.
    EXPECT_EQ(bits(data.diffuse_color), bits3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(bits(data.ambient_color), bits3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(bits(data.specular_color), bits3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(bits(data.color_4), bits3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(bits(data.color_5), bits3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(bits(data.emission_color), bits3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(bits(data.specular_exponent), bits(5.0f));
    EXPECT_EQ(bits(data.opacity), bits(1.0f));
}

// Fails the kth allocation, for k = 1, 2, ... until an attempt runs without
// meeting the failure: each failed attempt must give no data and leave no
// memory or object behind.
TEST_F(Complex_Record, EveryAllocationFailureGivesNullAndLeavesNothingBehind) {
    // Made before any failure is armed, so its own allocation is not among those that are made to
    // fail.
    OL_Complex_Material source;
    struct Operation {
        char const* name;
        std::function<bool()> gives_data;
    };
    // The std::function objects are built before the first snapshot of the counters, so any memory
    // they take does not enter the balance.
    Operation const operations[] = {
        {"handle", [] { return OL_Complex_Material().data != nullptr; }},
        {"copy",
         [&] {
             OL_Counted* const copied = data_of(source).copy();
             // The temporary handle takes over the copy and releases it at the end of this
             // statement. After that the pointer is compared with null and never followed.
             adopt(copied);
             return copied != nullptr;
         }},
    };
    for (Operation const& operation : operations) {
        for (long k = 1;; ++k) {
            // Bounds a loop that would otherwise run for ever if each attempt kept meeting the
            // failure.
            ASSERT_LE(k, 8) << operation.name << " never got through";
            Counters const before = counters();
            stand_in::fail_allocation(k);
            bool const gave = operation.gives_data();
            bool const failed = counters().failed_allocations != before.failed_allocations;
            stand_in::clear_faults();
            // Exactly one of the two must hold. An operation with one allocation fails at k = 1
            // and gives no data; at k = 2 the failure is never reached, data comes back and the
            // loop ends.
            EXPECT_NE(gave, failed) << operation.name << ", allocation " << k;
            EXPECT_EQ(counters().allocations - before.allocations, counters().frees - before.frees)
                << operation.name << ", allocation " << k;
            EXPECT_EQ(counters().live_objects, before.live_objects);
            if (!failed) {
                break;
            }
        }
    }
    // The copies, failed or not, have neither taken nor dropped a reference to their source.
    EXPECT_EQ(data_of(source).reference_count, 1);
}

TEST_F(Complex_Record, CopyHasTheSameTwentyFloatsBitForBit) {
    OL_Complex_Material material;
    Data& source = data_of(material);
    fill_with_odd_bits(source);

    // Read after the handle is made, so that only the lock entries of copy itself can change it.
    long const entries = counters().lock_entries;
    OL_Counted* const copied = source.copy();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(counters().lock_entries, entries) << "copying changes no count";

    // The handle takes over the new record and must outlive the reference below, which points into
    // it.
    OL_Material const handle = adopt(copied);
    auto const& copy = *static_cast<Data const*>(copied);
    EXPECT_EQ(bits(copy.diffuse_color), bits(source.diffuse_color));
    EXPECT_EQ(bits(copy.ambient_color), bits(source.ambient_color));
    EXPECT_EQ(bits(copy.specular_color), bits(source.specular_color));
    EXPECT_EQ(bits(copy.color_4), bits(source.color_4));
    EXPECT_EQ(bits(copy.color_5), bits(source.color_5));
    EXPECT_EQ(bits(copy.emission_color), bits(source.emission_color));
    EXPECT_EQ(bits(copy.specular_exponent), bits(source.specular_exponent));
    EXPECT_EQ(bits(copy.opacity), bits(source.opacity));
}

TEST_F(Complex_Record, DiffuseTextureIsTheHostsEmptyHandleAndChangesNoCount) {
    OL_Complex_Material material;
    fill_with_odd_bits(data_of(material));
    Counters const before = counters();
    {
        // The inner block destroys the handle before the counters are read, so the unchanged lock
        // count covers its destruction as well as its creation.
        OL_Texture const none = data_of(material).diffuse_texture();
        EXPECT_EQ(none.data, nullptr);
    }
    EXPECT_EQ(counters().texture_handles, before.texture_handles + 1)
        << "built by the host's constructor";
    EXPECT_EQ(counters().lock_entries, before.lock_entries);
    EXPECT_EQ(data_of(material).reference_count, 1);

    // The constructor's exception must pass through diffuse_texture to the caller. The two checks
    // after it compare with the first snapshot, so they cover both the normal call and the one
    // that throws.
    stand_in::throw_at_texture_construction(1);
    EXPECT_THROW(data_of(material).diffuse_texture(), stand_in::Host_Fault);
    EXPECT_EQ(counters().lock_entries, before.lock_entries);
    EXPECT_EQ(counters().allocations, before.allocations);
}

TEST_F(Complex_Record, LastReleaseDeletesTheRecordInOneEntryIntoTheLock) {
    OL_Complex_Material material;
    Counters const before = counters();
    OL_Material empty;
    // The cast selects the base handle's assignment, since the derived class's own does not accept
    // a plain OL_Material. Afterwards material holds null, so its destructor has no record left to
    // release.
    static_cast<OL_Material&>(material) = empty;  // the last reference goes
    EXPECT_EQ(material.data, nullptr);
    EXPECT_EQ(counters().live_objects, before.live_objects - 1);
    EXPECT_EQ(counters().frees, before.frees + 1);
    EXPECT_EQ(counters().destroyed_outside_lock, before.destroyed_outside_lock);
    // The exact number of entries is compared only where the lock can be observed; the other
    // checks hold either way.
    if (stand_in::lock_is_observable()) {
        EXPECT_EQ(counters().lock_entries, before.lock_entries + 1)
            << "the record holds nothing that its destructor would release";
    }
}

}  // namespace
