// Program files in a library folder of the test's own: export and import,
// the host's programs as the files of a bank folder, the startup preset and
// hostile files. Windows builds have no body of the file chooser yet, which
// the plug-in object needs to link.
#ifndef _WIN32

#include "foundation/OsLib.h"
#include "framework/FxpFile.h"
#include "tests/framework/ChunkSynth.h"
#include "tests/framework/ScratchFolder.h"
#include "tests/support/ScopedPreferences.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <thread>

namespace {

// Reads the whole file as raw bytes. A path that cannot be opened gives an empty vector rather
// than an error, so callers check the size.
std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes v most significant byte first into b[at..at+3]; for example 0x41424344 at 16 gives the
// bytes 0x41, 0x42, 0x43, 0x44. There is no bounds check, so at + 4 must not exceed b.size().
void putBigEndian(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Each test gets its own preferences, an empty scratch library folder and an opened synth. Members
// are built in declaration order and destroyed in reverse, and TearDown closes the synth before
// any of them go.
class SynthPrograms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test before a synth is made if the scratch folder could not be created.
        ASSERT_TRUE(library.ok());
        synth = std::make_unique<ChunkSynth>();
        synth->start();
        ASSERT_TRUE(synth->isOpened());
    }
    void TearDown() override
    {
        // The guard covers a SetUp that failed before synth was assigned.
        if (synth)
            synth->close();
    }
    void setAmount(int v) { synth->plain.getParaSet()->setParaVal(0, ChunkTestModule::Amount, v); }
    int amount() { return synth->plain.getParaSet()->getParaVal(0, ChunkTestModule::Amount); }
    // A preset of the given amount written by the plug-in itself.
    Tool::Disk::Path_c presetFile(const std::string& name, int v)
    {
        // Creates the bank folder first so the export has a directory to write into.
        std::filesystem::create_directories(std::filesystem::path(library.at(name)).parent_path());
        // The export writes the current state, so this leaves the synth holding v after the call.
        setAmount(v);
        const Tool::Disk::Path_c path = library.path(name);
        // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions
        // returning void.
        EXPECT_TRUE(synth->exportPatch(0, path));
        return path;
    }

    ScopedPreferences preferences;
    ScratchFolder library { "mirandel-library-" };
    std::unique_ptr<ChunkSynth> synth;
};

TEST_F(SynthPrograms, ExportThenImportGivesTheSameState)
{
    setAmount(432);
    const std::vector<uint8_t> chunk = synth->chunk(true);
    const Tool::Disk::Path_c path = presetFile("Bank A/first.fxp", 432);
    const std::vector<uint8_t> file = readAll(library.at("Bank A/first.fxp"));
    // The file is a 60-byte header followed by the chunk, byte for byte.
    ASSERT_EQ(file.size(), 60 + chunk.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 4, file.begin() + 8), std::vector<uint8_t>(4, 0));
    // The id field sits at offset 16.
    EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 20), "QmV0");
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 60, file.end()), chunk);

    // The amount is changed so the import has something to restore.
    setAmount(5);
    EXPECT_TRUE(synth->importPatch(0, path));
    EXPECT_EQ(amount(), 432);
    EXPECT_EQ(synth->chunk(true), chunk);
    Tool::Disk::Path_c loaded;
    // A successful import records the file's path as the instance's preset load path.
    synth->getSynGloIns()->getParaPath(0, SynGloIns_c::PresetLoadPath, &loaded);
    EXPECT_EQ(loaded, path);
}

// One 32-bit word overwritten in an otherwise good preset file, and whether importPatch should
// still accept it.
struct BadFile {
    const char* name;
    size_t at; // where the word goes
    uint32_t word; // big-endian
    bool accepted;
};

class SynthProgramFiles : public SynthPrograms, public ::testing::WithParamInterface<BadFile> { };

TEST_P(SynthProgramFiles, AreReadOnlyWhenWhole)
{
    const BadFile& d = GetParam();
    // The good file carries amount 700, so an accepted import is recognisable.
    presetFile("Bank A/good.fxp", 700);
    std::vector<uint8_t> bytes = readAll(library.at("Bank A/good.fxp"));
    putBigEndian(bytes, d.at, d.word);
    // The altered bytes go to a separate file, leaving good.fxp intact.
    const Tool::Disk::Path_c path = library.write("Bank A/changed.fxp", bytes);
    setAmount(6);
    const std::vector<uint8_t> before = synth->chunk(true);
    EXPECT_EQ(synth->importPatch(0, path), d.accepted);
    if (d.accepted) {
        EXPECT_EQ(amount(), 700);
    } else {
        EXPECT_EQ(amount(), 6);
        EXPECT_EQ(synth->chunk(true), before);
    }
}

// Offset 16 is the id field and offset 56 is the field the Size cases change. ReversedId writes
// the four id characters in the opposite byte order and is still accepted. SizeNegative is -16
// read as a signed 32-bit value. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Files, SynthProgramFiles,
    ::testing::Values(BadFile { "ReversedId", 16, 0x30566D51, true },
        BadFile { "ForeignId", 16, 0x41424344, false }, BadFile { "SizeZero", 56, 0, false },
        BadFile { "SizeNegative", 56, 0xFFFFFFF0, false }, BadFile { "SizePastFile", 56, 1000, false },
        BadFile { "SizeIntMax", 56, INT_MAX, false }),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(SynthPrograms, MissingFileIsRefused)
{
    setAmount(9);
    // Both a nonexistent file and an empty path are refused, and the amount stays 9.
    EXPECT_FALSE(synth->importPatch(0, library.path("nothing.fxp")));
    EXPECT_FALSE(synth->importPatch(0, Tool::Disk::Path_c()));
    EXPECT_EQ(amount(), 9);
}

// Host program i is file i of the bank folder, in the list's order.
TEST_F(SynthPrograms, ProgramChangesWalkTheBankFolder)
{
    // Files are made out of list order and include an upper-case extension, a non-preset and
    // another bank. The expected list A, b, c shows that creation order does not decide position
    // and that notes.txt.bak is not listed.
    presetFile("Bank A/b.fxp", 2);
    presetFile("Bank A/c.FXP", 3);
    presetFile("Bank A/notes.txt.bak", 9);
    presetFile("Bank B/z.fxp", 26);
    const Tool::Disk::Path_c first = presetFile("Bank A/A.fxp", 1);
    // Importing a file from Bank A selects that bank and that file's index as the program.
    ASSERT_TRUE(synth->importPatch(0, first));
    EXPECT_EQ(synth->getSynGloIns()->getParaVal(0, SynGloIns_c::Bank), 0);
    EXPECT_EQ(synth->getSynGloIns()->getParaVal(0, SynGloIns_c::Program), 0);

    char name[64];
    const char* expected[] = { "A", "b", "c" };
    for (int i = 0; i < 3; ++i) {
        // Selecting program i loads file i, whose amount was written as i + 1.
        synth->setInsPrg(0, i);
        EXPECT_EQ(amount(), i + 1);
        EXPECT_EQ(synth->getSynGloIns()->getParaVal(0, SynGloIns_c::Program), i);
        EXPECT_EQ(synth->getProgram(), i);
        ASSERT_TRUE(synth->getProgramNameIndexed(0, i, name));
        EXPECT_STREQ(name, expected[i]);
    }
    // Starting at the last file, index 2, the call with true leaves the program at 2. The call
    // with false then loads b, so the amount becomes 2.
    synth->nextPatchFile(0, true);
    EXPECT_EQ(synth->getSynGloIns()->getParaVal(0, SynGloIns_c::Program), 2);
    synth->nextPatchFile(0, false);
    EXPECT_EQ(amount(), 2);

    // Past the bank's presets.
    synth->setInsPrg(0, 5);
    EXPECT_EQ(amount(), 2);
    ASSERT_TRUE(synth->getProgramNameIndexed(0, 5, name));
    EXPECT_STREQ(name, "unknown");
    // ChunkSynth::Programs is out of range, so naming it fails.
    EXPECT_FALSE(synth->getProgramNameIndexed(0, ChunkSynth::Programs, name));

    // The second bank folder and its first preset.
    synth->setInsBnk(0, 1, true);
    EXPECT_EQ(amount(), 26);
    EXPECT_EQ(synth->getSynGloIns()->getParaVal(0, SynGloIns_c::Bank), 1);
}

// The host's program change goes through the idle side, and not within a
// second after the host set a chunk.
TEST_F(SynthPrograms, HostProgramChangeIsHeldBackAfterAChunk)
{
    presetFile("Bank A/a.fxp", 1);
    const Tool::Disk::Path_c second = presetFile("Bank A/b.fxp", 2);
    ASSERT_TRUE(synth->importPatch(0, second));
    // The host's program change is not applied on this call. It waits for SynthIdle, which then
    // loads a.fxp (amount 1).
    synth->call(effSetProgram, 0, 0);
    EXPECT_EQ(amount(), 2);
    synth->SynthIdle();
    EXPECT_EQ(amount(), 1);

    // The chunk holds amount 1, so if the following change to program 1 went through, the amount
    // would become 2.
    ASSERT_GT(synth->load(synth->chunk(true), true), 0);
    synth->call(effSetProgram, 0, 1);
    synth->SynthIdle();
    EXPECT_EQ(amount(), 1);
}

TEST_F(SynthPrograms, NamesToTheHostFitItsBuffer)
{
    const std::string longName(40, 'n');
    presetFile("Bank A/" + longName + ".fxp", 4);
    ASSERT_TRUE(synth->importPatch(0, library.path("Bank A/" + longName + ".fxp")));
    char text[64];
    // The 0x7F fill shows which bytes the call wrote.
    std::memset(text, 0x7F, sizeof(text));
    synth->call(effGetProgramName, 0, 0, text);
    // The 40-character name is cut to 23 characters plus a terminator at text[23]. The untouched
    // text[24] shows nothing was written past that.
    EXPECT_EQ(std::strlen(text), 23u);
    EXPECT_EQ(static_cast<unsigned char>(text[24]), 0x7F);
    std::memset(text, 0x7F, sizeof(text));
    ASSERT_EQ(synth->call(effGetProgramNameIndexed, 0, 0, text), 1);
    EXPECT_EQ(std::strlen(text), 23u);
    EXPECT_EQ(static_cast<unsigned char>(text[24]), 0x7F);

    // The file's name field keeps 27 characters.
    ASSERT_TRUE(synth->exportPatch(0, library.path("Bank A/copy.fxp")));
    const std::vector<uint8_t> file = readAll(library.at("Bank A/copy.fxp"));
    ASSERT_GE(file.size(), 60u);
    // The name field starts at offset 28. The std::string stops at its first NUL and holds 27
    // characters of the 40-character name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 28)), std::string(27, 'n'));
}

// Without the fixture, preferences and the scratch folder are scoped here so both instances share
// them.
TEST(SynthStartupProgram, LoadsTheStoredStartupPreset)
{
    ScopedPreferences preferences;
    ScratchFolder library("mirandel-library-");
    std::filesystem::create_directories(library.at("Factory"));
    const Tool::Disk::Path_c path = library.path("Factory/start.fxp");
    {
        // The writer instance is closed in its own scope before the startup instance opens.
        ChunkSynth writer;
        writer.start();
        writer.plain.getParaSet()->setParaVal(0, ChunkTestModule::Amount, 808);
        ASSERT_TRUE(writer.exportPatch(0, path));
        writer.close();
    }
    // Stores the preset's path under the preference key that the instance built with true reads
    // when it starts.
    ASSERT_TRUE(OsLib_c::rememberStringCore("mirandel_SPP", path.c_str()));

    ChunkSynth synth(true);
    synth.start();
    EXPECT_TRUE(synth.isStateLoaded());
    EXPECT_EQ(synth.plain.getParaSet()->getParaVal(0, ChunkTestModule::Amount), 808);
    synth.close();

    // A missing startup preset leaves the state unloaded, to be tried again.
    ASSERT_TRUE(OsLib_c::rememberStringCore("mirandel_SPP", library.at("Factory/gone.fxp").c_str()));
    ChunkSynth other(true);
    other.start();
    EXPECT_FALSE(other.isStateLoaded());
    other.close();
}

// A bank restored on another machine names presets of that machine's library.
TEST_F(SynthPrograms, RestoredPresetPathsPointIntoThisLibrary)
{
    // The library root becomes this scratch folder.
    synth->getSysGlo()->getParaSet()->setParaPath(0, SysGlo_c::DefaultLibraryPath, library.path(""));
    Tool::Disk::Path_c moved("/elsewhere/Bank A/a.fxp");
    // The path is rewritten in place: its trailing "Bank A/a.fxp" is kept and put under this
    // library's root.
    synth->ForceLibPath(moved);
    EXPECT_EQ(moved, library.path("Bank A/a.fxp"));
}

// A session's instances restored on the host's worker threads at once, each
// given a bank whose preset came from a bank folder of its own, again and
// again: each lists its own folder's programs after every restore. Where
// the last loaded preset's path was the process's, one instance's restore
// listed the other's folder.
class SynthProgramsConcurrency : public SynthPrograms { };

TEST_F(SynthProgramsConcurrency, InstancesRestoredAtOnceEachListTheirOwnBank)
{
    struct Bank {
        const char* folder;
        std::vector<std::string> programs;
        std::vector<uint8_t> chunk;
    };
    // Two banks with different program counts, so a list showing the wrong folder differs by
    // length as well as by names.
    Bank banks[] = { { "Bank A", { "a1", "a2" }, {} }, { "Bank B", { "b1", "b2", "b3" }, {} } };
    for (Bank& bank : banks) {
        for (const std::string& name : bank.programs)
            presetFile(std::string(bank.folder) + "/" + name + ".fxp", 100);
        // Importing the bank's first preset ties the captured chunk to that bank folder.
        ASSERT_TRUE(synth->importPatch(0, library.path(std::string(bank.folder) + "/" + bank.programs[0] + ".fxp")));
        bank.chunk = synth->chunk(false);
    }
    constexpr int Instances = 4;
    // Four instances each restoring 500 times gives 2000 checked restores.
    constexpr int Restores = 500;
    std::vector<std::unique_ptr<ChunkSynth>> instances;
    for (int i = 0; i < Instances; ++i) {
        instances.push_back(std::make_unique<ChunkSynth>());
        instances.back()->start();
        ASSERT_TRUE(instances.back()->isOpened());
    }
    // Atomic, because all threads increment it at once.
    std::atomic<int> wrongLists { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < Instances; ++i)
        threads.emplace_back([&, i] {
            ChunkSynth& instance = *instances[i];
            const Bank& bank = banks[i % 2];
            for (int k = 0; k < Restores; ++k) {
                if (instance.load(bank.chunk, false) <= 0) {
                    ++wrongLists;
                    continue;
                }
                char name[64] = {};
                const size_t count = bank.programs.size();
                // Checks one index past the last program as well. For Bank A, indexes 0 and 1 must
                // be a1 and a2, and index 2 must be "unknown".
                for (size_t n = 0; n <= count; ++n) {
                    const std::string want = n < count ? bank.programs[n] : "unknown";
                    if (!instance.getProgramNameIndexed(0, static_cast<int>(n), name) || want != name) {
                        ++wrongLists;
                        // Counts a bad restore once, however many names in it are wrong.
                        break;
                    }
                }
            }
        });
    // All threads are joined before the counter is read and before any instance is closed.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrongLists.load(), 0) << "of " << Instances * Restores << " restores";
    for (auto& instance : instances)
        instance->close();
}

// The copy buffers belong to the process: a module copied in one plug-in
// pastes into another.
TEST_F(SynthPrograms, ModuleCopyPastesIntoAnotherInstanceAndResets)
{
    ChunkSynth other;
    other.start();
    ASSERT_TRUE(other.isOpened());
    setAmount(515);
    synth->plain.getParaSet()->setParaCharPtr(0, ChunkTestModule::Name, "copied");
    // Copies the plain module of the fixture's instance, named and with amount 515, into the
    // process-wide buffer.
    synth->handlePartFileIO(&synth->plain, 0, tpfioCopyB, "Test");
    other.handlePartFileIO(&other.plain, 0, tpfioPasteB, "Test");
    EXPECT_EQ(other.plain.getParaSet()->getParaVal(0, ChunkTestModule::Amount), 515);
    char name[16];
    other.plain.getParaSet()->getParaCharPtr(0, ChunkTestModule::Name, name, sizeof(name));
    EXPECT_STREQ(name, "copied");

    // Another module's chunk is not pasted.
    other.handlePartFileIO(&other.mixed, 0, tpfioPasteB, "Test");
    EXPECT_EQ(other.mixed.getParaSet()->getParaVal(0, ChunkTestModule::Amount), 10);

    // Resetting discards the pasted 515 and returns the module to 10.
    other.handlePartFileIO(&other.plain, 0, tpfioReset, "Test");
    EXPECT_EQ(other.plain.getParaSet()->getParaVal(0, ChunkTestModule::Amount), 10);
    other.close();
}

} // namespace

#endif
