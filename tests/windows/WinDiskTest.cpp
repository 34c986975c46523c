// Disk_c's Windows bodies on real folders of the prefix, with non-ASCII
// names throughout. Every test works inside a temporary folder of its own.
#include "foundation/Disk.h"
#include "foundation/FileList.h"

#include "tests/windows/WinTempFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

using Tool::Disk::Extension_c;
using Tool::Disk::Path_c;

namespace {

class WinFolder : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.empty()); }

    std::string at(const std::string& name) const { return folder + "\\" + name; }
    void file(const std::string& name, const std::string& content = "x") const
    {
        HANDLE h = CreateFileW(wide(at(name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
        DWORD written = 0;
        WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(h);
    }
    void subfolder(const std::string& name) const
    {
        ASSERT_TRUE(CreateDirectoryW(wide(at(name)).c_str(), nullptr)) << name;
    }
    std::vector<std::string> sortedListing(bool folders, const char* filter, int max = 100) const
    {
        FileList_c list;
        list.create(Extension_c(filter), max);
        list.refreshFromDir(Path_c(folder), folders);
        std::vector<std::string> names;
        for (unsigned i = 0; i < list.count(); ++i)
            names.push_back(list.getFilename(i, false));
        return names;
    }

    WinTempFolder temp { "Kl\xC3\xA4nge" };
    const std::string folder = temp.get();
};

// Bytes above 0x7F sort before all ASCII; case is ignored. Files mode lists
// files only: the sub-folder named like a preset is no preset.
TEST_F(WinFolder, FileListingsSortNonAsciiNamesFirst)
{
    file("a.fxp");
    file("B.FXP");
    file("\xC3\xA9t\xC3\xA9.fxp");
    file("z\xE9\x9F\xB3.fxp");
    file("notes.txt");
    subfolder("old.fxp");
    EXPECT_EQ(sortedListing(false, "FXP"),
        (std::vector<std::string> { "\xC3\xA9t\xC3\xA9.fxp", "a.fxp", "B.FXP", "z\xE9\x9F\xB3.fxp" }));
    // Every file with an empty filter, but neither '.' nor '..' nor folders.
    EXPECT_EQ(sortedListing(false, "").size(), 5u);
}

TEST_F(WinFolder, FolderListingsSkipDotNames)
{
    subfolder("Pads \xC3\xBC");
    subfolder("bass");
    subfolder(".hidden");
    file("x.fxp");
    EXPECT_EQ(sortedListing(true, ""), (std::vector<std::string> { "bass", "Pads \xC3\xBC" }));
}

TEST_F(WinFolder, ListingStopsAtMaxAndRefusesMissingFolders)
{
    for (const char* name : { "1.fxp", "2.fxp", "3.fxp" })
        file(name);
    EXPECT_EQ(sortedListing(false, "fxp", 2).size(), 2u);
    FileList_c list;
    Disk_c disk;
    disk.fillFileList(list, Path_c(at("missing")), false, Extension_c(""), 10);
    disk.fillFileList(list, Path_c(""), false, Extension_c(""), 10);
    EXPECT_EQ(list.count(), 0u);
    // A root folder's pattern needs no second separator.
    disk.fillFileList(list, Path_c(folder.substr(0, 3)), true, Extension_c(""), 1);
    EXPECT_EQ(list.count(), 1u);
}

TEST_F(WinFolder, WritesAndReadsFilesWithNonAsciiNames)
{
    const Path_c name(at("Pr\xC3\xA4set \xE9\x9F\xB3.txt"));
    {
        Disk_c disk;
        ASSERT_TRUE(disk.open(name, false, false));
        EXPECT_FALSE(disk.open(name, false, false)); // one file at a time
        std::fputs("first line\nsecond\n", disk.getFile());
    }
    Disk_c disk;
    ASSERT_TRUE(disk.open(name, true, true));
    char line[64];
    EXPECT_EQ(disk.readLine(line, sizeof(line)), 10); // text mode wrote CR LF
    EXPECT_STREQ(line, "first line");
    EXPECT_EQ(disk.readLine(line, sizeof(line)), 6);
    EXPECT_EQ(disk.readLine(line, sizeof(line)), -2);
    Disk_c other;
    EXPECT_FALSE(other.open(Path_c(""), true, true));
    EXPECT_FALSE(other.open(Path_c(at("missing.fxp")), true, true));
    EXPECT_FALSE(other.open(Path_c(folder), true, true));
}

// A device name must not be opened for reading: it could wait for ever.
TEST_F(WinFolder, DevicesAreNotOpenedForReading)
{
    Disk_c disk;
    EXPECT_FALSE(disk.open(Path_c("NUL"), true, true));
}

TEST_F(WinFolder, FileExistsAnswers)
{
    file("here.fxp");
    EXPECT_EQ(Disk_c::fileExists(Path_c(at("here.fxp"))), 1);
    EXPECT_EQ(Disk_c::fileExists(Path_c(folder)), 1);
    EXPECT_EQ(Disk_c::fileExists(Path_c(at("gone.fxp"))), 0);
    EXPECT_EQ(Disk_c::fileExists(Path_c(at("gone\\x.fxp"))), 0);
}

TEST_F(WinFolder, CurrentFolderFollowsTheLastSetting)
{
    const Path_c before = Disk_c::getCurrentFolder();
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(before.isAbsolute());
    Disk_c::setCurrentFolder(Path_c(folder));
    EXPECT_TRUE(Disk_c::getCurrentFolder().isIdenticalPath(Path_c(folder)));
    Disk_c::setCurrentFolder(Path_c(""));
    EXPECT_TRUE(Disk_c::getCurrentFolder().isIdenticalPath(Path_c(folder)));
    Disk_c::setCurrentFolder(before);
}

// The plug-in's folder is asked for from inside the DLL by its object, and
// found from the module handle its load notification kept; the DLL is loaded
// from a non-ASCII folder.
TEST_F(WinFolder, PlugDirIsTheFolderOfTheDll)
{
    const Path_c program = Disk_c::getPlugDir(nullptr); // the test program's own folder
    ASSERT_FALSE(program.empty());
    EXPECT_TRUE(program.isAbsolute());
    const std::wstring built = wide(program / Path_c("plugdir_probe.dll"));
    const std::wstring copy = wide(at("probe \xC3\xBC.dll"));
    ASSERT_TRUE(CopyFileW(built.c_str(), copy.c_str(), FALSE));
    HMODULE dll = LoadLibraryW(copy.c_str());
    ASSERT_NE(dll, nullptr);
    using Probe = int (*)(char*, int);
    auto probe = reinterpret_cast<Probe>(reinterpret_cast<void*>(GetProcAddress(dll, "probePlugDir")));
    ASSERT_NE(probe, nullptr);
    char found[400];
    EXPECT_EQ(probe(found, sizeof(found)), 1); // absolute
    EXPECT_TRUE(Path_c(found).isIdenticalPath(Path_c(folder))) << found;
    FreeLibrary(dll);
}

} // namespace
