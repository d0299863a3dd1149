// How descriptions write numbers: every form, and the ones that are refused.
#include "tools/common/numbers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tools/common/json_reader.h"

namespace {

using zoz7::tools::Description_Error;
using zoz7::tools::json;

struct Float_Case {
    char const* text;  // a JSON value
    std::uint32_t bits;
};

class Float_Reading : public ::testing::TestWithParam<Float_Case> {};

TEST_P(Float_Reading, GivesExactlyTheseBits) {
    json const value = json::parse(GetParam().text);
    EXPECT_EQ(zoz7::tools::read_float_bits(value, "x"), GetParam().bits) << GetParam().text;
    // Into a field, as the descriptions read them: the same bits, signalling
    // NaNs included.
    float field = 0.5f;
    zoz7::tools::read_float(value, "x", field);
    EXPECT_EQ(zoz7::tools::bits_of(field), GetParam().bits) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Float_Reading,
    ::testing::Values(
        Float_Case{"1", 0x3f800000}, Float_Case{"0.5", 0x3f000000}, Float_Case{"-0.0", 0x80000000},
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
        // The special values in any case, as they are printed elsewhere.
        Float_Case{"\"NaN\"", 0x7fc00000}, Float_Case{"\"-NAN\"", 0xffc00000},
        Float_Case{"\"Inf\"", 0x7f800000}, Float_Case{"\"-INF\"", 0xff800000},
        Float_Case{"\"bits:7fa00001\"", 0x7fa00001}, Float_Case{"\"bits:FFC0BEEF\"", 0xffc0beef},
        // Signalling NaNs, which a float returned through the x87 would quiet.
        Float_Case{"\"bits:7f800001\"", 0x7f800001}, Float_Case{"\"bits:ff800123\"", 0xff800123},
        Float_Case{"\"bits:80000000\"", 0x80000000}, Float_Case{"\"bits:807fffff\"", 0x807fffff},
        Float_Case{"\"1e39\"", 0x7f800000}, Float_Case{"1e39", 0x7f800000},
        Float_Case{"\"1e-50\"", 0x00000000}));

TEST(Float_Reading, RefusesWhatIsNotANumber) {
    for (char const* text : {"\"1.5x\"", "\" 1\"", "\"infinity\"", "\"nan(1)\"", "\"\"", "\"0x\"",
                             "\"1e\"", "\"bits:7fc0000\"", "\"bits:7fc000001\"",
                             "\"bits:7fc0000g\"", "true", "null", "[1]", "{}"}) {
        EXPECT_THROW(zoz7::tools::read_float_bits(json::parse(text), "x"), Description_Error)
            << text;
    }
}

TEST(Double_Reading, KeepsDoubleBits) {
    EXPECT_EQ(zoz7::tools::read_double_bits(json::parse("\"bits:fff0000000000001\""), "x"),
              0xfff0000000000001u);
    double field = 0.0;
    zoz7::tools::read_double(json::parse("\"bits:7ff0000000000123\""), "x", field);
    EXPECT_EQ(zoz7::tools::bits_of(field), 0x7ff0000000000123u);
    EXPECT_EQ(zoz7::tools::read_double_bits(json::parse("\"0.1\""), "x"),
              zoz7::tools::bits_of(0.1));
    EXPECT_EQ(zoz7::tools::read_double_bits(json::parse("1e300"), "x"),
              zoz7::tools::bits_of(1e300));
    EXPECT_EQ(zoz7::tools::read_double_bits(json::parse("\"-nan\""), "x"), 0xfff8000000000000u);
    EXPECT_THROW(zoz7::tools::read_double_bits(json::parse("\"bits:3f800000\""), "x"),
                 Description_Error);
}

TEST(Int_Reading, TakesOnlyThirtyTwoBitIntegers) {
    EXPECT_EQ(zoz7::tools::read_int(json::parse("-2147483648"), "i"), -2147483647 - 1);
    EXPECT_EQ(zoz7::tools::read_int(json::parse("2147483647"), "i"), 2147483647);
    for (char const* text : {"2147483648", "-2147483649", "18446744073709551615", "1.0", "\"1\""}) {
        EXPECT_THROW(zoz7::tools::read_int(json::parse(text), "i"), Description_Error) << text;
    }
}

TEST(Printing, ShortestTextReadsBackExactly) {
    EXPECT_EQ(zoz7::tools::shortest_text(0.1f), "0.1");
    EXPECT_EQ(zoz7::tools::shortest_text(-0.0f), "-0");
    EXPECT_EQ(zoz7::tools::shortest_text(1.0f), "1");
    EXPECT_EQ(zoz7::tools::shortest_text(0x1p-149f), "1e-45");
    EXPECT_EQ(zoz7::tools::bits_text(-0.0f), "bits:80000000");
    EXPECT_EQ(zoz7::tools::bits_text(1.0), "bits:3ff0000000000000");
}

// Printing works from the bits: a signalling NaN keeps its sign and payload.
TEST(Printing, NaNsFromTheirBits) {
    struct Case {
        std::uint32_t bits;
        char const* shortest;
        char const* exact;
    };
    for (Case const c :
         {Case{0x7f800001, "nan", "bits:7f800001"}, Case{0xff800123, "-nan", "bits:ff800123"},
          Case{0xffc00000, "-nan", "bits:ffc00000"}, Case{0xff800000, "-inf", "-inf"},
          Case{0x80000000, "-0", "-0"}, Case{0x00000001, "1e-45", "1e-45"}}) {
        EXPECT_EQ(zoz7::tools::shortest_float_text(c.bits), c.shortest) << std::hex << c.bits;
        EXPECT_EQ(zoz7::tools::exact_float_text(c.bits), c.exact) << std::hex << c.bits;
        float x;
        std::memcpy(&x, &c.bits, sizeof x);
        EXPECT_EQ(zoz7::tools::bits_text(x), zoz7::tools::float_bits_text(c.bits));
        EXPECT_EQ(zoz7::tools::exact_text(x), c.exact) << std::hex << c.bits;
    }
    EXPECT_EQ(zoz7::tools::exact_double_text(0x7ff0000000000001u), "bits:7ff0000000000001");
    EXPECT_EQ(zoz7::tools::shortest_double_text(0xfff0000000000001u), "-nan");
}

TEST(Json_Reading, RefusesDuplicateKeysAndSaysWhereSyntaxFails) {
    EXPECT_THROW(zoz7::tools::parse_json(R"({"a": 1, "b": {"c": 1, "c": 2}})"), Description_Error);
    EXPECT_NO_THROW(zoz7::tools::parse_json(R"({"a": {"c": 1}, "b": {"c": 2}})"));
    try {
        zoz7::tools::parse_json("{\n  \"a\": 1,\n  \"b\" 2\n}");
        FAIL() << "no error";
    } catch (Description_Error const& e) {
        EXPECT_EQ(std::string(e.what()).rfind("line 3, column 7: invalid JSON", 0), 0u) << e.what();
    }
}

// levels arrays (or objects, each under the key "k") one inside the other,
// around inner.
std::string nested(int levels, bool objects, std::string const& inner = "") {
    std::string text;
    for (int i = 0; i < levels; ++i) text += objects ? "{\"k\": " : "[";
    text += inner.empty() ? (objects ? "null" : "") : inner;
    for (int i = 0; i < levels; ++i) text += objects ? "}" : "]";
    return text;
}

// The checks are made while the value is built; what they accept must come
// out as the library's own parser builds it, and what they refuse must say
// why, wherever in the text it is.
struct Strict_Case {
    char const* name;
    std::string text;
    char const* error;  // null: accepted
};

TEST(Json_Reading, ChecksDepthAndKeysWhereverTheyAre) {
    int const most = zoz7::tools::max_json_depth + 1;  // the outermost container is depth 0
    std::string const deep = "invalid JSON: arrays and objects nested more than 64 deep";
    std::string const long_list = [] {
        std::string list = "[";
        for (int i = 0; i < 1000; ++i)
            list += (i ? ", " : "") + std::string("{\"a\": 1, \"b\": 2}");
        return list + "]";
    }();
    Strict_Case const cases[] = {
        {"arrays as deep as allowed", nested(most, false), nullptr},
        {"arrays one deeper", nested(most + 1, false), deep.c_str()},
        {"objects as deep as allowed", nested(most, true), nullptr},
        {"objects one deeper", nested(most + 1, true), deep.c_str()},
        {"mixed, one deeper", nested(most / 2, true, nested(most - most / 2 + 1, false)),
         deep.c_str()},
        {"deeper after a shallow sibling", "[[1], " + nested(most, false) + "]", deep.c_str()},
        {"every kind of value",
         R"({"n": null, "t": true, "f": false, "i": -3, "u": 18446744073709551615,
          "d": 0.5, "s": "x\u00e9", "a": [1, [2, {}], []], "o": {"p": {"q": [null]}}})",
         nullptr},
        {"the same key in sibling objects", R"({"a": {"c": 1}, "b": {"c": 2}})", nullptr},
        {"a key of the enclosing object inside", R"({"a": {"a": {"a": 1}}, "b": 2})", nullptr},
        {"the same key in each object of an array", long_list, nullptr},
        {"duplicate at the top", R"({"a": 1, "b": 2, "a": 3})", "duplicate key \"a\""},
        {"duplicate one level down", R"({"a": 1, "b": {"c": 1, "c": 2}})", "duplicate key \"c\""},
        {"duplicate after a nested object closes", R"({"a": {"b": 1}, "a": 2})",
         "duplicate key \"a\""},
        {"duplicate after a long array", R"({"l": )" + long_list + R"(, "l": 0})",
         "duplicate key \"l\""},
        {"duplicate in the last object of an array", R"([{"a": 1}, {"a": 1}, {"b": 1, "b": 1}])",
         "duplicate key \"b\""},
        {"duplicate at the deepest level", nested(most - 1, true, R"({"z": 1, "z": 2})"),
         "duplicate key \"z\""},
        {"duplicate empty key", R"({"": 1, "": 2})", "duplicate key \"\""},
        {"duplicate written with an escape", R"({"a": 1, "\u0061": 2})", "duplicate key \"a\""},
    };
    for (Strict_Case const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error == nullptr) {
            EXPECT_EQ(zoz7::tools::parse_json(c.text), json::parse(c.text));
            continue;
        }
        try {
            zoz7::tools::parse_json(c.text);
            ADD_FAILURE() << "accepted";
        } catch (Description_Error const& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

}  // namespace
