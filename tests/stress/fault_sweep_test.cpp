// Every material's handle constructor, copy and diffuse_texture under every
// fault the host can give them: each allocation failing in turn, each
// OL_Texture() throwing in turn.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/counted.h"
#include "materials/basic_textured/material.h"
#include "materials/complex/material.h"
#include "materials/complex_textured/material.h"
#include "tests/support/faults.h"
#include "tests/support/support.h"

namespace {

using zoz7::test::Fault;
using zoz7::test::Fault_Target;

enum class Operation { handle, copy, diffuse_texture };

char const* name(Operation operation) {
    switch (operation) {
        case Operation::handle:
            return "handle";
        case Operation::copy:
            return "copy";
        case Operation::diffuse_texture:
            return "diffuse_texture";
    }
    return "?";
}
std::ostream& operator<<(std::ostream& out, Operation operation) { return out << name(operation); }

// Three textures for a record's slots.
using Textures = std::array<OL_Texture, 3>;

struct Material {
    char const* name;
    OL_Material (*make)();
    // Fills the record's texture slots from textures.
    void (*fill)(OL_Material_Data& data, Textures const& textures);
    // OL_Texture() constructions of building a record (by its constructor or
    // by copy): one per texture member.
    long texture_members;
};

template <class Handle>
OL_Material make() {
    return Handle();
}

void fill_basic_textured(OL_Material_Data& data, Textures const& textures) {
    static_cast<OL_Basic_Textured_Material_Data&>(data).texture = textures[0];
}

void fill_nothing(OL_Material_Data&, Textures const&) {}

// Repeats and an empty slot, so the counts show exactly which references an
// unwinding copy gave back.
void fill_complex_textured(OL_Material_Data& data, Textures const& textures) {
    auto& d = static_cast<OL_Complex_Textured_Material_Data&>(data);
    std::array<OL_Texture*, 7> const slots{&d.texture,   &d.specular_texture, &d.texture_3,
                                           &d.texture_4, &d.emission_texture, &d.texture_6,
                                           &d.texture_7};
    std::array<int, 7> const which{0, 1, 0, -1, 2, 0, 1};  // -1: empty
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (which[i] >= 0) {
            *slots[i] = textures[static_cast<std::size_t>(which[i])];
        }
    }
}

Material const materials[] = {
    {"basic_textured", make<OL_Basic_Textured_Material>, fill_basic_textured, 1},
    {"complex", make<OL_Complex_Material>, fill_nothing, 0},
    {"complex_textured", make<OL_Complex_Textured_Material>, fill_complex_textured, 7},
};

// A handle taking the first reference to what copy returned.
OL_Material adopt(OL_Counted* copied) {
    OL_Material handle;
    zoz7::store(handle, static_cast<OL_Material_Data*>(copied));
    return handle;
}

using Sweep_Case = std::tuple<int, Operation, Fault>;

class Fault_Sweep : public zoz7::test::Host_Test, public ::testing::WithParamInterface<Sweep_Case> {
protected:
    Fault_Sweep() {
        for (OL_Texture& texture : textures) {
            texture = stand_in::fixed_texture({0.5f, 0.5f, 0.5f, 1.0f});
        }
        source = material().make();
        material().fill(*source.data, textures);
    }

    Material const& material() const { return materials[std::get<0>(GetParam())]; }

    // The source record's count and each texture's.
    std::vector<int> counts() const {
        std::vector<int> c{source.data->reference_count};
        for (OL_Texture const& texture : textures) {
            c.push_back(texture.data->reference_count);
        }
        return c;
    }

    Textures textures;
    OL_Material source;
};

TEST_P(Fault_Sweep, LeavesNothingBehindAndPassesOnOnlyTheHostsException) {
    auto const [index, operation, fault] = GetParam();
    ASSERT_NE(source.data, nullptr);
    OL_Material_Data const& data = *source.data;
    bool destroyed = false;

    Fault_Target target;
    target.counts = [&] { return counts(); };
    switch (operation) {
        case Operation::handle:
            // The handle also lets go of what OL_Material() left in it, whatever happens.
            target.prepare = [&] {
                destroyed = false;
                stand_in::leave_in_next_material(new stand_in::Probe_Material_Data(&destroyed));
            };
            target.run = [&] { return material().make().data != nullptr; };
            target.after = [&] { EXPECT_TRUE(destroyed) << "the data left in the handle"; };
            target.unwound = 1;
            break;
        case Operation::copy:
            target.run = [&] {
                OL_Counted* const copied = data.copy();
                if (copied != nullptr) {
                    EXPECT_EQ(copied->reference_count, 0);
                }
                return adopt(copied).data != nullptr;
            };
            target.unwound = 1;
            break;
        case Operation::diffuse_texture:
            target.run = [&] { return data.diffuse_texture().data != nullptr; };
            break;
    }
    long const chances = zoz7::test::sweep_faults(
        fault, target, std::string(material().name) + " " + name(operation));

    // What the sweep had to go through: a handle and a copy allocate one
    // record and build its texture members; diffuse_texture allocates nothing
    // and builds the one handle it returns.
    if (fault == Fault::no_memory) {
        EXPECT_EQ(chances, operation == Operation::diffuse_texture ? 0 : 1);
    } else {
        EXPECT_EQ(chances,
                  operation == Operation::diffuse_texture ? 1 : material().texture_members);
    }
}

INSTANTIATE_TEST_SUITE_P(Materials, Fault_Sweep,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values(Operation::handle, Operation::copy,
                                                              Operation::diffuse_texture),
                                            ::testing::Values(Fault::no_memory,
                                                              Fault::throwing_texture)),
                         [](::testing::TestParamInfo<Sweep_Case> const& param_info) {
                             return std::string(materials[std::get<0>(param_info.param)].name) +
                                    "_" + name(std::get<1>(param_info.param)) + "_" +
                                    zoz7::test::name(std::get<2>(param_info.param));
                         });

}  // namespace
