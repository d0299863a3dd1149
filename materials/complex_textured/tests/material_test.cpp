// The complex textured record: defaults, handles, counting of the seven
// texture slots, copy, diffuse_texture, and what happens when the host runs
// out of memory or a host constructor throws part way through.
#include "materials/complex_textured/material.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "core/counted.h"
#include "tests/support/record_tests.h"
#include "tests/support/support.h"

// The cases every material's record shares, for this one. The traits stand
// outside the anonymous namespace, whose name would show in every test name.
struct Complex_Textured_Traits {
    using Handle = OL_Complex_Textured_Material;
    using Data = OL_Complex_Textured_Material_Data;
    static constexpr OL_Shader_Type type = OL_Shader_Type::complex_textured;
    static constexpr int type_code = 4;
};

namespace zoz7::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Complex_Textured, Record_Test, Complex_Textured_Traits);
}  // namespace zoz7::test

namespace {

using Data = OL_Complex_Textured_Material_Data;
using stand_in::counters;
using stand_in::Counters;
using zoz7::test::adopt;
using zoz7::test::bits;
using zoz7::test::bits3;
using zoz7::test::float_from_bits;

// The expected counts below, such as 8, 15 and 7, are written out from this number, so a new slot
// means changing them along with the three lists that follow.
constexpr std::size_t slot_count = 7;

// The seven texture slots in field order.
std::array<OL_Texture*, slot_count> slots(Data& d) {
    // The order carries meaning: the destructor test reads position i as the ith slot to be
    // filled, and CopySurvivesEveryFault assigns its textures by position.
    return {&d.texture,          &d.specular_texture, &d.texture_3, &d.texture_4,
            &d.emission_texture, &d.texture_6,        &d.texture_7};
}
// Watching_Texture sees the record only through a pointer to const, so it needs this overload;
// both lists must keep the same order.
std::array<OL_Texture const*, slot_count> slots(Data const& d) {
    return {&d.texture,          &d.specular_texture, &d.texture_3, &d.texture_4,
            &d.emission_texture, &d.texture_6,        &d.texture_7};
}

std::array<int*, slot_count> indices(Data& d) {
    // Entry i belongs to the texture at entry i of slots(), so the two lists have to change
    // together.
    return {&d.texture_index,   &d.specular_texture_index, &d.texture_3_index,
            &d.texture_4_index, &d.emission_texture_index, &d.texture_6_index,
            &d.texture_7_index};
}

// Each call gives a texture with a count of its own, starting at the 1 held by the returned
// handle. The tests add to that 1 when they work out their expected counts.
OL_Texture any_texture() { return stand_in::fixed_texture({0.5f, 0.5f, 0.5f, 1.0f}); }

class Complex_Textured_Record : public zoz7::test::Record_Test<Complex_Textured_Traits> {};

TEST_F(Complex_Textured_Record, NewHandleHoldsTheDefaults) {
    OL_Complex_Textured_Material material;
    ASSERT_NE(material.data, nullptr);
    Data& data = data_of(material);
    for (OL_Texture const* slot : slots(data)) {
        EXPECT_EQ(slot->data, nullptr);
    }
    for (int const* index : indices(data)) {
        EXPECT_EQ(*index, 0);
    }
    EXPECT_EQ(bits(data.diffuse_color), bits3(0.0f, 0.0f, 0.0f)) << "our choice: never undefined";
    // Pins the bit pattern itself, since 0.7 has no exact float and the next check would only
    // compare one rounding of the literal with another.
    EXPECT_EQ(bits(0.7f), 0x3f333333u) << "the float nearest 0.7";
    EXPECT_EQ(bits(data.ambient_color), bits3(0.7f, 0.7f, 0.7f));
    EXPECT_EQ(bits(data.specular_color), bits3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(bits(data.color_4), bits3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(bits(data.color_5), bits3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(bits(data.emission_color), bits3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(bits(data.specular_exponent), bits(5.0f));
    EXPECT_EQ(bits(data.opacity), bits(1.0f));
    EXPECT_EQ(bits(data.scalar_3), bits(1.0f));
}

// ---- Counting the slots ----------------------------------------------------------

TEST_F(Complex_Textured_Record, EverySlotHoldsAReferenceAndTheTextureGoesWithTheLast) {
    int depth = -1;  // stays -1 while the texture lives
    OL_Texture texture = any_texture();
    // depth is declared before texture, so it is still there to be written to however late the
    // texture is destroyed.
    static_cast<stand_in::Fixed_Texture*>(texture.data)->lock_depth_at_destruction = &depth;
    {
        OL_Complex_Textured_Material material;
        for (OL_Texture* slot : slots(data_of(material))) {
            *slot = texture;
        }
        // The local handle's 1 plus one for each of the seven slots.
        EXPECT_EQ(texture.data->reference_count, 8);

        {
            // The counter keeps running through the whole program, so only the difference across
            // copy() says anything, and the snapshot has to come directly before the call.
            long const entries = counters().lock_entries;
            OL_Counted* const copied = data_of(material).copy();
            if (stand_in::lock_is_observable()) {
                EXPECT_EQ(counters().lock_entries - entries, 7) << "one lock entry per reference";
            }
            // copy() returns a bare pointer; the handle made from it ends with this block, and
            // that is what gives the copy's references back.
            OL_Material const copy = adopt(copied);
            // The 8 from before plus seven for the slots of the copy.
            EXPECT_EQ(texture.data->reference_count, 15) << "one reference per slot";
        }
        EXPECT_EQ(texture.data->reference_count, 8) << "the copy gave all seven back";
    }
    // The record is gone and only the local handle still refers to the texture, so depth must
    // still be unwritten at this point.
    EXPECT_EQ(texture.data->reference_count, 1);
    EXPECT_EQ(depth, -1);
    zoz7::release(texture);
    EXPECT_GE(depth, 1) << "destroyed by the last release, inside the lock";
}

TEST_F(Complex_Textured_Record, AnUnshadedSlotIsCountedLikeTheOthers) {
    OL_Texture texture = any_texture();
    OL_Complex_Textured_Material material;
    data_of(material).texture_6 = texture;
    EXPECT_EQ(texture.data->reference_count, 2);
    {
        // The copy lives only in this block, so the count goes from 2 to 3 and must be back at 2
        // afterwards.
        OL_Material copy = adopt(data_of(material).copy());
        Data& copied = data_of(copy);
        EXPECT_EQ(copied.texture_6.data, texture.data);
        EXPECT_EQ(texture.data->reference_count, 3);
        // The copied texture must turn up in its own slot and nowhere else.
        for (OL_Texture const* slot : slots(copied)) {
            if (slot != &copied.texture_6) {
                EXPECT_EQ(slot->data, nullptr);
            }
        }
    }
    EXPECT_EQ(texture.data->reference_count, 2);
}

// Texture data that notes, as it is destroyed, which of the record's slots
// still refer to something and how deep the lock is held.
class Watching_Texture : public OL_Texture_Data {
public:
    // What a texture saw is kept outside it, because the texture no longer exists when the test
    // compares the results.
    struct Seen {
        int slot;
        std::string held;  // one character per slot, in field order
        int lock_depth;
    };

    // Both pointers are borrowed. The record pointer is deliberately not a counted handle: a
    // reference back to the record would keep it alive, and the destruction being watched would
    // not happen.
    Watching_Texture(int slot, Data const* record, std::vector<Seen>* seen)
        : slot_(slot), record_(record), seen_(seen) {}

    // Runs in the middle of the record's own destruction and reads the slots as they are at that
    // moment. A texture's own slot still shows 'x' here, because its pointer is cleared only after
    // the texture has gone.
    ~Watching_Texture() override {
        std::string held;
        for (OL_Texture const* s : slots(*record_)) {
            held += s->data != nullptr ? 'x' : '.';
        }
        seen_->push_back(Seen{slot_, held, stand_in::lock_depth()});
    }

    OL_RGBA lookup(OL_Parameter const*, int, OL_Point const*, OL_Vector const*,
                   OL_Rendition const*) const override {
        // The test using this class shades nothing, so the value has no bearing on it.
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }

private:
    int slot_;
    Data const* record_;
    std::vector<Seen>* seen_;
};

TEST_F(Complex_Textured_Record, DestructorReleasesTheSlotsLastFirstClearingEach) {
    // Declared outside the block so that it outlives the record, whose destruction fills it.
    std::vector<Watching_Texture::Seen> seen;
    // Room for all seven entries up front means the vector never has to grow inside a destructor,
    // where an exception from push_back would end the program.
    seen.reserve(slot_count);
    {
        OL_Complex_Textured_Material material;
        Data const* record = &data_of(material);
        int slot = 0;
        for (OL_Texture* s : slots(data_of(material))) {
            // No handle outside the record refers to the new texture, so the slot's release is its
            // last and destroys it. The slots are numbered 0 to 6 in field order.
            zoz7::store(*s, new Watching_Texture(slot++, record, &seen));
        }
    }
    // Each texture goes while its own slot and those before it still hold,
    // and inside the record's own deletion, re-entering the lock.
    std::vector<std::string> const expected_held{"xxxxxxx", "xxxxxx.", "xxxxx..", "xxxx...",
                                                 "xxx....", "xx.....", "x......"};
    // Stops the test here if entries are missing, since the loop below indexes seen without
    // checking.
    ASSERT_EQ(seen.size(), 7u);
    for (std::size_t i = 0; i < slot_count; ++i) {
        // Last slot first: entry 0 comes from slot 6 and entry 6 from slot 0.
        EXPECT_EQ(seen[i].slot, slot_count - 1 - i);
        EXPECT_EQ(seen[i].held, expected_held[i]);
        EXPECT_EQ(seen[i].lock_depth, 2);
    }
}

// ---- Copy ------------------------------------------------------------------------

TEST_F(Complex_Textured_Record, CopyHasTheSameSettingsBitForBit) {
    OL_Complex_Textured_Material material;
    Data& source = data_of(material);
    float const inf = std::numeric_limits<float>::infinity();
    // Extremes, negatives and values far beyond any likely parameter count: a copy has to carry
    // indices over as they are, without checking or clamping them.
    std::array<int, slot_count> const index_values{INT_MIN, -1, 7, INT_MAX, 3, -99, 12345};
    for (std::size_t i = 0; i < slot_count; ++i) {
        *indices(source)[i] = index_values[i];
    }
    // 0x7fa00001 is a signalling NaN, its quiet bit 0x00400000 being clear. A copy that passed it
    // through floating-point arithmetic could return 0x7fe00001, so values like this one show
    // whether the bits were moved untouched.
    source.diffuse_color = {float_from_bits(0x7fa00001), -0.0f, float_from_bits(0xffc0beef)};
    // 1e-45f rounds to the smallest subnormal float, which would become zero if subnormals were
    // flushed on the way.
    source.ambient_color = {0.1f, inf, 1e-45f};
    source.specular_color = {-inf, float_from_bits(0x00000001), float_from_bits(0x7f800002)};
    source.color_4 = {float_from_bits(0xff800003), -0.0f, 0.3f};
    source.color_5 = {float_from_bits(0x7fc00004), 1e38f, -1e-38f};
    source.emission_color = {-0.0f, float_from_bits(0xffffffff), 2.5f};
    source.specular_exponent = float_from_bits(0x7f800001);
    source.opacity = float_from_bits(0x807fffff);
    source.scalar_3 = float_from_bits(0xffbadbad);

    OL_Material handle = adopt(source.copy());
    ASSERT_NE(handle.data, nullptr);
    Data& copy = data_of(handle);
    for (std::size_t i = 0; i < slot_count; ++i) {
        EXPECT_EQ(*indices(copy)[i], index_values[i]) << "index " << i;
        EXPECT_EQ(slots(copy)[i]->data, nullptr);
    }
    // Compared as bits because == would fail for equal NaNs and would accept 0.0 in place of -0.0.
    EXPECT_EQ(bits(copy.diffuse_color), bits(source.diffuse_color));
    EXPECT_EQ(bits(copy.ambient_color), bits(source.ambient_color));
    EXPECT_EQ(bits(copy.specular_color), bits(source.specular_color));
    EXPECT_EQ(bits(copy.color_4), bits(source.color_4));
    EXPECT_EQ(bits(copy.color_5), bits(source.color_5));
    EXPECT_EQ(bits(copy.emission_color), bits(source.emission_color));
    EXPECT_EQ(bits(copy.specular_exponent), bits(source.specular_exponent));
    EXPECT_EQ(bits(copy.opacity), bits(source.opacity));
    EXPECT_EQ(bits(copy.scalar_3), bits(source.scalar_3));
}

// ---- diffuse_texture -----------------------------------------------------------------

TEST_F(Complex_Textured_Record, DiffuseTextureIsOnlyTheFirstSlot) {
    OL_Texture other = any_texture();
    OL_Complex_Textured_Material material;
    for (OL_Texture* slot : slots(data_of(material))) {
        if (slot != &data_of(material).texture) {
            *slot = other;
        }
    }
    long const entries = counters().lock_entries;
    {
        OL_Texture const none = data_of(material).diffuse_texture();
        EXPECT_EQ(none.data, nullptr) << "no other slot stands in for the diffuse texture";
    }
    // Handing out an empty handle must not enter the lock, as there is no count to change.
    EXPECT_EQ(counters().lock_entries, entries);
    // The local handle and the six slots other than the first; the call above added nothing.
    EXPECT_EQ(other.data->reference_count, 7);

    OL_Texture texture = any_texture();
    data_of(material).texture = texture;
    {
        OL_Texture const handed = data_of(material).diffuse_texture();
        EXPECT_EQ(handed.data, texture.data);
        // The local handle, the slot and the handle just returned.
        EXPECT_EQ(texture.data->reference_count, 3);
    }
    EXPECT_EQ(texture.data->reference_count, 2);
    EXPECT_EQ(other.data->reference_count, 7);

    // Arms the next OL_Texture() construction, which is the one for the returned handle. The
    // exception must reach the caller and leave no extra reference on the texture, hence the 2
    // below.
    stand_in::throw_at_texture_construction(1);
    EXPECT_THROW(data_of(material).diffuse_texture(), stand_in::Host_Fault);
    EXPECT_EQ(texture.data->reference_count, 2);
}

// ---- Faults --------------------------------------------------------------------------

// Runs attempt(k) with the kth fault of some kind armed, for k = 1, 2, ...
// until an attempt meets no fault; after each one nothing may be left over.
// attempt returns whether the fault was met.
template <class Attempt>
void sweep(char const* what, long faults_possible, Attempt attempt) {
    // One round more than there are faults: with seven possible, rounds 1 to 7 must each meet one,
    // and round 8 must run through cleanly and end the sweep.
    for (long k = 1; k <= faults_possible + 1; ++k) {
        Counters const before = counters();
        // The attempt has to catch the fault itself and let go of everything it made before
        // returning, as the leftovers are counted right after it.
        bool const met = attempt(k);
        // In the last round the armed fault was never reached; left in place, it would strike some
        // later, unrelated construction or allocation.
        stand_in::clear_faults();
        EXPECT_EQ(met, k <= faults_possible) << what << " " << k;
        EXPECT_EQ(counters().live_objects, before.live_objects) << what << " " << k;
        EXPECT_EQ(counters().allocations - before.allocations, counters().frees - before.frees)
            << what << " " << k << ": the memory went back to the host allocator";
        if (!met) {
            return;
        }
    }
    // Reached only if even the extra round met a fault, so there are more places to fail than the
    // caller stated.
    ADD_FAILURE() << what << ": still failing after " << faults_possible + 1 << " faults";
}

// How many OL_Texture() constructions f makes when nothing fails.
template <class F>
long texture_handles_built(F f) {
    long const before = counters().texture_handles;
    f();
    return counters().texture_handles - before;
}

TEST_F(Complex_Textured_Record, HandleConstructorSurvivesEveryFault) {
    // Counted from a real run, so that the sweep below covers each construction; the check for 7
    // then shows that no temporary handles are built besides the slots.
    long const handles = texture_handles_built([] { OL_Complex_Textured_Material material; });
    EXPECT_EQ(handles, 7);

    // A throwing texture handle: the slots already built go, then the record's
    // memory, then the handle's base with what the host left in it.
    sweep("OL_Texture() throwing at", handles, [](long k) {
        bool destroyed = false;
        // Planted before the fault is armed, so that making the probe cannot use the fault up.
        stand_in::leave_in_next_material(new stand_in::Probe_Material_Data(&destroyed));
        stand_in::throw_at_texture_construction(k);
        bool threw = false;
        try {
            OL_Complex_Textured_Material material;
            // Only the round without a fault gets here; in the others the constructor has already
            // thrown.
            EXPECT_EQ(data_of(material).reference_count, 1);
        } catch (stand_in::Host_Fault const&) {
            threw = true;
        }
        // Holds in each round, the successful one included: there the record takes the place of
        // what was left in the handle.
        EXPECT_TRUE(destroyed);
        return threw;
    });

    // No memory: no exception, a null handle, and the left data still released.
    sweep("allocation failing at", 1, [](long k) {
        bool destroyed = false;
        stand_in::leave_in_next_material(new stand_in::Probe_Material_Data(&destroyed));
        // The total of failures is cumulative, so a change from this value shows that the armed
        // failure was really met. The record takes a single allocation: k = 1 fails it and k = 2
        // finds nothing to fail.
        long const failed = counters().failed_allocations;
        stand_in::fail_allocation(k);
        bool met = false;
        EXPECT_NO_THROW({
            OL_Complex_Textured_Material material;
            met = counters().failed_allocations != failed;
            EXPECT_EQ(material.data == nullptr, met);
        });
        EXPECT_TRUE(destroyed);
        return met;
    });
}

TEST_F(Complex_Textured_Record, CopySurvivesEveryFault) {
    // Repeated textures and an empty slot: the counts show exactly which
    // references an unwinding copy gave back.
    std::array<OL_Texture, 3> textures{any_texture(), any_texture(), any_texture()};
    // Texture 0 sits in three slots, texture 1 in two and texture 2 in one. With one local handle
    // each, that gives the counts 4, 3 and 2 checked below.
    std::array<int, slot_count> const which{0, 1, 0, -1, 2, 0, 1};  // -1: empty
    OL_Complex_Textured_Material material;
    Data& source = data_of(material);
    for (std::size_t i = 0; i < slot_count; ++i) {
        if (which[i] >= 0) {
            *slots(source)[i] = textures[static_cast<std::size_t>(which[i])];
        }
    }
    auto counts = [&] {
        return std::array<int, 3>{textures[0].data->reference_count,
                                  textures[1].data->reference_count,
                                  textures[2].data->reference_count};
    };
    std::array<int, 3> const held = counts();
    EXPECT_EQ(held, (std::array<int, 3>{4, 3, 2}));

    // The empty slot costs a handle construction too, so the copy makes seven although only six
    // slots hold a texture. The adopted copy is dropped at once, which brings the counts back.
    long const handles = texture_handles_built([&] { adopt(source.copy()); });
    EXPECT_EQ(handles, 7);
    EXPECT_EQ(counts(), held);

    sweep("OL_Texture() throwing at", handles, [&](long k) {
        stand_in::throw_at_texture_construction(k);
        bool threw = false;
        try {
            OL_Material const copy = adopt(source.copy());
            // A full copy adds each texture's slots once more: 4 + 3, 3 + 2 and 2 + 1.
            EXPECT_EQ(counts(), (std::array<int, 3>{7, 5, 3}));
        } catch (stand_in::Host_Fault const&) {
            threw = true;
        }
        // Must hold whichever slot the fault struck: a reference kept by a half-built copy would
        // show as a higher count, one given back twice as a lower one.
        EXPECT_EQ(counts(), held);
        return threw;
    });

    sweep("allocation failing at", 1, [&](long k) {
        long const failed = counters().failed_allocations;
        stand_in::fail_allocation(k);
        bool met = false;
        // Without memory copy() reports failure by returning null, and adopt is given that null as
        // well, so the whole path must run without an exception.
        EXPECT_NO_THROW({
            OL_Counted* const copied = source.copy();
            met = counters().failed_allocations != failed;
            EXPECT_EQ(copied == nullptr, met);
            adopt(copied);
        });
        // A failed copy must not have touched the textures, and a successful one has been released
        // again by now.
        EXPECT_EQ(counts(), held);
        return met;
    });
}

}  // namespace
