/*
 * Table-driven gtest suites build Path_c values from '/'-written text, call one path operation and
 * compare both the resulting text and its absolute flag, so a case can fail on either. The PrintTo
 * overloads are found by gtest through argument-dependent lookup and name a failing case by its
 * input. Near the end, the Mac and Windows rule helpers are called directly on raw strings. A
 * build-specific test checks construction, drives and the root through Path_c itself.
 */
#include "foundation/Path.h"
#include "foundation/mac/MacPathRules.h"
#include "windows/WinPathRules.h"

#include <gtest/gtest.h>

using Qua::String_c;
using Tool::Disk::Path_c;

namespace {

// The cases are written with '/'; they hold for either build's separator.
String_c native(const char* text)
{
    String_c s(text);
    // Starting at index 0 rewrites every '/'. Where the separator already is '/', the text stays
    // as it is; elsewhere "a/b" becomes 'a', the separator, 'b'.
    s.replace('/', Path_c::PathSeparator, 0);
    return s;
}

Path_c path(const char* text)
{
    // The constructor gets text that already uses the build's separator, so its own preparation
    // and absolute check see native text.
    return Path_c(native(text));
}

// One row for the single-path operations: the input path, the text of the result and whether the
// result must report itself absolute.
struct UnaryCase {
    const char* input;
    const char* expected;
    bool expectedAbsolute;
};

// Only the input is printed, so a failing row is named by the path that caused it.
void PrintTo(const UnaryCase& c, std::ostream* os)
{
    *os << "'" << c.input << "'";
}

class Parent : public testing::TestWithParam<UnaryCase> {};
TEST_P(Parent, DropsTheLastElement)
{
    const Path_c parent = path(GetParam().input).getParent();
    EXPECT_EQ(parent, native(GetParam().expected));
    // The flag is checked apart from the text: "/a" has the parent "", and that empty parent is
    // not absolute, although its source was.
    EXPECT_EQ(parent.isAbsolute(), GetParam().expectedAbsolute);
}
// A path without a separator is its own parent ("a" gives "a"), and a trailing separator counts as
// an empty last element, so "a/b/" gives "a/b".
INSTANTIATE_TEST_SUITE_P(Table, Parent, testing::Values(
    UnaryCase{"/a/b", "/a", true},
    UnaryCase{"/a", "", false},
    UnaryCase{"a", "a", false},
    UnaryCase{"", "", false},
    UnaryCase{"a/b/", "a/b", false},
    UnaryCase{"/lib/bank/x.fxp", "/lib/bank", true}));

class Leaf : public testing::TestWithParam<UnaryCase> {};
TEST_P(Leaf, KeepsTheLastElement)
{
    const Path_c leaf = path(GetParam().input).getLeaf();
    EXPECT_EQ(leaf, native(GetParam().expected));
    // A leaf is never absolute, even when taken from "/a/b.fxp".
    EXPECT_EQ(leaf.isAbsolute(), GetParam().expectedAbsolute);
}
INSTANTIATE_TEST_SUITE_P(Table, Leaf, testing::Values(
    UnaryCase{"/a/b.fxp", "b.fxp", false},
    UnaryCase{"a/", "", false},
    UnaryCase{"b", "b", false},
    UnaryCase{"", "", false}));

class ExtStripped : public testing::TestWithParam<UnaryCase> {};
TEST_P(ExtStripped, DropsOnlyAnExtensionOfTheLeaf)
{
    // Only the leaf's extension goes: the dot in "/a.b/c" sits in a directory and is kept,
    // "x.tar.gz" loses only ".gz", and ".fxp" leaves nothing.
    const Path_c stripped = path(GetParam().input).getExtStripped();
    EXPECT_EQ(stripped, native(GetParam().expected));
    EXPECT_EQ(stripped.isAbsolute(), GetParam().expectedAbsolute);
}
INSTANTIATE_TEST_SUITE_P(Table, ExtStripped, testing::Values(
    UnaryCase{"/a/b.fxp", "/a/b", true},
    UnaryCase{"/a.b/c", "/a.b/c", true},
    UnaryCase{"x.tar.gz", "x.tar", false},
    UnaryCase{"x", "x", false},
    UnaryCase{".fxp", "", false}));

class TopLevelStripped : public testing::TestWithParam<UnaryCase> {};
TEST_P(TopLevelStripped, DropsTheFirstElement)
{
    // Every result in the table is relative, because dropping the first element also drops the
    // leading separator; a single element such as "Lib" or "Lib/" leaves "".
    const Path_c stripped = path(GetParam().input).getTopLevelStripped();
    EXPECT_EQ(stripped, native(GetParam().expected));
    EXPECT_EQ(stripped.isAbsolute(), GetParam().expectedAbsolute);
}
INSTANTIATE_TEST_SUITE_P(Table, TopLevelStripped, testing::Values(
    UnaryCase{"/Lib/Bank/x.fxp", "Bank/x.fxp", false},
    UnaryCase{"/Lib", "", false},
    UnaryCase{"Lib/Bank", "Bank", false},
    UnaryCase{"Lib/", "", false},
    UnaryCase{"Lib", "", false}));

TEST(Path, ExtensionIsTheTextBehindTheLastDot)
{
    // getExt works on the whole text: "x." and "x" both give "", and ".fxp" gives "fxp" even
    // though nothing stands in front of the dot.
    EXPECT_EQ(path("x.fxp").getExt(), "fxp");
    EXPECT_EQ(path("x.").getExt(), "");
    EXPECT_EQ(path("x").getExt(), "");
    EXPECT_EQ(path(".fxp").getExt(), "fxp");
    EXPECT_EQ(path("a.b/c").getExt(), native("b/c")); // separators are not looked at
}

TEST(Path, ConvertToRelativeDropsTheLeadingSeparatorOnce)
{
    Path_c p = path("/a/b");
    // The one leading separator is removed and the flag is cleared, so "/a/b" becomes the relative
    // "a/b".
    p.convertToRelative();
    EXPECT_EQ(p, native("a/b"));
    EXPECT_FALSE(p.isAbsolute());
    p.convertToRelative(); // a relative path is left alone
    EXPECT_EQ(p, native("a/b"));
}

// One join row: the left and right operands, the joined text and the absolute flag expected on the
// result.
struct JoinCase {
    const char* a;
    const char* b;
    const char* expected;
    bool expectedAbsolute;
};

void PrintTo(const JoinCase& c, std::ostream* os)
{
    *os << "'" << c.a << "' / '" << c.b << "'";
}

class Join : public testing::TestWithParam<JoinCase> {};
TEST_P(Join, PutsOneSeparatorBetween)
{
    // With operator/ a separator already at the end of the left side is not doubled ("a/" and "b"
    // give "a/b"). An empty side yields the other, and an absolute right side replaces the left
    // entirely.
    const Path_c joined = path(GetParam().a) / path(GetParam().b);
    EXPECT_EQ(joined, native(GetParam().expected));
    EXPECT_EQ(joined.isAbsolute(), GetParam().expectedAbsolute);
}
INSTANTIATE_TEST_SUITE_P(Table, Join, testing::Values(
    JoinCase{"a/", "b", "a/b", false},
    JoinCase{"a", "b", "a/b", false},
    JoinCase{"", "b", "b", false},
    JoinCase{"a", "", "a", false},
    JoinCase{"a", "/b", "/b", true},
    JoinCase{"/lib", "bank/x.fxp", "/lib/bank/x.fxp", true}));

class JoinInPlace : public testing::TestWithParam<JoinCase> {};
TEST_P(JoinInPlace, AppendsWithoutNormalising)
{
    Path_c p = path(GetParam().a);
    // Comparing addresses proves that /= returns the object itself, so calls can be chained.
    EXPECT_EQ(&(p /= path(GetParam().b)), &p);
    EXPECT_EQ(p, native(GetParam().expected));
    EXPECT_EQ(p.isAbsolute(), GetParam().expectedAbsolute);
}
INSTANTIATE_TEST_SUITE_P(Table, JoinInPlace, testing::Values(
    JoinCase{"a/", "b", "a//b", false},
    JoinCase{"a", "b", "a/b", false},
    JoinCase{"", "b", "/b", false}, // the flag stays as it was
    JoinCase{"a", "", "a", false},
    JoinCase{"a", "/b", "/b", true},
    JoinCase{"/lib", "x", "/lib/x", true}));

TEST(Path, CopiesKeepTextAndFlagWithoutNormalising)
{
    Path_c p = path("/a/b");
    p /= path("c");
    // The copy keeps "/a/b/c" exactly as /= built it, together with the absolute flag taken from
    // "/a/b".
    const Path_c copy(p);
    EXPECT_EQ(copy, p);
    EXPECT_EQ(copy.isAbsolute(), p.isAbsolute());
    Path_c assigned;
    assigned = p;
    EXPECT_EQ(assigned, p);
    EXPECT_TRUE(assigned.isAbsolute());
}

// One containment row: the candidate path, the base and whether the candidate lies at or under the
// base.
struct BelowCase {
    const char* path;
    const char* base;
    bool below;
};

class AtOrBelow : public testing::TestWithParam<BelowCase> {};
TEST_P(AtOrBelow, WalksTheParentsIgnoringCase)
{
    // The row "/a/b" against "/a/bc" is false, so the match goes by whole elements rather than by
    // text prefix. "/a/b/c" lies under "/A/B", so letter case is ignored.
    EXPECT_EQ(path(GetParam().path).isAtOrBelowPath(path(GetParam().base)), GetParam().below);
}
INSTANTIATE_TEST_SUITE_P(Table, AtOrBelow, testing::Values(
    BelowCase{"/a/b/c", "/A/B", true},
    BelowCase{"/a/b/c", "/a/b/c", true},
    BelowCase{"/a/b", "/x", false},
    BelowCase{"/a/b", "/a/bc", false},
    BelowCase{"a/b", "a", true},
    BelowCase{"a", "b", false},
    BelowCase{"", "x", false}));

TEST(Path, IdenticalIgnoresCaseAndFlag)
{
    // Case is ignored in every element and in the extension, so ".fxp" and ".FXP" match.
    EXPECT_TRUE(path("/Lib/X.fxp").isIdenticalPath(path("/lib/x.FXP")));
    EXPECT_FALSE(path("/lib/a").isIdenticalPath(path("/lib/b")));
}

// The rules of both platforms are plain text and are checked on every build.
struct RuleCase {
    // Raw text, the text expected after prepareString, and the absolute answer for the prepared
    // text.
    const char* input;
    const char* prepared;
    bool absolute;
};

void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << "'" << c.input << "'";
}

class MacRules : public testing::TestWithParam<RuleCase> {};
TEST_P(MacRules, NormaliseAndDecideAbsolute)
{
    String_c text(GetParam().input);
    // prepareString edits in place: ':' is removed, '|', '?', '*' and '"' become '_', and '\\'
    // becomes '/'.
    Tool::Disk::MacPathRules::prepareString(text);
    EXPECT_EQ(text, GetParam().prepared);
    EXPECT_EQ(Tool::Disk::MacPathRules::isAbsolute(text), GetParam().absolute);
    // isRoot is false for every row in the table, including "/" and "//".
    EXPECT_FALSE(Tool::Disk::MacPathRules::isRoot(text, GetParam().absolute));
}
INSTANTIATE_TEST_SUITE_P(Table, MacRules, testing::Values(
    RuleCase{"a:b|c?", "ab_c_", false},
    RuleCase{"\\x\\y", "/x/y", true},
    RuleCase{"/", "/", false},
    RuleCase{"C:\\dir", "C/dir", false},
    RuleCase{"*\"x\"*", "__x__", false},
    RuleCase{"//", "//", true},
    RuleCase{"", "", false}));

class WinRules : public testing::TestWithParam<RuleCase> {};
TEST_P(WinRules, NormaliseAndDecideAbsolute)
{
    String_c text(GetParam().input);
    // Here '/' becomes '\\' and ':' is dropped except a drive colon at index 1, so "C:/Lib/a:b"
    // gives "C:\\Lib\\ab". A leading ':' and a trailing space are removed, and '|' becomes '_'.
    Tool::Disk::WinPathRules::prepareString(text);
    EXPECT_EQ(text, GetParam().prepared);
    EXPECT_EQ(Tool::Disk::WinPathRules::isAbsolute(text), GetParam().absolute);
}
INSTANTIATE_TEST_SUITE_P(Table, WinRules, testing::Values(
    RuleCase{"C:/Lib/a:b", "C:\\Lib\\ab", true},
    RuleCase{":x ", "x", false},
    RuleCase{"x|y", "x_y", false},
    RuleCase{"\\\\server\\share", "\\\\server\\share", true},
    RuleCase{"C:", "C:", false},
    RuleCase{"C:\\", "C:\\", true},
    RuleCase{"1:\\x", "1:\\x", false},
    RuleCase{"\\", "\\", false},
    RuleCase{"", "", false}));

TEST(WinRules, RootAndDriveStripping)
{
    using namespace Tool::Disk::WinPathRules;
    // Only the bare drive with its separator is a root; "C:\\a" and a relative "\\" are not.
    EXPECT_TRUE(isRoot("C:\\", true));
    EXPECT_FALSE(isRoot("C:\\a", true));
    EXPECT_FALSE(isRoot("\\", false));
    // The drive letter and colon go while the leading separator stays. Text without a drive comes
    // back unchanged, and so does "C:" when the flag is false.
    EXPECT_EQ(stripDrive("C:\\Lib\\x", true), "\\Lib\\x");
    EXPECT_EQ(stripDrive("\\a\\b", true), "\\a\\b");
    EXPECT_EQ(stripDrive("C:", false), "C:");
}

#ifdef _WIN32
TEST(Path, WindowsDrivePaths)
{
    EXPECT_EQ(Path_c("C:\\a\\b").getParent(), "C:\\a");
    // Dropping the last element of "C:\\a" leaves the bare drive "C:", which is not absolute;
    // "C:\\" is its own parent.
    const Path_c driveOnly = Path_c("C:\\a").getParent();
    EXPECT_EQ(driveOnly, "C:");
    EXPECT_FALSE(driveOnly.isAbsolute());
    EXPECT_EQ(Path_c("C:\\").getParent(), "C:\\");
    EXPECT_FALSE(Path_c("C:\\a\\b").isAtOrBelowPath(Path_c("C:\\")));
    Path_c p("C:\\Lib\\x");
    // The drive and the separator after it both go, leaving "Lib\\x".
    p.convertToRelative();
    EXPECT_EQ(p, "Lib\\x");
    Path_c rooted("\\a\\b");
    rooted.convertToRelative();
    EXPECT_EQ(rooted, "a\\b");
    EXPECT_FALSE(rooted.isAbsolute());
    // The drive and "Lib" go together as the first element.
    EXPECT_EQ(Path_c("C:\\Lib\\Bank\\x.fxp").getTopLevelStripped(), "Bank\\x.fxp");
}
#else
TEST(Path, MacNormalisationOnConstruction)
{
    // Construction applies the Mac preparation, as MacRules checks on raw text.
    const Path_c p("a:b|c?");
    EXPECT_EQ(p, "ab_c_");
    EXPECT_TRUE(Path_c("\\x\\y").isAbsolute());
    EXPECT_FALSE(Path_c("/").isAbsolute());
    EXPECT_EQ(Path_c("/").getParent(), ""); // a lone '/' is no root here
    Path_c assigned;
    // Assigning plain text prepares it as well, so '?' becomes '_'.
    assigned = "x?";
    EXPECT_EQ(assigned, "x_");
}
#endif

} // namespace
