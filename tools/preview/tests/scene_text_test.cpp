// The editor's save as text: a file rewritten in place changes where a
// value changed and nowhere else.
#include "tools/preview/scene/scene_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zoz7::preview::edit_in_place;
using zoz7::preview::value_text;
using zoz7::tools::json;

TEST(Scene_Text, TypedNumbersAreWrittenAsNumbersOnlyWhenTheyReadAlike) {
    struct Case {
        json typed;
        char const* written;
    } const cases[] = {
        {"0.5", "0.5"},
        {"45", "45"},
        {"-2.5e-3", "-2.5e-3"},
        {0.25, "0.25"},
        // A number would lose the sign, overflow a double, or round twice
        // (to the double at the midpoint of two floats, then to even).
        {"-0", "\"-0\""},
        {"1e999", "\"1e999\""},
        {"1.0000000596046447753906250001", "\"1.0000000596046447753906250001\""},
        // The scene's own forms, and what JSON does not call a number.
        {"bits:3f800000", "\"bits:3f800000\""},
        {"0x1p-3", "\"0x1p-3\""},
        {"nan", "\"nan\""},
        {"07", "\"07\""},
        {"1.", "\"1.\""},
        {" 1", "\" 1\""},
        {"+1", "\"+1\""},
        {"checks", "\"checks\""},
    };
    for (Case const& c : cases) EXPECT_EQ(value_text(c.typed), c.written) << c.typed;
}

TEST(Scene_Text, OnlyTheValuesEditedChange) {
    struct Case {
        char const* what;
        char const* original;
        char const* edited;
        char const* expected;
    } const cases[] = {
        {"spacing, order and number forms kept", "{ \"b\" :0.50,\"a\":[1 ,\"0x1p-3\"]}\n",
         R"({"a": [1, "0x1p-3"], "b": 0.5})", "{ \"b\" :0.50,\"a\":[1 ,\"0x1p-3\"]}\n"},
        {"a string with other escapes", R"({"a": "\u00e9"})", "{\"a\": \"\xc3\xa9\"}",
         R"({"a": "\u00e9"})"},
        {"typed as a string, the number it was", R"({"a": 45})", R"({"a": "45.0"})",
         R"({"a": 45})"},
        {"a value in place", "{\n  \"a\": [0.8, 0.8],\n  \"b\": 1\n}",
         R"({"a": [0.8, "0.5"], "b": 1})", "{\n  \"a\": [0.8, 0.5],\n  \"b\": 1\n}"},
        {"added to a compact object", R"({"f": {"a": 1}})", R"({"f": {"a": 1, "b": "2"}})",
         R"({"f": {"a": 1, "b": 2}})"},
        {"added a line to an object of lines", "{\n    \"a\": 1,\n    \"c\": 3\n}\n",
         R"({"a": 1, "b": 2, "c": 3})", "{\n    \"a\": 1,\n    \"c\": 3,\n    \"b\": 2\n}\n"},
        {"added after a lone member on its line", "{\n  \"a\": 1\n}", R"({"a": 1, "b": [1, 2]})",
         "{\n  \"a\": 1,\n  \"b\": [1, 2]\n}"},
        {"added to an empty object", R"({"f": {}})", R"({"f": {"b": {"c": "1"}}})",
         R"({"f": {"b": {"c": 1}}})"},
        {"removed first, middle and last",
         "{\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3,\n  \"d\": 4\n}", R"({"b": 2})",
         "{\n  \"b\": 2\n}"},
        {"removed the first two", R"({"a": 1, "b": 2, "c": 3})", R"({"c": 3})", R"({"c": 3})"},
        {"removed all", R"({"f": {"a": 1, "b": 2}, "g": 0})", R"({"f": {}, "g": 0})",
         R"({"f": {}, "g": 0})"},
        {"removed one, added one", R"({"a": 1, "b": 2})", R"({"a": 1, "c": 3})",
         R"({"a": 1, "c": 3})"},
        {"an array longer and shorter", R"({"a": [1, 2], "b": [[1], [2], [3]]})",
         R"({"a": [1, 2, "3"], "b": [[1]]})", R"({"a": [1, 2, 3], "b": [[1]]})"},
        {"an object renamed, in its place",
         "{\n  \"m\": {\"a\": {\"k\": 1},\n        \"b\": {\"k\": 2}}\n}",
         R"({"m": {"c": {"k": 1}, "b": {"k": 2}}})",
         "{\n  \"m\": {\"c\": {\"k\": 1},\n        \"b\": {\"k\": 2}}\n}"},
        {"renamed and edited", R"({"a": {"k": 1, "j": 0}, "b": {"k": 2}})",
         R"({"c": {"k": "3", "j": 0}, "b": {"k": 2}})",
         R"({"c": {"k": 3, "j": 0}, "b": {"k": 2}})"},
        {"two renamed, each by its value", R"({"a": {"k": 1}, "b": {"k": 2}})",
         R"({"x": {"k": 2}, "y": {"k": 1}})", R"({"y": {"k": 1}, "x": {"k": 2}})"},
        {"one of two gone, one new: not a rename", R"({"a": {"k": 1}, "b": {"k": 2}, "c": 0})",
         R"({"d": {"k": 3}, "c": 0})", R"({"c": 0, "d": {"k": 3}})"},
        {"a value of another kind", R"({"m": "gold", "n": [1]})",
         R"({"m": {"material": "complex"}, "n": 1})", R"({"m": {"material": "complex"}, "n": 1})"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(edit_in_place(c.original, c.edited), c.expected) << c.what;
}

TEST(Scene_Text, TextThatDoesNotParseIsRefused) {
    for (auto const& [original, edited] :
         {std::pair{"{\"a\": 1", "{}"}, {"{}", "{\"a\""}, {"{\"a\": 1, \"a\": 2}", "{}"}}) {
        EXPECT_THROW(edit_in_place(original, edited), zoz7::tools::Description_Error) << original;
    }
}

}  // namespace
