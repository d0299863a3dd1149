// What messages show of the input they quote.
#include "tools/common/excerpt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zoz7::tools::excerpt;
using zoz7::tools::quote;

// The bytes handed to quote and the whole text expected back, with its outer quotation marks.
struct Shown {
    std::string input;
    std::string quoted;
};

class Quote : public testing::TestWithParam<Shown> {};

TEST_P(Quote, ShowsPrintableUtf8AndEscapesTheRest) {
    EXPECT_EQ(quote(GetParam().input), GetParam().quoted);
}

// In the expected texts a doubled backslash stands for four printed characters, as in \xca, while
// a single one makes the byte itself. Well-formed characters of two, three and four bytes come
// back unchanged. A malformed sequence is escaped byte by byte, so three bad bytes give three
// escapes, and newline, tab and DEL are escaped the same way.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Quote,
    testing::Values(Shown{"", "\"\""}, Shown{"plain", "\"plain\""},
                    Shown{"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
                    Shown{"caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80",
                          "\"caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80\""},
                    Shown{"\xca", "\"\\xca\""},                             // a lead byte alone
                    Shown{"\xff\xfe", "\"\\xff\\xfe\""},                    // never in UTF-8
                    Shown{"\xc0\x80", "\"\\xc0\\x80\""},                    // overlong NUL
                    Shown{"\xe0\x80\xaf", "\"\\xe0\\x80\\xaf\""},           // overlong '/'
                    Shown{"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},           // a surrogate
                    Shown{"\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},  // beyond U+10FFFF
                    Shown{"\xe2\x80", "\"\\xe2\\x80\""},                    // cut short
                    Shown{"\xc2\x85", "\"\\xc2\\x85\""},                    // a C1 control
                    Shown{"a\nb\tc\x7f", "\"a\\x0ab\\x09c\\x7f\""}));

TEST(Excerpt, CutsAfterSixtyCharactersAndSaysHowManyBytesItLeftOut) {
    EXPECT_EQ(excerpt(std::string(60, 'k')), std::string(60, 'k'));
    EXPECT_EQ(excerpt(std::string(61, 'k')), std::string(60, 'k') + "... (1 more bytes)");
    // The closing quotation mark follows the cut and the count stays outside it: 100000 - 60 =
    // 99940.
    EXPECT_EQ(quote(std::string(100000, 'k')),
              "\"" + std::string(60, 'k') + "\"... (99940 more bytes)");
    // Characters, not bytes: 60 two-byte letters are shown whole, and a cut
    // never splits one.
    std::string e_acute;
    // 61 letters of two bytes make 122 bytes. The first 60 letters take 120, and the 2 left out
    // are counted as bytes.
    for (int i = 0; i < 61; ++i) e_acute += "\xc3\xa9";
    EXPECT_EQ(excerpt(e_acute), e_acute.substr(0, 120) + "... (2 more bytes)");
    // File names have a longer limit: 300 characters less the 240 shown leave 60.
    EXPECT_EQ(zoz7::tools::file_name(std::string(300, 'f')),
              std::string(240, 'f') + "... (60 more bytes)");
}

TEST(LibraryMessage, ExcerptsTheQuotedTokenAndKeepsTheLibrarysWords) {
    // With the 1 in front, the quoted token has 5001 characters. The 60 kept are that 1 and 59
    // nines, so 4941 are left out; the words before the token do not count towards the limit.
    std::string const token(5000, '9');
    EXPECT_EQ(zoz7::tools::library_message("number overflow parsing '1" + token + "'"),
              "number overflow parsing '1" + std::string(59, '9') + "'... (4941 more bytes)");
    // Inside the library's single quotes a double quote stays bare, while the stray lead byte is
    // escaped.
    EXPECT_EQ(zoz7::tools::library_message("syntax error; last read: '\"\xca'"),
              "syntax error; last read: '\"\\xca'");
}

}  // namespace
