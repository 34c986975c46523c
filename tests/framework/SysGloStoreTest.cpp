// The system settings in the settings store: read once, rewritten after
// every change, the startup preset path split into bank/preset and library
// folder, and stored blobs that are not ours left unread. Every test works
// on a settings store of its own in a temporary folder.
#ifndef _WIN32

#include "foundation/OsLib.h"
#include "framework/ParaSet.h"
#include "framework/SysGlo.h"
#include "platform/macos/StandIn.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedPreferences.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using Tool::Disk::Path_c;

namespace {

// Key of the stored system settings chunk. The tests check whether it exists to tell whether a
// change or a recall wrote anything.
constexpr const char* BlobKey = "mirandelSysGlo";
// Key of the startup preset path. The test that splits a preset path shows that it holds the full
// absolute path as text, not the bank/preset split.
constexpr const char* SppKey = "mirandel_SPP";

// A SysGlo_c as the plug-in object builds it.
struct Settings {
    // withStartupPreset is passed on to SysGlo_c. With false, the path tests show that
    // DefaultPresetPath keeps the text it was given and that SppKey is never written.
    explicit Settings(bool withStartupPreset = true)
        : sys("mirandel", withStartupPreset)
    {
        // slot starts null here. settingsChunk and the older-blob test pass the address of a table
        // of their own instead, before they set values in that table.
        sys.getParaSetPtr(&slot);
    }
    // Reads row 0's text for a column. For path columns this can differ from what was set: an
    // absolute DefaultPresetPath reads back as "Live/Pad".
    std::string text(int column)
    {
        Qua::String_c out;
        sys.getParaString(0, column, &out);
        return out;
    }
    ParaSet_c* slot = nullptr;
    SysGlo_c sys;
};

class SystemSettings : public testing::Test {
protected:
    ScopedPreferences prefs;

    // Stands for a new process, so the next SysGlo_c starts from only what was written to the
    // store. The test that survives a fresh process shows the values stay at their defaults until
    // recall.
    static void freshProcess() { ScopedPreferences::freshProcess(); }

    static bool stored(const char* key)
    {
        Qua::String_c out;
        return OsLib_c::recallStringCore(key, &out);
    }

    // Ignores whether the key was found, so callers use it only right after the key should have
    // been written.
    static std::string storedText(const char* key)
    {
        Qua::String_c out;
        OsLib_c::recallStringCore(key, &out);
        return out;
    }
};

// recall with an empty store returns true and keeps the defaults: VelCurve 9 and ATSource 1.
TEST_F(SystemSettings, NothingStoredKeepsTheDefaultsAndCountsAsRecalled)
{
    Settings s(false);
    EXPECT_FALSE(s.sys.wasRecalled());
    EXPECT_TRUE(s.sys.recall());
    EXPECT_TRUE(s.sys.wasRecalled());
    EXPECT_EQ(s.sys.getParaVal(0, SysGlo_c::VelCurve), 9);
    EXPECT_EQ(s.sys.getParaVal(0, SysGlo_c::ATSource), 1);
    // Recall by itself writes nothing; only the first change after it does.
    EXPECT_FALSE(stored(BlobKey));
    // The next change writes a fresh blob.
    s.sys.setParaVal(0, SysGlo_c::VelCurve, 4);
    EXPECT_TRUE(stored(BlobKey));
}

// Before recall, nothing is written to either key. A change made before the stored settings are
// read therefore cannot overwrite them.
TEST_F(SystemSettings, ChangesBeforeRecallAreNotStored)
{
    Settings s;
    s.sys.setParaVal(0, SysGlo_c::VelCurve, 2);
    EXPECT_FALSE(s.sys.wasRecalled());
    EXPECT_FALSE(stored(BlobKey));
    EXPECT_FALSE(stored(SppKey));
}

TEST_F(SystemSettings, EveryChangeSurvivesAFreshProcess)
{
    {
        // The inner scope ends this object's life before the fresh process starts.
        Settings s;
        ASSERT_TRUE(s.sys.recall());
        s.sys.setParaVal(0, SysGlo_c::VelCurve, 3);
        s.sys.setParaVal(0, SysGlo_c::GuiResolution, 1);
        s.sys.setParaVal(0, SysGlo_c::MWSource, 8);
        s.sys.setParaOn(0, SysGlo_c::AcceptMidiVol, false);
        s.sys.setParaCharPtr(0, SysGlo_c::DataPath, "/Users/a/Data.dat");
    }
    freshProcess();
    Settings again;
    EXPECT_EQ(again.sys.getParaVal(0, SysGlo_c::VelCurve), 9) << "read only on recall";
    ASSERT_TRUE(again.sys.recall());
    EXPECT_EQ(again.sys.getParaVal(0, SysGlo_c::VelCurve), 3);
    EXPECT_EQ(again.sys.getParaVal(0, SysGlo_c::GuiResolution), 1);
    EXPECT_EQ(again.sys.getParaVal(0, SysGlo_c::MWSource), 8);
    EXPECT_FALSE(again.sys.getParaOn(0, SysGlo_c::AcceptMidiVol));
    // DataPath keeps the full text, but its display drops the folder and the extension:
    // "/Users/a/Data.dat" is shown as "Data".
    EXPECT_EQ(again.text(SysGlo_c::DataPath), "/Users/a/Data.dat");
    Qua::String_c shown;
    again.sys.getDisplay(0, SysGlo_c::DataPath, shown);
    EXPECT_EQ(shown, "Data");
}

TEST_F(SystemSettings, StartupPresetIsSplitIntoBankPresetAndLibrary)
{
    {
        Settings s;
        ASSERT_TRUE(s.sys.recall());
        // "/Users/a/Banks/Live/Pad.fxp" splits into bank/preset "Live/Pad", with the extension
        // dropped, and library "/Users/a/Banks", two folders up. SppKey stores the path as given.
        s.sys.setParaCharPtr(0, SysGlo_c::DefaultPresetPath, "/Users/a/Banks/Live/Pad.fxp");
        EXPECT_EQ(s.text(SysGlo_c::DefaultPresetPath), "Live/Pad");
        EXPECT_EQ(s.text(SysGlo_c::DefaultLibraryPath), "/Users/a/Banks");
        EXPECT_EQ(storedText(SppKey), "/Users/a/Banks/Live/Pad.fxp");
        EXPECT_EQ(std::string(s.sys.getSPP()), "/Users/a/Banks/Live/Pad.fxp");
        const Path_c lib = s.sys.getLibPath();
        EXPECT_EQ(std::string(lib), "/Users/a/Banks");
        EXPECT_TRUE(lib.isAbsolute());
    }
    freshProcess();
    // There is no recall before these checks. The library and startup paths come back from the
    // store when the object is built, unlike the settings blob.
    Settings again;
    EXPECT_EQ(std::string(again.sys.getLibPath()), "/Users/a/Banks");
    EXPECT_EQ(again.text(SysGlo_c::DefaultPresetPath), "Live/Pad");
    EXPECT_EQ(std::string(again.sys.getSPP()), "/Users/a/Banks/Live/Pad.fxp");
}

TEST_F(SystemSettings, ARelativeStartupPresetChangesNothing)
{
    Settings s;
    ASSERT_TRUE(s.sys.recall());
    s.sys.setParaCharPtr(0, SysGlo_c::DefaultPresetPath, "/Users/a/Banks/Live/Pad.fxp");
    // A relative path is ignored: the library and the stored path keep what the absolute path set.
    s.sys.setParaCharPtr(0, SysGlo_c::DefaultPresetPath, "Other/Lead");
    EXPECT_EQ(s.text(SysGlo_c::DefaultLibraryPath), "/Users/a/Banks");
    EXPECT_EQ(storedText(SppKey), "/Users/a/Banks/Live/Pad.fxp");
}

// Never chosen: the Mac OS X build starts from the factory bank's startup
// program, in the data folder (the local Application Support folder's own),
// where the bank is installed.
TEST_F(SystemSettings, NoStartupPresetFallsBackToTheFactoryPreset)
{
    // The environment variable points the application support folder into this test's temporary
    // folder. The expected factory paths are then built under it.
    const std::string support = prefs.folder() + "/Application Support";
    const ScopedEnvironment environment { "MIRANDEL_APP_SUPPORT_DIR" };
    ScopedEnvironment::set("MIRANDEL_APP_SUPPORT_DIR", support);
    Settings s;
    ASSERT_TRUE(s.sys.recall());
    const std::string library = support + "/Quarvel/mirandel Banks";
    EXPECT_EQ(std::string(s.sys.getSPP()), library + "/Factory Presets/Init.fxp");
    EXPECT_EQ(s.text(SysGlo_c::DefaultPresetPath), "Factory Presets/Init");
    EXPECT_EQ(std::string(s.sys.getLibPath()), library);
}

TEST_F(SystemSettings, WithoutStartupPresetKeyTheLibraryFollowsThePresetPath)
{
    // Without the startup preset key, the preset column keeps the full path, yet the library is
    // still derived from it. After a fresh process the library is back without a recall.
    Settings s(false);
    ASSERT_TRUE(s.sys.recall());
    s.sys.setParaCharPtr(0, SysGlo_c::DefaultPresetPath, "/x/Banks/Live/Pad.fxp");
    EXPECT_EQ(s.text(SysGlo_c::DefaultPresetPath), "/x/Banks/Live/Pad.fxp");
    EXPECT_EQ(std::string(s.sys.getLibPath()), "/x/Banks");
    EXPECT_FALSE(stored(SppKey));
    freshProcess();
    Settings again(false);
    EXPECT_EQ(std::string(again.sys.getLibPath()), "/x/Banks");
}

// ---- stored blobs that are not a readable system settings chunk ----

// A chunk of the system settings with Pad Velocity off and Vel Curve 3.
std::vector<uint8_t> settingsChunk(bool scrambled)
{
    // scrambled picks ParaSetMCFACT_c, so the same values are written in that table's encoding.
    // Both kinds must be readable on recall.
    std::unique_ptr<ParaSet_c> table;
    if (scrambled)
        table = std::make_unique<ParaSetMCFACT_c>(SysGlo_c::ChunkId, 1, SysGlo_c::Columns);
    else
        table = std::make_unique<ParaSet_c>(SysGlo_c::ChunkId, 1, SysGlo_c::Columns);
    ParaSet_c* slot = table.get();
    SysGlo_c builder("mirandel", false);
    builder.getParaSetPtr(&slot);
    // PadVelocity off and VelCurve 3 differ from the defaults (on and 9), so the test can tell a
    // read blob from one that was left unread.
    table->setParaVal(0, SysGlo_c::PadVelocity, 0);
    table->setParaVal(0, SysGlo_c::VelCurve, 3);
    // The buffer is sized by getChunkSize, then cut to the n bytes that getChunk reports it wrote.
    std::vector<uint8_t> bytes(static_cast<size_t>(table->getChunkSize(0)));
    const int n = table->getChunk(reinterpret_cast<int*>(bytes.data()), static_cast<int>(bytes.size()), 0);
    bytes.resize(static_cast<size_t>(n));
    return bytes;
}

// Overwrites the 32-bit word at index word, in native byte order. The cases use word 0 for the
// chunk id and word 1 for the size field.
void putWord(std::vector<uint8_t>& b, size_t word, int32_t v)
{
    std::memcpy(b.data() + word * 4, &v, 4);
}

struct BlobCase {
    const char* name;
    std::vector<uint8_t> (*make)();
    // Whether recall should take the blob's values. When false, the defaults must stay.
    bool read;
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& os, const BlobCase& c)
{
    return os << c.name;
}

class StoredBlob : public SystemSettings, public testing::WithParamInterface<BlobCase> { };

// Each blob is stored under BlobKey, and a fresh object recalls it. Recall returns true and counts
// as done even for a blob it refuses.
TEST_P(StoredBlob, IsReadOnlyWhenItIsOurs)
{
    const std::vector<uint8_t> blob = GetParam().make();
    ASSERT_TRUE(OsLib_c::rememberChunk(BlobKey, blob.data(), static_cast<int>(blob.size())));
    freshProcess();
    Settings s(false);
    EXPECT_TRUE(s.sys.recall());
    EXPECT_TRUE(s.sys.wasRecalled());
    if (GetParam().read) {
        EXPECT_FALSE(s.sys.getParaOn(0, SysGlo_c::PadVelocity));
        EXPECT_EQ(s.sys.getParaVal(0, SysGlo_c::VelCurve), 3);
    } else {
        EXPECT_TRUE(s.sys.getParaOn(0, SysGlo_c::PadVelocity));
        EXPECT_EQ(s.sys.getParaVal(0, SysGlo_c::VelCurve), 9);
    }
    // ATSource is never changed in any chunk, so it stays at 1 whether the blob was read or not.
    EXPECT_EQ(s.sys.getParaVal(0, SysGlo_c::ATSource), 1);
}

INSTANTIATE_TEST_SUITE_P(Settings, StoredBlob,
    testing::Values(BlobCase { "Plain", [] { return settingsChunk(false); }, true },
        BlobCase { "Scrambled", [] { return settingsChunk(true); }, true },
        BlobCase { "TrailingBytesIgnored",
            [] {
                auto b = settingsChunk(false);
                // Adds 40 bytes past the chunk's end; the chunk is still read.
                b.insert(b.end(), 40, 0xEE);
                return b;
            },
            true },
        BlobCase { "ForeignId",
            [] {
                auto b = settingsChunk(false);
                putWord(b, 0, 0x53594730);
                return b;
            },
            false },
        BlobCase { "Truncated",
            [] {
                auto b = settingsChunk(false);
                // Cuts off the last 8 bytes, so the blob holds less than its size field claims.
                b.resize(b.size() - 8);
                return b;
            },
            false },
        BlobCase { "SizeBelowHeader",
            [] {
                auto b = settingsChunk(false);
                // A size of 8 is smaller than the chunk's own header.
                putWord(b, 1, 8);
                return b;
            },
            false },
        BlobCase { "SizeNegative",
            [] {
                auto b = settingsChunk(false);
                putWord(b, 1, -4);
                return b;
            },
            false },
        BlobCase { "ScrambledSizeTooLarge",
            [] {
                auto b = settingsChunk(true);
                // In a scrambled chunk the size word is encoded too, so encodeInt32 is needed for
                // the size, set 4 bytes beyond what the blob holds, to be read as such.
                putWord(b, 1, ParaSetMCFACT_c::encodeInt32(static_cast<int>(b.size()) + 4));
                return b;
            },
            false },
        BlobCase { "ShorterThanHeader",
            [] {
                // Five bytes, which is not even two full header words.
                return std::vector<uint8_t> { 0x53, 0x50, 0x59, 0x53, 0x10 };
            },
            false },
        BlobCase { "Garbage", [] { return std::vector<uint8_t>(200, 0xFF); }, false }),
    [](const testing::TestParamInfo<BlobCase>& info) { return std::string(info.param.name); });

// A blob of an older version holds fewer columns: those are read, the
// others keep their defaults.
TEST_F(SystemSettings, OlderShorterBlobReadsTheColumnsItHolds)
{
    // getChunkSE writes a chunk holding only part of the columns. The result shows that
    // PadVelocity is among them, read as off, while VelCurve is not and keeps 9.
    ParaSet_c table(SysGlo_c::ChunkId, 1, SysGlo_c::Columns);
    ParaSet_c* slot = &table;
    SysGlo_c builder("mirandel", false);
    builder.getParaSetPtr(&slot);
    table.setParaVal(0, SysGlo_c::PadVelocity, 0);
    table.setParaVal(0, SysGlo_c::VelCurve, 3);
    std::vector<uint8_t> bytes(static_cast<size_t>(table.getChunkSize(0)));
    const int n = table.getChunkSE(
        reinterpret_cast<int*>(bytes.data()), static_cast<int>(bytes.size()), 0, 0, SysGlo_c::PadVelocity, 1);
    // A chunk of zero bytes would leave nothing stored to test.
    ASSERT_GT(n, 0);
    ASSERT_TRUE(OsLib_c::rememberChunk(BlobKey, bytes.data(), n));
    freshProcess();
    Settings s(false);
    EXPECT_TRUE(s.sys.recall());
    EXPECT_FALSE(s.sys.getParaOn(0, SysGlo_c::PadVelocity));
    EXPECT_EQ(s.sys.getParaVal(0, SysGlo_c::VelCurve), 9);
}

} // namespace

#endif
