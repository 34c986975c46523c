// Disk_c and FileList_c on real folders, with the Mac OS X bodies. Every test
// works inside a temporary folder of its own.
#ifndef _WIN32

#include "foundation/Disk.h"
#include "foundation/FileList.h"
#include "foundation/mac/MacDirEntry.h"

#include <CoreServices/CoreServices.h>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Tool::Disk::Extension_c;
using Tool::Disk::Path_c;

namespace {

// Fixture that gives each test a fresh folder from mkdtemp under gtest's temporary directory and
// removes it with everything inside afterwards; the helpers below build names relative to that
// folder.
class TempFolder : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the six trailing X characters in place, so the pattern must be a
        // writable string ending in exactly those X's, and folder is taken from it only after the
        // call.
        std::string pattern = testing::TempDir() + "mirandel-files-XXXXXX";
        // If mkdtemp fails, folder stays empty and the fatal failure in SetUp keeps the test body
        // from running.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of TearDown; leftovers
        // are just left behind.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Names may hold subpaths such as "Bank 2/p.fxp", as long as the parent folder already exists.
    std::string at(const std::string& name) const { return folder + "/" + name; }
    void file(const std::string& name, const std::string& content = "x") const
    {
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the caller goes on; binary mode keeps "\r\n" byte for byte, and a failed open
        // goes unchecked.
        std::ofstream(at(name), std::ios::binary) << content;
    }
    // An ASSERT inside a void helper returns only from the helper, so the calling test keeps
    // running after a failed mkdir.
    void subfolder(const std::string& name) const { ASSERT_EQ(mkdir(at(name).c_str(), 0755), 0); }
    std::string contentOf(const std::string& name) const
    {
        std::ifstream in(at(name), std::ios::binary);
        // Reads the whole file as bytes, zero bytes included; a missing file gives an empty
        // string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Collects the bare names in the list's own order; getFilename with true would prefix the
    // folder, as the listing test shows.
    static std::vector<std::string> names(FileList_c& list)
    {
        std::vector<std::string> out;
        for (unsigned i = 0; i < list.count(); ++i)
            out.push_back(list.getFilename(i, false));
        return out;
    }

    std::string folder;
};

// ---- Opening and reading ---------------------------------------------------

using DiskOpen = TempFolder;

// open's second argument picks reading (true) or writing (false) and the third picks binary; the
// test writes in binary and rewrites in text mode, then reads back in both modes.
TEST_F(DiskOpen, WritesAndReadsInEveryMode)
{
    Disk_c disk;
    ASSERT_TRUE(disk.open(Path_c(at("a.bin")), false, true));
    // The four bytes hold a zero and a CR LF pair, so any text translation or C-string handling
    // would change the stored bytes.
    fwrite("\x01\x00\r\n", 1, 4, disk.getFile());
    disk.close();
    // close must drop the FILE handle, not just flush it.
    EXPECT_EQ(disk.getFile(), nullptr);
    EXPECT_EQ(contentOf("a.bin"), std::string("\x01\x00\r\n", 4));

    // Writing replaces what was there.
    ASSERT_TRUE(disk.open(Path_c(at("a.bin")), false, false));
    fputs("text", disk.getFile());
    disk.close();
    EXPECT_EQ(contentOf("a.bin"), "text");

    // The buffer is shared by both reads; each must report 4 bytes, and the final check sees what
    // the text-mode read left.
    char buffer[8] = {};
    for (const bool binary : { true, false }) {
        ASSERT_TRUE(disk.open(Path_c(at("a.bin")), true, binary));
        EXPECT_EQ(fread(buffer, 1, sizeof(buffer), disk.getFile()), 4u);
        disk.close();
    }
    EXPECT_EQ(std::string(buffer, 4), "text");
}

// A second open while a file is open fails and leaves the first file open at its position, so the
// next readLine still returns "first".
TEST_F(DiskOpen, OnlyAClosedDiskOpens)
{
    file("first.txt", "first\n");
    file("second.txt", "second\n");
    Disk_c disk;
    ASSERT_TRUE(disk.open(Path_c(at("first.txt")), true, false));
    EXPECT_FALSE(disk.open(Path_c(at("second.txt")), true, false));
    char line[16];
    // readLine returns the length without the line end: "first\n" gives 5.
    ASSERT_EQ(disk.readLine(line, sizeof(line)), 5);
    EXPECT_STREQ(line, "first");
    disk.close();
    ASSERT_TRUE(disk.open(Path_c(at("second.txt")), true, false));
    // "second" gives 6, which shows that an open after close works again.
    EXPECT_EQ(disk.readLine(line, sizeof(line)), 6);
}

// Files to read come from folders the user fills and from paths in stored
// banks: a FIFO or a device there must not hang the host in open or read.
TEST_F(DiskOpen, RefusesToReadAnythingButARegularFile)
{
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here, so this
    // test would hang if open reached the FIFO instead of refusing it.
    ASSERT_EQ(mkfifo(at("pipe.tun").c_str(), 0644), 0);
    subfolder("folder.tun");
    ASSERT_EQ(symlink(at("pipe.tun").c_str(), at("link.tun").c_str()), 0);
    file("real.tun");
    ASSERT_EQ(symlink(at("real.tun").c_str(), at("linked-real.tun").c_str()), 0);

    Disk_c disk;
    EXPECT_FALSE(disk.open(Path_c(at("pipe.tun")), true, false));
    EXPECT_FALSE(disk.open(Path_c(at("folder.tun")), true, true));
    EXPECT_FALSE(disk.open(Path_c(at("link.tun")), true, true));
    EXPECT_FALSE(disk.open(Path_c(at("missing.tun")), true, true));
    // Failed opens leave no handle behind.
    EXPECT_EQ(disk.getFile(), nullptr);
    EXPECT_TRUE(disk.open(Path_c(at("linked-real.tun")), true, true)); // a link to a file is fine
    disk.close();

    // For writing, a missing parent folder and the empty path both fail.
    EXPECT_FALSE(disk.open(Path_c(at("no-such-folder/x.fxp")), false, true));
    EXPECT_FALSE(disk.open(Path_c::EmptyPath, false, true));
}

// content becomes the file, size is passed to readLine as the buffer size, and lines are the
// expected results in order.
struct LineCase {
    const char* name;
    std::string content;
    int size;
    std::vector<std::string> lines; // then -2
};

// Lets gtest print a failing case by its name rather than its raw bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadLine : public TempFolder, public testing::WithParamInterface<LineCase> { };
TEST_P(ReadLine, StripsTheLineEndAndReportsTheEnd)
{
    const LineCase& c = GetParam();
    file("lines.txt", c.content);
    Disk_c disk;
    ASSERT_TRUE(disk.open(Path_c(at("lines.txt")), true, false));
    // Sized to exactly c.size, so readLine has no slack beyond the size it is told.
    std::vector<char> buffer(c.size);
    for (const std::string& expected : c.lines) {
        ASSERT_EQ(disk.readLine(buffer.data(), c.size), static_cast<int>(expected.size())) << expected;
        EXPECT_EQ(std::string(buffer.data(), expected.size()), expected);
        // The zero must sit right after the reported length.
        EXPECT_EQ(buffer[expected.size()], '\0');
    }
    // The end is reported as -2, and again as -2 on a further call.
    EXPECT_EQ(disk.readLine(buffer.data(), c.size), -2);
    EXPECT_EQ(disk.readLine(buffer.data(), c.size), -2);
}

// With size 4 a call holds 3 bytes plus the zero, so "abcdef\n" comes as "abc", "def" and then the
// lone "\n" as an empty line; with size 3 "ab\r\n" gives "ab" first and then an empty line, so a
// CR LF is stripped even when it arrives in a later call. In "\r\r\n" only the CR right before the
// LF goes, and a lone CR at the end of the file is removed too. Each instance is named after its
// case, which gtest requires to be letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ReadLine,
    testing::Values(LineCase { "LineFeeds", "abc\ndef\n", 64, { "abc", "def" } },
        LineCase { "CarriageReturnLineFeed", "abc\r\ndef\r\n", 64, { "abc", "def" } },
        LineCase { "EmptyLines", "\n\r\n\n", 64, { "", "", "" } },
        LineCase { "LastLineWithoutEnd", "abc\nlast", 64, { "abc", "last" } },
        LineCase { "CarriageReturnAtTheEnd", "cr\r", 64, { "cr" } },
        LineCase { "OnlyOneCarriageReturnGoes", "\r\r\n", 64, { "\r" } },
        LineCase { "InnerCarriageReturnStays", "a\rb\n", 64, { "a\rb" } },
        LineCase { "EmptyFile", "", 64, {} },
        // A line longer than size - 1 bytes comes in pieces.
        LineCase { "LongLineInPieces", "abcdef\n", 4, { "abc", "def", "" } },
        LineCase { "SmallestBuffer", "ab\n", 2, { "a", "b", "" } },
        LineCase { "LineEndSplitFromItsLine", "ab\r\n", 3, { "ab", "" } }),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A null buffer or a size below 2 cannot hold a byte plus the zero: readLine returns -2 without
// writing ("zz" stays) or reading, since the next proper call still gets "abc".
TEST_F(DiskOpen, ReadLineRefusesBuffersThatHoldNoLine)
{
    file("a.txt", "abc\n");
    Disk_c disk;
    ASSERT_TRUE(disk.open(Path_c(at("a.txt")), true, false));
    char buffer[4] = "zz";
    EXPECT_EQ(disk.readLine(nullptr, 4), -2);
    EXPECT_EQ(disk.readLine(buffer, 1), -2);
    EXPECT_EQ(disk.readLine(buffer, 0), -2);
    EXPECT_EQ(disk.readLine(buffer, -5), -2);
    EXPECT_STREQ(buffer, "zz");
    EXPECT_EQ(disk.readLine(buffer, 4), 3); // nothing was consumed
}

// ---- Listing ---------------------------------------------------------------

using Listing = TempFolder;

// The "FXP" filter matches .fxp in any case, dot files included, but not the folder old.fxp, the
// FIFO pipe.fxp, c.txt or noext. The expected order is the list's own sort: the non-ASCII name
// comes first, so this is not plain byte order.
TEST_F(Listing, FilesMatchingTheFilterSortedWithDotFilesIncluded)
{
    for (const char* name : { "b.fxp", "A.FXP", "c.txt", ".hidden.fxp", "noext", "\xC3\xA9t\xC3\xA9.fxp" })
        file(name);
    subfolder("old.fxp"); // not a regular file
    ASSERT_EQ(mkfifo(at("pipe.fxp").c_str(), 0644), 0);

    FileList_c list;
    list.create(Extension_c(Qua::String_c("FXP")), 128);
    list.refreshFromDir(Path_c(folder), false);
    EXPECT_EQ(
        names(list), (std::vector<std::string> { "\xC3\xA9t\xC3\xA9.fxp", ".hidden.fxp", "A.FXP", "b.fxp" }));
    EXPECT_EQ(list.getFolder(), folder);
    // getFilenameDisplay drops the extension: "A.FXP" shows as "A".
    EXPECT_EQ(list.getFilename(2, true), at("A.FXP"));
    EXPECT_EQ(list.getFilenameDisplay(2), "A");

    FileList_c all;
    // An empty Extension_c lets every regular file through: the six files, still without the
    // folder and the FIFO.
    all.create(Extension_c(), 128);
    all.refreshFromDir(Path_c(folder), false);
    EXPECT_EQ(all.count(), 6u);
}

// Listing folders ignores the extension filter and leaves out plain files, dot folders such as
// .git and the symlink to a folder; "bank a" sorting before "Bank B" shows the order is not byte
// order.
TEST_F(Listing, FoldersWithoutHiddenOnesOrFiles)
{
    for (const char* name : { "Bank B", "bank a", ".git", "Pads.fxp" })
        subfolder(name);
    file("loose.fxp");
    ASSERT_EQ(symlink(at("bank a").c_str(), at("linked bank").c_str()), 0);

    FileList_c list;
    list.create(Extension_c(Qua::String_c("FXP")), 128); // the filter does not apply to folders
    list.refreshFromDir(Path_c(folder), true);
    EXPECT_EQ(names(list), (std::vector<std::string> { "bank a", "Bank B", "Pads.fxp" }));
}

// When more entries match than max, the list keeps the first ones the folder hands out and only
// then sorts them, so the test reads the folder itself to know which two to expect.
TEST_F(Listing, HoldsAtMostMaxEntriesInTheFoldersReadOrder)
{
    for (const char* name : { "a.fxp", "b.fxp", "c.fxp", "d.txt" })
        file(name);
    // The names the folder gives first, which need not be the first in order.
    std::vector<std::string> readOrder;
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The size check skips a name that is only ".fxp"; d.txt and the "." and ".." entries fall
        // out here.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".fxp") == 0)
            readOrder.push_back(name);
    }
    closedir(dir);
    ASSERT_EQ(readOrder.size(), 3u);

    FileList_c list;
    list.create(Extension_c(Qua::String_c("fxp")), 2);
    list.refreshFromDir(Path_c(folder), false);
    // Compared as sets because the list reorders what it kept; the sorting is checked on its own,
    // and for these lowercase names byte order and the list's order agree.
    std::set<std::string> expected(readOrder.begin(), readOrder.begin() + 2);
    std::vector<std::string> got = names(list);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));

    // A max of zero or below keeps nothing, and a list that never had create called lists nothing.
    for (const int max : { 0, -1 }) {
        FileList_c limited;
        limited.create(Extension_c(), max);
        limited.refreshFromDir(Path_c(folder), false);
        EXPECT_EQ(limited.count(), 0u) << max;
    }
    FileList_c neverCreated;
    neverCreated.refreshFromDir(Path_c(folder), false);
    EXPECT_EQ(neverCreated.count(), 0u);
}

// A second refresh replaces the entries instead of adding to them, and a missing folder or a file
// given as the folder empties the list.
TEST_F(Listing, ARefreshReplacesTheEntriesAndAMissingFolderListsNothing)
{
    file("a.fxp");
    FileList_c list;
    list.create(Extension_c(), 10);
    list.refreshFromDir(Path_c(folder), false);
    list.refreshFromDir(Path_c(folder), false);
    EXPECT_EQ(list.count(), 1u);

    list.refreshFromDir(Path_c(at("missing")), false);
    EXPECT_EQ(list.count(), 0u);
    list.refreshFromDir(Path_c(at("a.fxp")), true); // a file is no folder
    EXPECT_EQ(list.count(), 0u);
}

// refresh lists the folder holding the given path and returns the index of the named item, matched
// regardless of case: "B.FXP" finds b.fxp at index 1. A missing item gives -3 but keeps the
// listing; a missing folder gives -3 and an empty list.
TEST_F(Listing, RefreshFindsTheNamedItemAmongItsSiblings)
{
    for (const char* name : { "a.fxp", "b.fxp", "c.fxp" })
        file(name);
    subfolder("Bank 1");
    subfolder("Bank 2");
    file("Bank 2/p.fxp");

    FileList_c presets;
    presets.create(Extension_c(Qua::String_c("FXP")), 128);
    EXPECT_EQ(presets.refresh(Path_c(at("B.FXP")), false), 1);
    EXPECT_EQ(presets.count(), 3u);
    EXPECT_EQ(presets.getFolder(), folder);
    EXPECT_EQ(presets.refresh(Path_c(at("gone.fxp")), false), -3);
    EXPECT_EQ(presets.count(), 3u);
    EXPECT_EQ(presets.refresh(Path_c(at("missing/a.fxp")), false), -3);
    EXPECT_EQ(presets.count(), 0u);

    // For folders the path names a file inside the folder of interest.
    FileList_c banks;
    banks.create(Extension_c(), 128);
    // The folder of interest is "bank 2"; it matches "Bank 2" at index 1 among the temporary
    // folder's subfolders, regardless of case.
    EXPECT_EQ(banks.refresh(Path_c(at("bank 2/p.fxp")), true), 1);
    EXPECT_EQ(names(banks), (std::vector<std::string> { "Bank 1", "Bank 2" }));
    EXPECT_EQ(banks.refresh(Path_c(at("Bank 3/p.fxp")), true), -3);
}

// getFirstFile hands back the absolute path of the first file in the list's order, and sets out to
// "" when nothing matches or the folder is missing, rather than leaving the old value.
TEST_F(Listing, FirstFileIsTheFirstInSortOrder)
{
    for (const char* name : { "b.fxp", "C.fxp", "Ab.fxp", "a.txt" })
        file(name);
    Disk_c disk;
    Path_c out("stale");
    EXPECT_TRUE(disk.getFirstFile(Path_c(folder), out, Extension_c(Qua::String_c("FXP")), 128));
    EXPECT_EQ(out, at("Ab.fxp"));
    EXPECT_TRUE(out.isAbsolute());

    EXPECT_FALSE(disk.getFirstFile(Path_c(folder), out, Extension_c(Qua::String_c("TUN")), 128));
    EXPECT_EQ(out, "");
    out = "stale";
    EXPECT_FALSE(disk.getFirstFile(Path_c(at("missing")), out, Extension_c(), 128));
    EXPECT_EQ(out, "");
}

// Some file systems report no entry types; those entries are looked up, and
// count as a reported type would have made them count.
TEST_F(Listing, EntriesOfUnreportedTypeAreLookedUp)
{
    subfolder("sub");
    file("f.txt");
    ASSERT_EQ(symlink(at("f.txt").c_str(), at("link").c_str()), 0);
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);

    // O_DIRECTORY makes the open fail unless the path is a folder; classify resolves names
    // relative to this descriptor.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    using MacDirEntry::Kind_t;
    EXPECT_EQ(MacDirEntry::classify(fd, "sub", DT_UNKNOWN), Kind_t::Folder);
    EXPECT_EQ(MacDirEntry::classify(fd, "f.txt", DT_UNKNOWN), Kind_t::RegularFile);
    EXPECT_EQ(MacDirEntry::classify(fd, "link", DT_UNKNOWN), Kind_t::Other);
    EXPECT_EQ(MacDirEntry::classify(fd, "pipe", DT_UNKNOWN), Kind_t::Other);
    EXPECT_EQ(MacDirEntry::classify(fd, "missing", DT_UNKNOWN), Kind_t::Other);
    // A reported type is taken as it is.
    EXPECT_EQ(MacDirEntry::classify(fd, "f.txt", DT_DIR), Kind_t::Folder);
    EXPECT_EQ(MacDirEntry::classify(fd, "sub", DT_REG), Kind_t::RegularFile);
    EXPECT_EQ(MacDirEntry::classify(fd, "sub", DT_LNK), Kind_t::Other);
    ::close(fd);
}

// ---- The data folder -------------------------------------------------------

class DataFolder : public TempFolder {
protected:
    // Saves the variable and the umask, clears the umask so created folders get exactly the mode
    // requested, and points the variable at a not yet existing "Application Support" in the
    // temporary folder.
    void SetUp() override
    {
        TempFolder::SetUp();
        const char* old = getenv(Variable);
        hadOld = old != nullptr;
        if (hadOld)
            oldValue = old;
        // umask returns the previous mask, which TearDown puts back.
        oldMask = umask(0);
        support = at("Application Support");
        setenv(Variable, support.c_str(), 1);
    }
    void TearDown() override
    {
        // Restored before the base TearDown; a variable that was unset before is unset again
        // rather than left empty.
        umask(oldMask);
        if (hadOld)
            setenv(Variable, oldValue.c_str(), 1);
        else
            unsetenv(Variable);
        TempFolder::TearDown();
    }

    // getPlugDir and FSFindFolder both report paths under this variable's value in the tests
    // below.
    static constexpr const char* Variable = "MIRANDEL_APP_SUPPORT_DIR";
    std::string support;
    bool hadOld = false;
    std::string oldValue;
    mode_t oldMask = 0;
};

// Starting with no Application Support folder at all, getPlugDir ends with an absolute
// ".../Quarvel" folder of mode 0775.
TEST_F(DataFolder, IsCreatedInApplicationSupportWithMode0775)
{
    const Path_c dir = Disk_c::getPlugDir(nullptr);
    EXPECT_EQ(dir, support + "/Quarvel");
    EXPECT_TRUE(dir.isAbsolute());
    struct stat info { };
    ASSERT_EQ(stat(dir.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The 07777 mask includes the setuid, setgid and sticky bits, so those must be clear as well.
    EXPECT_EQ(info.st_mode & 07777, 0775u);

    // A second look finds the folder and leaves what is in it.
    file("Application Support/Quarvel/keep.fxp");
    EXPECT_EQ(Disk_c::getPlugDir(nullptr), dir);
    EXPECT_EQ(contentOf("Application Support/Quarvel/keep.fxp"), "x");
}

TEST_F(DataFolder, PathsUpTo319BytesFit)
{
    // support + "/Quarvel" + the closing zero must fit into 320 bytes.
    auto supportOfLength = [this](size_t length) {
        // Appends "/" plus up to 100 'p's to the temporary folder; a piece of length minus one
        // lands exactly on the target, and when one byte is left a zero-length piece is raised to
        // 1.
        std::string path = folder;
        while (path.size() < length) {
            const size_t piece = std::min<size_t>(100, length - path.size() - 1);
            path += "/" + std::string(piece == 0 ? 1 : piece, 'p');
        }
        return path;
    };
    // MaxPlugDirBytes - 9 is 311; adding "/Quarvel" (8 bytes) gives 319, and the closing zero
    // makes 320.
    const std::string fits = supportOfLength(Disk_c::MaxPlugDirBytes - 9);
    // Checks that the helper hit the target length exactly.
    ASSERT_EQ(fits.size(), 311u);
    setenv(Variable, fits.c_str(), 1);
    EXPECT_EQ(Disk_c::getPlugDir(nullptr), fits + "/Quarvel");

    // One byte more makes 320 bytes plus the zero: getPlugDir gives "" and creates nothing.
    const std::string tooLong = fits + "q";
    setenv(Variable, tooLong.c_str(), 1);
    EXPECT_EQ(Disk_c::getPlugDir(nullptr), "");
    EXPECT_FALSE(std::filesystem::exists(tooLong + "/Quarvel"));
}

// A file taking the name of either folder makes getPlugDir fail with "".
TEST_F(DataFolder, FailsWhenTheFolderCannotBeHad)
{
    // The name is taken by a file.
    file("Application Support");
    EXPECT_EQ(Disk_c::getPlugDir(nullptr), "");
    std::filesystem::remove(at("Application Support"));
    subfolder("Application Support");
    file("Application Support/Quarvel");
    EXPECT_EQ(Disk_c::getPlugDir(nullptr), "");

    // Nothing is there to see, yet mkdir cannot make the folder.
    std::filesystem::remove(at("Application Support/Quarvel"));
    // A dangling symlink makes the name look absent, yet mkdir fails on it because the name
    // exists; only this case is checked for the warning on stderr.
    ASSERT_EQ(symlink(at("nowhere").c_str(), at("Application Support/Quarvel").c_str()), 0);
    // gtest's internal capture collects everything written to stderr until GetCapturedStderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Disk_c::getPlugDir(nullptr), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "Warning: could not create Quarvel folder in Application Support!\n");

    // A relative folder would depend on the host's working folder.
    setenv(Variable, "relative/folder", 1);
    EXPECT_EQ(Disk_c::getPlugDir(nullptr), "");
}

// FSFindFolder succeeds only for the local domain's Application Support with kCreateFolder:
// kDontCreateFolder gives fnfErr and creates nothing, other domains or folder types give fnfErr,
// and a null ref gives paramErr.
TEST_F(DataFolder, TheFileManagerFindsOnlyTheLocalApplicationSupportFolder)
{
    FSRef ref;
    EXPECT_EQ(FSFindFolder(kLocalDomain, kApplicationSupportFolderType, kDontCreateFolder, &ref), fnfErr);
    EXPECT_FALSE(std::filesystem::exists(support));
    EXPECT_EQ(FSFindFolder(kUserDomain, kApplicationSupportFolderType, kCreateFolder, &ref), fnfErr);
    EXPECT_EQ(FSFindFolder(kLocalDomain, 0x70726566 /* 'pref' */, kCreateFolder, &ref), fnfErr);
    EXPECT_EQ(FSFindFolder(kLocalDomain, kApplicationSupportFolderType, kCreateFolder, nullptr), paramErr);

    // This call creates the folder and fills ref.
    ASSERT_EQ(FSFindFolder(kLocalDomain, kApplicationSupportFolderType, kCreateFolder, &ref), noErr);
    EXPECT_TRUE(std::filesystem::is_directory(support));
    UInt8 path[512];
    ASSERT_EQ(FSRefMakePath(&ref, path, sizeof(path)), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(path)), support);

    // "intact" plus its zero fills 7 of the 8 bytes; a failed call must leave it unchanged.
    UInt8 small[8] = "intact";
    EXPECT_EQ(FSRefMakePath(&ref, small, sizeof(small)), paramErr);
    EXPECT_STREQ(reinterpret_cast<char*>(small), "intact");
    // FSRefMakePath needs room for the path plus its zero: exactly the path's length fails, one
    // byte more succeeds.
    EXPECT_EQ(FSRefMakePath(&ref, path, static_cast<UInt32>(support.size())), paramErr);
    EXPECT_EQ(FSRefMakePath(&ref, path, static_cast<UInt32>(support.size() + 1)), noErr);
    EXPECT_EQ(FSRefMakePath(nullptr, path, sizeof(path)), paramErr);
}

} // namespace

#endif
