// What every material's record does alike, whatever its fields: the handle
// with what the host left in it, running out of memory, and the count a copy
// starts at. A material's test file instantiates the suite with a traits
// struct of its own:
//
//   struct Traits {
//       using Handle = OL_Complex_Material;
//       using Data = OL_Complex_Material_Data;
//       static constexpr OL_Shader_Type type = OL_Shader_Type::complex;
//       static constexpr int type_code = 2;
//   };
//
//   namespace zoz7::test {
//   INSTANTIATE_TYPED_TEST_SUITE_P(Complex, Record_Test, Traits);
//   }
//
// and keeps its own cases (defaults, textures, the copy of its fields) in a
// fixture derived from Record_Test<Traits>.
#pragma once

#include <gtest/gtest.h>

#include "core/counted.h"
#include "tests/support/support.h"

namespace zoz7::test {

// A handle taking the first reference to what copy returned.
inline OL_Material adopt(OL_Counted* copied) {
    OL_Material handle;
    zoz7::store(handle, static_cast<OL_Material_Data*>(copied));
    return handle;
}

template <class Traits>
class Record_Test : public Host_Test {
protected:
    using Handle = typename Traits::Handle;
    using Data = typename Traits::Data;

    static Data& data_of(OL_Material& handle) { return *static_cast<Data*>(handle.data); }
};

TYPED_TEST_SUITE_P(Record_Test);

TYPED_TEST_P(Record_Test, NewHandleHoldsTheOnlyReferenceToARecordOfItsType) {
    typename TestFixture::Handle material;
    ASSERT_NE(material.data, nullptr);
    EXPECT_EQ(material.data->reference_count, 1);
    EXPECT_EQ(material.data->type(), TypeParam::type);
    // The number itself, which a host built apart from this library compares.
    EXPECT_EQ(static_cast<int>(material.data->type()), TypeParam::type_code);
}

TYPED_TEST_P(Record_Test, HandleReleasesWhatTheHostLeftExactlyOnce) {
    bool destroyed = false;
    stand_in::leave_in_next_material(new stand_in::Probe_Material_Data(&destroyed));
    typename TestFixture::Handle material;
    EXPECT_TRUE(destroyed) << "the handle held the last reference";
    ASSERT_NE(material.data, nullptr);
    EXPECT_EQ(material.data->type(), TypeParam::type);
    EXPECT_EQ(material.data->reference_count, 1);

    // Shared elsewhere, the left data loses one reference and lives on.
    destroyed = false;
    OL_Material other = adopt(new stand_in::Probe_Material_Data(&destroyed));
    stand_in::leave_in_next_material(other.data);
    typename TestFixture::Handle second;
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(other.data->reference_count, 1);
    ASSERT_NE(second.data, nullptr);
    EXPECT_NE(second.data, other.data);
    EXPECT_EQ(second.data->reference_count, 1);
}

TYPED_TEST_P(Record_Test, NoMemoryLeavesTheHandleNullAndStillReleasesTheOldData) {
    bool destroyed = false;
    stand_in::leave_in_next_material(new stand_in::Probe_Material_Data(&destroyed));
    stand_in::fail_allocation(1);
    typename TestFixture::Handle material;
    EXPECT_EQ(material.data, nullptr);
    EXPECT_TRUE(destroyed);
}

TYPED_TEST_P(Record_Test, CopyStartsAtTheCountOfANewRecordWhateverTheSources) {
    typename TestFixture::Handle material;
    OL_Material second = material;
    OL_Material third = material;
    ASSERT_NE(material.data, nullptr);

    OL_Counted* const copied = material.data->copy();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->reference_count, 0) << "a new record's count, not the source's 3";
    EXPECT_EQ(material.data->reference_count, 3);

    OL_Material const handle = adopt(copied);
    EXPECT_NE(handle.data, material.data);
    EXPECT_EQ(handle.data->reference_count, 1) << "its receiver took the first";
    EXPECT_EQ(handle.data->type(), TypeParam::type);
}

TYPED_TEST_P(Record_Test, CopyWithoutMemoryIsNullAndLeavesNothingBehind) {
    typename TestFixture::Handle material;
    ASSERT_NE(material.data, nullptr);
    stand_in::Counters const before = stand_in::counters();
    stand_in::fail_allocation(1);
    EXPECT_EQ(material.data->copy(), nullptr);
    stand_in::Counters const after = stand_in::counters();
    EXPECT_EQ(after.failed_allocations, before.failed_allocations + 1);
    EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees);
    EXPECT_EQ(after.live_objects, before.live_objects);
    EXPECT_EQ(material.data->reference_count, 1);
}

REGISTER_TYPED_TEST_SUITE_P(Record_Test, NewHandleHoldsTheOnlyReferenceToARecordOfItsType,
                            HandleReleasesWhatTheHostLeftExactlyOnce,
                            NoMemoryLeavesTheHandleNullAndStillReleasesTheOldData,
                            CopyStartsAtTheCountOfANewRecordWhateverTheSources,
                            CopyWithoutMemoryIsNullAndLeavesNothingBehind);

}  // namespace zoz7::test
