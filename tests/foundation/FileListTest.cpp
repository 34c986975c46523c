// The parts of file lists that do not touch a folder: the order of names,
// extension matching and the name getters.

#include "foundation/Disk.h"
#include "foundation/FileList.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using Tool::Disk::Extension_c;
using Tool::Disk::Path_c;

namespace {

// One pair of names with the expected result in each direction; both false means the names rank
// equal.
struct OrderCase {
    const char* a;
    const char* b;
    bool aFirst; // FLSortLessthan (a, b)
    bool bFirst; // FLSortLessthan (b, a)
};

// Lets gtest print a case as its two quoted names instead of raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << testing::PrintToString(std::string(c.a)) << " vs " << testing::PrintToString(std::string(c.b));
}

class SortOrder : public testing::TestWithParam<OrderCase> {};
TEST_P(SortOrder, ComparesFoldedSignedBytesThenLength)
{
    const OrderCase& c = GetParam();
    EXPECT_EQ(FLSortLessthan(Path_c(c.a), Path_c(c.b)), c.aFirst);
    // Checking both directions catches a comparator that answers true both ways.
    EXPECT_EQ(FLSortLessthan(Path_c(c.b), Path_c(c.a)), c.bFirst);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SortOrder,
    testing::Values(
        // Letters fold to lower case: plain byte order would put 'Z' and '_' before 'a'.
        OrderCase{"a", "Z", true, false}, OrderCase{"_", "A", true, false}, OrderCase{"B2", "b", false, true},
        OrderCase{"abc", "ABC", false, false}, OrderCase{"same", "same", false, false},
        // A common prefix: the shorter name first.
        OrderCase{"Abc", "abcd", true, false}, OrderCase{"", "a", true, false},
        OrderCase{"Pad", "Pad 2", true, false},
        // Bytes 0x80-0xFF are negative, so they come before every ASCII byte
        // and among themselves 0x80 comes first.
        OrderCase{"\xC3\xA9t\xC3\xA9", "a", true, false}, OrderCase{"\x80", " ", true, false},
        OrderCase{"\x80", "\x7F", true, false}, OrderCase{"\x80", "\xFF", true, false},
        OrderCase{"x\xC3\xA9", "xa", true, false}, OrderCase{"A\xC3\x89", "a\xC3\x89", false, false}));

TEST(SortOrder, SortsAListAsExpected)
{
    // Mixed cases, a shared prefix, and a name that starts with a byte of 0x80 or above.
    std::vector<Path_c> names{"B2", "b", "\xC3\x89t\xC3\xA9", "abcd", "Abc", "_x"};
    std::sort(names.begin(), names.end(), FLSortLessthan);
    // The name with the high first byte comes first because it is negative as a char. Next is '_'
    // (0x5F), which sorts before letters once they fold to lower case (0x61 and up). Abc comes
    // before abcd, and b before B2, by length.
    const std::vector<Path_c> expected{"\xC3\x89t\xC3\xA9", "_x", "Abc", "abcd", "b", "B2"};
    EXPECT_EQ(names, expected);
}

struct MatchCase {
    const char* extensions;
    const char* name;
    bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* os)
{
    *os << "'" << c.extensions << "' / '" << c.name << "'";
}

class ExtensionMatches : public testing::TestWithParam<MatchCase> {};
TEST_P(ExtensionMatches, ComparesTheExtensionWithoutCase)
{
    // Built from bare extensions separated by spaces.
    const Extension_c extensions{Qua::String_c(GetParam().extensions)};
    EXPECT_EQ(Disk_c::ExtensionMatches(extensions, Path_c(GetParam().name)), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExtensionMatches,
    testing::Values(MatchCase{"FXP", "a.fxp", true}, MatchCase{"FXP", "b.FxP", true},
                    MatchCase{"FXP", "c.fxb", false}, MatchCase{"FXP", "d", false},
                    MatchCase{"FXP", "", false}, MatchCase{"FXP", ".fxp", true},
                    MatchCase{"FXP", "a.fxp.bak", false}, MatchCase{"FXP", "a.fxpx", false},
                    MatchCase{"fxp TUN", "scale.tun", true}, MatchCase{"", "d", true}, MatchCase{"", "", false},
                    // Entries are bare extensions: a pattern matches nothing.
                    MatchCase{"*.fxp", "a.fxp", false}));

TEST(FileList, NamesAndDisplayNamesOfAddedItems)
{
    FileList_c list;
    list.addItem(Path_c("Pad.1.fxp"));
    list.addItem(Path_c("Lead"));
    ASSERT_EQ(list.count(), 2u);

    // Without a folder, the full path is the bare name.
    EXPECT_EQ(list.getFilename(0, true), "Pad.1.fxp");
    // A one-line name with no folder comes back as is, whichever way the flag is set.
    EXPECT_EQ(list.getFilename(1, false), "Lead");
    // The display name drops only the last extension: "Pad.1.fxp" becomes "Pad.1".
    EXPECT_EQ(list.getFilenameDisplay(0), "Pad.1");
    EXPECT_EQ(list.getFilenameDisplay(1), "Lead");

    // Out of range, 0xFFFFFFFF included, getFilename gives the text "empty" while
    // getFilenameDisplay gives an empty string.
    EXPECT_EQ(list.getFilename(2, false), "empty");
    EXPECT_EQ(list.getFilename(0xFFFFFFFFu, true), "empty");
    EXPECT_EQ(list.getFilenameDisplay(2), "");
    // The display getter returns a reference to the shared EmptyString, not to a temporary.
    EXPECT_EQ(&list.getFilenameDisplay(7), &Qua::String_c::EmptyString);
}

TEST(FileList, StartsWithoutAListingLimitAndCreateCopiesTheFilter)
{
    FileList_c list;
    // -1 is the value before create sets a limit.
    EXPECT_EQ(list.getMax(), -1);
    EXPECT_EQ(list.count(), 0u);

    Extension_c extensions(Qua::String_c("FXP"));
    list.create(extensions, 128);
    // Changing the caller's Extension_c after create leaves the list's filter at FXP, so create
    // keeps a copy.
    extensions.setExtensions("TUN");
    EXPECT_EQ(list.getMax(), 128);
    EXPECT_EQ(list.getFilter().getSource(), "FXP");
}

TEST(FileList, EmptyPathsChangeNothingOrAreRefused)
{
    FileList_c list;
    list.create(Extension_c(), 10);
    list.addItem(Path_c("kept"));
    // An empty folder leaves both the items and the folder untouched.
    list.refreshFromDir(Path_c::EmptyPath, false);
    EXPECT_EQ(list.count(), 1u);
    EXPECT_EQ(list.getFolder(), "");
    // refresh refuses an empty path with -4.
    EXPECT_EQ(list.refresh(Path_c::EmptyPath, false), -4);

    Disk_c disk;
    Path_c out("untouched");
    EXPECT_FALSE(disk.getFirstFile(Path_c::EmptyPath, out, Extension_c(), 10));
    // On failure the output path keeps what it held before.
    EXPECT_EQ(out, "untouched");
}

TEST(Disk, ReadsNothingWithoutAFile)
{
    Disk_c disk;
    char buffer[16] = "x";
    // With no file open, readLine gives -1 and getFile gives null.
    EXPECT_EQ(disk.readLine(buffer, sizeof(buffer)), -1);
    EXPECT_EQ(disk.getFile(), nullptr);
    EXPECT_FALSE(disk.open(Path_c::EmptyPath, true, true));
    disk.close(); // closing a closed Disk_c is harmless
}

} // namespace
