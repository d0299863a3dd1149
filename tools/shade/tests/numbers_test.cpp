// How descriptions write numbers: every form, and the ones that are refused.
#include "tools/common/numbers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tools/common/json_reader.h"

namespace {

using zoz7_tools::Description_Error;
using zoz7_tools::json;

struct Float_Case {
    char const* text;  // a JSON value
    std::uint32_t bits;
};

class Float_Reading : public ::testing::TestWithParam<Float_Case> {};

TEST_P(Float_Reading, GivesExactlyTheseBits) {
    json const value = json::parse(GetParam().text);
    EXPECT_EQ(zoz7_tools::read_float_bits(value, "x"), GetParam().bits) << GetParam().text;
    // Into a field, as the descriptions read them: the same bits, signalling
    // NaNs included.
    float field = 0.5f;
    zoz7_tools::read_float(value, "x", field);
    EXPECT_EQ(zoz7_tools::bits_of(field), GetParam().bits) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Float_Reading,
    ::testing::Values(
        Float_Case{"1", 0x3f800000}, Float_Case{"0.5", 0x3f000000},
        Float_Case{"-0.0", 0x80000000},
        // A JSON number is a double first: 0.7 as a double, then to float.
        Float_Case{"0.7", 0x3f333333},
        // A string decimal goes to the nearest float directly. The two differ
        // where double rounding does: 1 + 2^-24 + 2^-60 is above the halfway
        // point between 1 and the next float, but its nearest double is the
        // halfway point itself, which then rounds to even, down to 1.
        Float_Case{"\"1.000000059604644776261578592\"", 0x3f800001},
        Float_Case{"1.000000059604644776261578592", 0x3f800000},
        Float_Case{"\"0x1.8p-3\"", 0x3e400000}, Float_Case{"\"-0x1p-149\"", 0x80000001},
        Float_Case{"\"nan\"", 0x7fc00000}, Float_Case{"\"-nan\"", 0xffc00000},
        Float_Case{"\"inf\"", 0x7f800000}, Float_Case{"\"-inf\"", 0xff800000},
        Float_Case{"\"bits:7fa00001\"", 0x7fa00001}, Float_Case{"\"bits:FFC0BEEF\"", 0xffc0beef},
        // Signalling NaNs, which a float returned through the x87 would quiet.
        Float_Case{"\"bits:7f800001\"", 0x7f800001}, Float_Case{"\"bits:ff800123\"", 0xff800123},
        Float_Case{"\"bits:80000000\"", 0x80000000}, Float_Case{"\"bits:807fffff\"", 0x807fffff},
        Float_Case{"\"1e39\"", 0x7f800000}, Float_Case{"1e39", 0x7f800000},
        Float_Case{"\"1e-50\"", 0x00000000}));

TEST(Float_Reading, RefusesWhatIsNotANumber) {
    for (char const* text : {"\"1.5x\"", "\" 1\"", "\"infinity\"", "\"nan(1)\"", "\"\"",
                             "\"0x\"", "\"1e\"", "\"bits:7fc0000\"", "\"bits:7fc000001\"",
                             "\"bits:7fc0000g\"", "true", "null", "[1]", "{}"}) {
        EXPECT_THROW(zoz7_tools::read_float_bits(json::parse(text), "x"), Description_Error)
            << text;
    }
}

TEST(Double_Reading, KeepsDoubleBits) {
    EXPECT_EQ(zoz7_tools::read_double_bits(json::parse("\"bits:fff0000000000001\""), "x"),
              0xfff0000000000001u);
    double field = 0.0;
    zoz7_tools::read_double(json::parse("\"bits:7ff0000000000123\""), "x", field);
    EXPECT_EQ(zoz7_tools::bits_of(field), 0x7ff0000000000123u);
    EXPECT_EQ(zoz7_tools::read_double_bits(json::parse("\"0.1\""), "x"), zoz7_tools::bits_of(0.1));
    EXPECT_EQ(zoz7_tools::read_double_bits(json::parse("1e300"), "x"), zoz7_tools::bits_of(1e300));
    EXPECT_EQ(zoz7_tools::read_double_bits(json::parse("\"-nan\""), "x"), 0xfff8000000000000u);
    EXPECT_THROW(zoz7_tools::read_double_bits(json::parse("\"bits:3f800000\""), "x"),
                 Description_Error);
}

TEST(Int_Reading, TakesOnlyThirtyTwoBitIntegers) {
    EXPECT_EQ(zoz7_tools::read_int(json::parse("-2147483648"), "i"), -2147483647 - 1);
    EXPECT_EQ(zoz7_tools::read_int(json::parse("2147483647"), "i"), 2147483647);
    for (char const* text : {"2147483648", "-2147483649", "18446744073709551615", "1.0", "\"1\""}) {
        EXPECT_THROW(zoz7_tools::read_int(json::parse(text), "i"), Description_Error) << text;
    }
}

TEST(Printing, ShortestTextReadsBackExactly) {
    EXPECT_EQ(zoz7_tools::shortest_text(0.1f), "0.1");
    EXPECT_EQ(zoz7_tools::shortest_text(-0.0f), "-0");
    EXPECT_EQ(zoz7_tools::shortest_text(1.0f), "1");
    EXPECT_EQ(zoz7_tools::shortest_text(0x1p-149f), "1e-45");
    EXPECT_EQ(zoz7_tools::bits_text(-0.0f), "bits:80000000");
    EXPECT_EQ(zoz7_tools::bits_text(1.0), "bits:3ff0000000000000");
}

// Printing works from the bits: a signalling NaN keeps its sign and payload.
TEST(Printing, NaNsFromTheirBits) {
    struct Case {
        std::uint32_t bits;
        char const* shortest;
        char const* exact;
    };
    for (Case const c : {Case{0x7f800001, "nan", "bits:7f800001"},
                         Case{0xff800123, "-nan", "bits:ff800123"},
                         Case{0xffc00000, "-nan", "bits:ffc00000"},
                         Case{0xff800000, "-inf", "-inf"}, Case{0x80000000, "-0", "-0"},
                         Case{0x00000001, "1e-45", "1e-45"}}) {
        EXPECT_EQ(zoz7_tools::shortest_float_text(c.bits), c.shortest) << std::hex << c.bits;
        EXPECT_EQ(zoz7_tools::exact_float_text(c.bits), c.exact) << std::hex << c.bits;
        float x;
        std::memcpy(&x, &c.bits, sizeof x);
        EXPECT_EQ(zoz7_tools::bits_text(x), zoz7_tools::float_bits_text(c.bits));
        EXPECT_EQ(zoz7_tools::exact_text(x), c.exact) << std::hex << c.bits;
    }
    EXPECT_EQ(zoz7_tools::exact_double_text(0x7ff0000000000001u), "bits:7ff0000000000001");
    EXPECT_EQ(zoz7_tools::shortest_double_text(0xfff0000000000001u), "-nan");
}

TEST(Json_Reading, RefusesDuplicateKeysAndSaysWhereSyntaxFails) {
    EXPECT_THROW(zoz7_tools::parse_json(R"({"a": 1, "b": {"c": 1, "c": 2}})"), Description_Error);
    EXPECT_NO_THROW(zoz7_tools::parse_json(R"({"a": {"c": 1}, "b": {"c": 2}})"));
    try {
        zoz7_tools::parse_json("{\n  \"a\": 1,\n  \"b\" 2\n}");
        FAIL() << "no error";
    } catch (Description_Error const& e) {
        EXPECT_EQ(std::string(e.what()).rfind("line 3, column 7: invalid JSON", 0), 0u) << e.what();
    }
}

}  // namespace
