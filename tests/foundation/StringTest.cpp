/*
 * Table-driven gtest suites pin String_c's editing and search helpers, each row giving input,
 * arguments and the expected text or index. The rows stress negative and out-of-range start
 * positions, empty search text and replacements that contain the searched text. Further rows cover
 * runs of separators and case folding that touches only ASCII letters, so UTF-8 bytes above 0x7F
 * compare as they are.
 */
#include "foundation/String.h"

#include <gtest/gtest.h>

using Qua::String_c;

namespace {

// A replacement row: text, the character to find, its substitute, the start index and the expected
// text.
struct CharReplaceCase {
    const char* text;
    char from, to;
    int start;
    const char* expected;
};

class CharReplace : public testing::TestWithParam<CharReplaceCase> {};

TEST_P(CharReplace, ChangesOnlyFromStartOn)
{
    const CharReplaceCase& c = GetParam();
    String_c s(c.text);
    // replace returns the string itself, so calls can be chained.
    EXPECT_EQ(&s.replace(c.from, c.to, c.start), &s);
    EXPECT_EQ(s, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CharReplace, testing::Values(
    CharReplaceCase{"a*b*c", '*', '_', 0, "a_b_c"},
    CharReplaceCase{"a*b*c", '*', '_', 2, "a*b_c"},
    CharReplaceCase{"a*b*c", '*', '_', 5, "a*b*c"},   // at the end
    CharReplaceCase{"a*b*c", '*', '_', 99, "a*b*c"},  // past the end
    CharReplaceCase{"a*b*c", '*', '_', -3, "a_b_c"},  // clamped to the start
    CharReplaceCase{"", '*', '_', 0, ""}));

// A text-replacement row: text, search text, replacement, start index and the expected text.
struct TextReplaceCase {
    const char* text;
    const char* from;
    const char* to;
    int start;
    const char* expected;
};

class TextReplace : public testing::TestWithParam<TextReplaceCase> {};

TEST_P(TextReplace, ReplacesEveryOccurrenceAndEnds)
{
    const TextReplaceCase& c = GetParam();
    String_c s(c.text);
    // Scanning resumes after each inserted replacement, so "a-a" with "a" to "aa" gives "aa-aa".
    // Matches do not overlap: "aaa" with "aa" to "b" gives "ba".
    s.replace(c.from, c.to, c.start);
    EXPECT_EQ(s, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TextReplace, testing::Values(
    TextReplaceCase{"a:b:c", ":", "", 0, "abc"},
    TextReplaceCase{"C:\\x:y", ":", "", 2, "C:\\xy"},
    TextReplaceCase{"abab", "ab", "x", 0, "xx"},
    TextReplaceCase{"aaa", "aa", "b", 0, "ba"},
    // A replacement that contains the search text must not loop for ever.
    TextReplaceCase{"a-a", "a", "aa", 0, "aa-aa"},
    TextReplaceCase{"xyz", "y", "xyzy", 0, "xxyzyz"},
    TextReplaceCase{"abc", "", "zz", 0, "abc"},       // empty search text
    TextReplaceCase{"abc", "c", "d", 3, "abc"},       // start at the end
    TextReplaceCase{"", "a", "b", 0, ""}));

TEST(String, LeftTakesAtMostTheWholeText)
{
    // A count at or above the length returns the whole text.
    EXPECT_EQ(String_c("hello").left(2), "he");
    EXPECT_EQ(String_c("hello").left(5), "hello");
    EXPECT_EQ(String_c("hello").left(50), "hello");
    EXPECT_EQ(String_c("hello").left(0), "");
}

struct TokenizeCase {
    const char* text;
    char separator;
    std::vector<String_c> expected;
};

class Tokenize : public testing::TestWithParam<TokenizeCase> {};

TEST_P(Tokenize, GivesNoEmptyPieces)
{
    const TokenizeCase& c = GetParam();
    // The vector starts with "left over" and the expected lists lack it, so tokenize must empty
    // the vector before filling it.
    std::vector<String_c> out{"left over"};
    String_c(c.text).tokenize(out, c.separator);
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Tokenize, testing::Values(
    TokenizeCase{"  *.a  *.b ", ' ', {"*.a", "*.b"}},
    TokenizeCase{"*.fxp", ' ', {"*.fxp"}},
    TokenizeCase{"a,b,,c,", ',', {"a", "b", "c"}},
    TokenizeCase{"   ", ' ', {}},
    TokenizeCase{"", ' ', {}}));

struct SearchCase {
    const char* text;
    const char* sub;
    bool caseSensitive;
    int index;
};

class IndexOf : public testing::TestWithParam<SearchCase> {};

TEST_P(IndexOf, FindsFirstOccurrence)
{
    const SearchCase& c = GetParam();
    // The index is that of the first match. An empty search text matches at 0, and text longer
    // than the string gives -1.
    EXPECT_EQ(String_c(c.text).IndexOf(c.sub, c.caseSensitive), c.index);
}

INSTANTIATE_TEST_SUITE_P(Table, IndexOf, testing::Values(
    SearchCase{"Hello", "LL", false, 2},
    SearchCase{"Hello", "LL", true, -1},
    SearchCase{"Hello", "ll", true, 2},
    SearchCase{"Hello", "", true, 0},
    SearchCase{"Hello", "Hellos", false, -1},
    SearchCase{"BANK.FXP", ".fxp", false, 4},
    // Bytes above 0x7F are not letters: an 'Ä' (C3 84) is not an 'ä' (C3 A4).
    SearchCase{"\xC3\x84rger", "\xC3\xA4", false, -1},
    SearchCase{"\xC3\x84rger", "\xC3\x84R", false, 0}));

TEST(String, CompareIgnoresOnlyAsciiCase)
{
    // Case-insensitive comparison folds letters before comparing, and "abcd" against "ABC" is
    // greater because the equal prefix ends with the longer text.
    EXPECT_EQ(String_c("abc").compare(String_c("ABC"), false), 0);
    EXPECT_NE(String_c("abc").compare(String_c("ABC"), true), 0);
    EXPECT_LT(String_c("abc").compare(String_c("ABD"), false), 0);
    EXPECT_GT(String_c("abcd").compare(String_c("ABC"), false), 0);
    // '_' lies between the upper and lower letters: lowering decides order.
    EXPECT_LT(String_c("A_").compare(String_c("a_b"), false), 0);
    // '_' is 0x5F and 'A' is 0x41. Ignoring case turns 'A' into 'a' (0x61), so '_' is smaller;
    // with case kept, '_' is greater.
    EXPECT_LT(String_c("_").compare(String_c("A"), false), 0);
    EXPECT_GT(String_c("_").compare(String_c("A"), true), 0);
    EXPECT_NE(String_c("\xC3\x84").compare(String_c("\xC3\xA4"), false), 0);
}

TEST(String, IntRepRoundTripsSignedBytes)
{
    String_c packed;
    const int values[] = {0, 1, -1, 127, -128, 64, -64};
    for (int v : values)
        packed.appendIntRep(v);
    // Each appendIntRep adds exactly one character.
    ASSERT_EQ(packed.size(), std::size(values));
    for (unsigned i = 0; i < std::size(values); ++i)
        EXPECT_EQ(packed.getIntRep(i), values[i]) << i;
    // Only the low 8 bits are kept, read back as signed.
    packed.appendIntRep(0x1FF);
    EXPECT_EQ(packed.getIntRep(static_cast<unsigned>(packed.size() - 1)), -1);
    // Reading past the end gives 0 instead of failing.
    EXPECT_EQ(packed.getIntRep(1000), 0); // past the end
}

TEST(String, ConcatenationAndTrim)
{
    // operator+ accepts another String_c, a C string or a single character.
    EXPECT_EQ(String_c("ab") + String_c("cd"), "abcd");
    EXPECT_EQ(String_c("ab") + "cd", "abcd");
    EXPECT_EQ(String_c("ab") + 'c', "abc");
    // trim removes spaces at both ends only, and text made only of spaces becomes empty.
    EXPECT_EQ(String_c("  x y ").trim(), "x y");
    EXPECT_EQ(String_c("   ").trim(), "");
    EXPECT_EQ(String_c("").trim(), "");
    EXPECT_TRUE(String_c::EmptyString.empty());
}

} // namespace
