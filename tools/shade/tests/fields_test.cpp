// The field reference against the records themselves: every start as the
// library's constructor leaves it, bit for bit, and every member of each
// record in the table, so that the two cannot drift apart.
#include "tools/common/fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "materials/list.h"

namespace {

using zoz7::tools::Field_Info;
using zoz7::tools::Field_Kind;
using zoz7::tools::Material_Info;
using zoz7::tools::Texture_Slot;

// One material's name with the size and alignment the compiler gives its Data, to be held against
// what the field table says.
struct Record {
    char const* material;
    std::size_t size;
    std::size_t align;
};

// ZOZ7_MATERIALS applies this to each folder in its list. A folder named complex becomes
// {"complex", sizeof(zoz7::complex::Data), alignof(zoz7::complex::Data)}, and the comma at the end
// separates the entries.
#define ZOZ7_RECORD_OF(folder) {#folder, sizeof(zoz7::folder::Data), alignof(zoz7::folder::Data)},
Record const records[] = {ZOZ7_MATERIALS(ZOZ7_RECORD_OF)};
#undef ZOZ7_RECORD_OF

// GoogleTest finds this by the parameter's type and shows the material's name in a failure,
// instead of the struct's raw bytes.
void PrintTo(Record const& r, std::ostream* out) { *out << r.material; }

class Field_Table : public ::testing::TestWithParam<Record> {
protected:
    // The name alone ties a Record to its entry in the table. ASSERT_NE would not compile here,
    // because it returns void from the function that holds it.
    Material_Info const& info() const {
        Material_Info const* m = zoz7::tools::find_material(GetParam().material);
        EXPECT_NE(m, nullptr);
        return *m;
    }
};

// The number of bytes a field of this kind takes in the record, used both to compare starts and to
// measure gaps. A new kind needs its case here.
std::size_t size_of(Field_Kind kind) {
    switch (kind) {
        case Field_Kind::color:
            return sizeof(OL_Color);
        case Field_Kind::scalar:
            return sizeof(float);
        case Field_Kind::index:
            return sizeof(std::int32_t);
    }
    return 0;
}

TEST_P(Field_Table, StartsAreWhatTheConstructorLeaves) {
    OL_Material const made = info().make();  // the library's own constructor
    ASSERT_NE(made.data, nullptr);
    for (Field_Info const& f : info().fields) {
        // The kind decides which member of start holds the value; the other members are not looked
        // at.
        void const* start = nullptr;
        switch (f.kind) {
            case Field_Kind::color:
                start = &f.start.color;
                break;
            case Field_Kind::scalar:
                start = &f.start.scalar;
                break;
            case Field_Kind::index:
                start = &f.start.index;
                break;
        }
        // Bytes are compared and not values, so 0 and -0 count as different and a NaN would match
        // the same NaN.
        EXPECT_EQ(std::memcmp(f.locate(*made.data), start, size_of(f.kind)), 0)
            << f.name << ": the table says " << zoz7::tools::start_text(f);
    }
    for (Texture_Slot const& t : info().textures) {
        // Slots are held to one fixed start: the constructor must leave the texture's data pointer
        // null.
        EXPECT_EQ(t.locate(*made.data).data, nullptr) << t.name;
    }
}

// Placed back to back in address order, the table's members fill the
// record from its base to its end: a member added to the record and not to
// the table leaves a gap.
TEST_P(Field_Table, CoversEveryMemberOfTheRecord) {
    OL_Material const made = info().make();
    ASSERT_NE(made.data, nullptr);
    char const* const record = reinterpret_cast<char const*>(made.data);
    // A common form for fields and texture slots, with the offset in bytes from the start of the
    // record. Offsets are measured on a constructed record, through the same locate functions the
    // table offers.
    struct Member {
        std::string_view name;
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Member> members;
    for (Field_Info const& f : info().fields) {
        members.push_back(
            {f.name,
             static_cast<std::size_t>(static_cast<char const*>(f.locate(*made.data)) - record),
             size_of(f.kind)});
    }
    for (Texture_Slot const& t : info().textures) {
        members.push_back({t.name,
                           static_cast<std::size_t>(
                               reinterpret_cast<char const*>(&t.locate(*made.data)) - record),
                           sizeof(OL_Texture)});
    }
    // Fields and textures are listed apart in the table, so they must be merged by offset before
    // neighbours can be compared.
    std::sort(members.begin(), members.end(),
              [](Member const& a, Member const& b) { return a.offset < b.offset; });
    ASSERT_FALSE(members.empty());
    // The first member may start before the end of the base's size, since some ABIs put a derived
    // class's first member into the base's tail padding. Starting later would mean a gap.
    EXPECT_LE(members.front().offset, sizeof(OL_Material_Data)) << members.front().name;
    for (std::size_t i = 1; i < members.size(); ++i) {
        // A member of 12 bytes at offset 16 must be followed by one at 28. A higher offset is a
        // gap and a lower one an overlap, and both fail.
        EXPECT_EQ(members[i - 1].offset + members[i - 1].size, members[i].offset)
            << "between " << members[i - 1].name << " and " << members[i].name;
    }
    std::size_t const end = members.back().offset + members.back().size;
    std::size_t const align = GetParam().align;
    // Rounds the end up to a multiple of the alignment, as sizeof does. With an end of 60 and an
    // alignment of 8, 67 / 8 * 8 gives 64.
    EXPECT_EQ((end + align - 1) / align * align, GetParam().size)
        << "after " << members.back().name;

    // The reference lists the same members, in that order.
    std::vector<zoz7::tools::Field_Row> const rows = zoz7::tools::field_rows(info());
    // Stops the test on a mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(rows.size(), members.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].name, members[i].name);
}

TEST_P(Field_Table, SaysWhatReadsEachField) {
    for (zoz7::tools::Field_Row const& r : zoz7::tools::field_rows(info())) {
        EXPECT_FALSE(r.read_by.empty()) << r.name;
        EXPECT_FALSE(r.range.empty()) << r.name;
    }
    // The flag that lint and the sweeps go by agrees with the words.
    for (Field_Info const& f : info().fields) {
        EXPECT_EQ(f.read_by_shading, f.read_by != zoz7::tools::not_read_in_shading) << f.name;
    }
    for (Texture_Slot const& t : info().textures) {
        EXPECT_EQ(t.read_by_shading, t.read_by != zoz7::tools::not_read_in_shading) << t.name;
    }
}

// GoogleTest accepts only letters, digits and underscores in the name returned here, so a
// material's name has to keep to them.
INSTANTIATE_TEST_SUITE_P(Materials, Field_Table, ::testing::ValuesIn(records),
                         [](auto const& param_info) {
                             return std::string(param_info.param.material);
                         });

// A plain TEST that does not use the fixture of the same name; the parameterised tests run under
// Materials/Field_Table. The lists are compared whole, so their order has to agree as well as
// their members.
TEST(Field_Table, EveryMaterialIsChecked) {
    std::vector<std::string_view> checked;
    for (Record const& r : records) checked.push_back(r.material);
    std::vector<std::string_view> all;
    for (Material_Info const* m : zoz7::tools::all_materials()) all.push_back(m->name);
    EXPECT_EQ(checked, all);
}

// The one start that differs between two records with the same field.
TEST(Field_Reference, ShowsTheTwoAmbientStarts) {
    std::string const text =
        zoz7::tools::field_reference(zoz7::tools::all_materials(), zoz7::tools::Table_Form::text);
    // Finds the material's heading, then the first ambient_color row after it, and cuts at the
    // line's end. Searching from the heading keeps a row of an earlier table from being taken. The
    // comma after the name keeps "complex" from matching the heading of "complex_textured".
    auto row = [&](std::string_view material) {
        std::size_t const table = text.find(std::string(material) + ", in record order:");
        std::size_t const at = text.find("  ambient_color ", table);
        return text.substr(at, text.find('\n', at) - at);
    };
    // The spaces around the value make it match as a whole, so that 10, 0, 0 would not pass for 0,
    // 0, 0.
    EXPECT_NE(row("complex").find(" 0, 0, 0 "), std::string::npos) << row("complex");
    EXPECT_NE(row("complex_textured").find(" 0.7, 0.7, 0.7 "), std::string::npos)
        << row("complex_textured");
}

}  // namespace
