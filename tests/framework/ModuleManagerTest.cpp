// Module files and the copy buffers: save, load, copy, paste and reset of
// one module's parameter set, in temporary folders, with a stand-in for the
// plug-in object. The chooser is answered through the Mac OS X stand-in
// where it runs.
#include "framework/ModuleManager.h"
#include "foundation/FileDialog.h"
#include "foundation/OsLib.h"
#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "tests/framework/FakePartHost.h"
#include "tests/framework/ScratchFolder.h"

#ifndef _WIN32
#include "platform/macos/StandIn.h"
#include "tests/support/ScopedPreferences.h"
#endif

#include <climits>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using Tool::Disk::Path_c;

namespace {

// Chunk ids returned by ModulePart::getChunkId. A chunk whose first word is another module's id is
// refused on import and loads nothing on paste.
constexpr int Seq = 0x53455131; // 'SEQ1'
constexpr int Ecs = 0x45435332; // 'ECS2'

// A module with two sets of three parameters, the last one a float array
// whose length decides the chunk's size.
class ModulePart : public Part_c {
public:
    // With scrambled set, the parameter set is built through allocPara instead of createParaSet.
    // ScrambledModuleFileLoads saves and reloads such a part.
    ModulePart(int id, int floats = 4, bool scrambled = false)
        : chunkId(id)
    {
        if (scrambled)
            allocPara(&slot, 2, 3);
        else
            createParaSet(&slot, 2, 3);
        // The three parameters are defined once on this row, then spreadPara runs. After that, the
        // tests read and write both set 0 and set 1.
        Parameter_c* row = rowToDefine();
        // Reset brings this parameter to 200 (see ResetBringsTheDefaultsOfOneSet), and its values
        // go up to the 777 and 900 the tests store.
        row[0].createNum("Rate", "", 0.0f, 0, 1000, 0, 200, 0);
        row[1].createOnOff("Power", 1);
        // The array length sets the chunk size: 4089 floats give 16380 bytes, and 4090 or more
        // give at least 16384.
        row[2].createFloatArray("Steps", floats);
        paraSet->spreadPara();
    }
    int getChunkId() override { return chunkId; }
    // Records each cache request as (set, column). Paste checks that exactly one request arrives,
    // with column -1.
    void cachePara(CacheReason_t, int set, int column) override { cached.push_back({ set, column }); }
    // Records the call before forwarding it, so Part_c's own handling still runs while the test
    // sees that it happened.
    void postprocessParaChange(int set, int column) override
    {
        processed.push_back({ set, column });
        Part_c::postprocessParaChange(set, column);
    }
    // Sizes a word vector at getChunkSize/4, fills it with getChunk, and returns the raw bytes.
    // Files and copy buffers are compared against these bytes.
    std::vector<uint8_t> chunk(int set)
    {
        std::vector<int32_t> words(size_t(getChunkSize(set)) / 4);
        getChunk(words.data(), int(words.size() * 4), set);
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        return bytes;
    }

    int chunkId;
    ParaSet_c* slot = nullptr;
    std::vector<std::pair<int, int>> cached;
    std::vector<std::pair<int, int>> processed;
};

// Answers the manager's host questions and logs every action as text, so tests can compare both
// which calls happened and their order.
class FakeModuleHost : public ModuleHost_i, public FileDialogOwner_i {
public:
    // The real chooser (answered through the stand-in) where it runs; else
    // the prepared answer.
    Path_c runModuleChooser(const ModuleChooser_t& request) override
    {
        // Every request is kept, and its start folder is logged as "(none)" when the request
        // carries none.
        requests.push_back(request);
        starts.push_back(request.start != nullptr ? std::string(*request.start) : std::string("(none)"));
#ifndef _WIN32
        // Only the ModuleChooser fixture sets realChooser. The manager's own chooser then runs,
        // answered by the hook installed there.
        if (realChooser)
            return ModuleManager_c::showChooser(this, request);
#endif
        return answer;
    }
    Path_c getLibPath() override { return library; }
    const char* getProductText() override { return "mirandeltest"; }
    void checkRegForModPath(const char* kind) override { calls.push_back(std::string("checkReg ") + kind); }
    // Only instruments 0 and 1 exist, so an import aimed at 2 is refused.
    bool hasInstrument(int ins) override { return ins >= 0 && ins < 2; }
    void setReceiveMIDI(int ins, bool on) override
    {
        calls.push_back("midi " + std::to_string(ins) + (on ? " on" : " off"));
    }
    void hardNoteOff(int ins) override { calls.push_back("hardNoteOff " + std::to_string(ins)); }
    void makeSure(int ins) override { calls.push_back("makeSure " + std::to_string(ins)); }
    void updateEditor() override { calls.push_back("updateEditor"); }

    Path_c library;
    std::vector<std::string> calls;
    bool realChooser = false;
    Path_c answer;
    std::vector<ModuleChooser_t> requests;
    std::vector<std::string> starts;
};

class Modules : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(files.ok());
        // The copy buffers belong to the process, not to a manager: two managers in one test share
        // them. Zeroing both keeps one test's copy from reaching another test's paste.
        std::memset(ModuleManager_c::processCopyBuffer(0), 0, ModuleManager_c::CopyBufferBytes);
        std::memset(ModuleManager_c::processCopyBuffer(1), 0, ModuleManager_c::CopyBufferBytes);
    }
    std::unique_ptr<ModuleManager_c> manager(FakeModuleHost* owner)
    {
        // The work area is passed with its size in bytes, four per word.
        return std::make_unique<ModuleManager_c>(owner, work.data(), int(work.size() * 4),
            ModuleManager_c::processCopyBuffer(0), ModuleManager_c::processCopyBuffer(1));
    }
    std::vector<uint8_t> bufferBytes(int which, size_t n)
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(ModuleManager_c::processCopyBuffer(which));
        return std::vector<uint8_t>(b, b + n);
    }

    ScratchFolder files { "mirandel-mod-" };
    // One million words, that is 4,000,000 bytes, of work space for loading.
    std::vector<int32_t> work = std::vector<int32_t>(1000000);
    FakeModuleHost host;
};

// A saved file holds exactly the chunk. Importing it into set 0 turns MIDI reception off, cuts
// sounding notes, calls makeSure, and turns reception back on, in that order. The part is
// post-processed once, with column -1 for the whole set.
TEST_F(Modules, SavedChunkLoadsBackIntoAnotherSet)
{
    auto mm = manager(&host);
    ModulePart part(Seq);
    part.setParaVal(1, 0, 777);
    part.setParaOn(1, 1, false);
    const std::vector<uint8_t> saved = part.chunk(1);
    ASSERT_TRUE(mm->saveToDisk(files.path("a.mod"), saved.data(), int(saved.size())));
    EXPECT_EQ(files.read("a.mod"), saved); // one chunk, nothing before or after it

    // Cleared so that only the import's calls are compared.
    host.calls.clear();
    part.processed.clear();
    EXPECT_TRUE(mm->importModule(&part, files.path("a.mod"), 0));
    EXPECT_EQ(part.getParaVal(0, 0), 777);
    EXPECT_FALSE(part.getParaOn(0, 1));
    EXPECT_EQ(
        host.calls, (std::vector<std::string> { "midi 0 off", "hardNoteOff 0", "makeSure 0", "midi 0 on" }));
    EXPECT_EQ(part.processed, (std::vector<std::pair<int, int>> { { 0, -1 } }));
}

// The chunk of a scrambled part is taken from set 0 and loads into set 1, replacing the 999 stored
// there.
TEST_F(Modules, ScrambledModuleFileLoads)
{
    auto mm = manager(&host);
    ModulePart part(Ecs, 4, true);
    part.setParaVal(0, 0, 5);
    const std::vector<uint8_t> saved = part.chunk(0);
    ASSERT_TRUE(mm->saveToDisk(files.path("s.mod"), saved.data(), int(saved.size())));
    part.setParaVal(1, 0, 999);
    EXPECT_TRUE(mm->importModule(&part, files.path("s.mod"), 1));
    EXPECT_EQ(part.getParaVal(1, 0), 5);
}

// Module files that must not load: nothing changes and MIDI reception is
// not touched.
struct BadModule {
    const char* what;
    int id; // 0: the part's
    int64_t sizeWord; // -1: the chunk's own
    int cutBytes; // below 0: only that many bytes are kept
};

class ModuleBadFiles : public Modules, public testing::WithParamInterface<BadModule> { };

// Starts from a valid chunk of set 0, then corrupts its id, its size word or its length. 321 is
// stored after the chunk is taken, so any load would overwrite it with the saved 200.
TEST_P(ModuleBadFiles, LeaveTheSetAndMidiAlone)
{
    const BadModule& c = GetParam();
    auto mm = manager(&host);
    ModulePart part(Seq);
    std::vector<uint8_t> bytes = part.chunk(0);
    if (c.id != 0)
        std::memcpy(bytes.data(), &c.id, 4);
    // -1 keeps the chunk's own size word. Every other table value fits in 32 bits and replaces the
    // second word.
    if (c.sizeWord >= -0x80000000LL && c.sizeWord != -1) {
        const int32_t w = int32_t(c.sizeWord);
        std::memcpy(bytes.data() + 4, &w, 4);
    }
    // A cutBytes of 0 or more drops that many bytes from the end, so 4 leaves the file shorter
    // than its size word. A negative value keeps only that many bytes from the start: -8 keeps 8
    // and -1 keeps one.
    bytes.resize(c.cutBytes >= 0 ? bytes.size() - size_t(c.cutBytes) : size_t(-c.cutBytes));
    part.setParaVal(0, 0, 321);
    host.calls.clear();
    EXPECT_FALSE(mm->importModule(&part, files.write("bad.mod", bytes), 0)) << c.what;
    EXPECT_EQ(part.getParaVal(0, 0), 321) << c.what;
    // An empty log shows that each file is rejected before MIDI reception is switched off.
    EXPECT_TRUE(host.calls.empty()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, ModuleBadFiles,
    testing::Values(BadModule { "another module's chunk", Ecs, -1, 0 },
        BadModule { "shorter than its size word", 0, -1, 4 }, BadModule { "size 0", 0, 0, 0 },
        BadModule { "size below a header", 0, 11, 0 }, BadModule { "negative size", 0, -12, 0 },
        BadModule { "size INT_MAX", 0, INT_MAX, 0 }, BadModule { "header cut", 0, -1, -8 },
        BadModule { "one byte", 0, -1, -1 }));

// Each refusal here: a null part, instrument 2, an empty path, a missing file, a bare Part_c and a
// manager without an owner. None of them calls the host. The final successful import shows that no
// refused attempt left the file held.
TEST_F(Modules, ImportRefusesWhatItCannotLoadInto)
{
    auto mm = manager(&host);
    ModulePart part(Seq);
    const std::vector<uint8_t> saved = part.chunk(0);
    const Path_c path = files.write("ok.mod", saved);
    EXPECT_FALSE(mm->importModule(nullptr, path, 0));
    EXPECT_FALSE(mm->importModule(&part, path, 2)); // no such instrument
    EXPECT_FALSE(mm->importModule(&part, Path_c(), 0));
    EXPECT_FALSE(mm->importModule(&part, files.path("missing.mod"), 0));
    Part_c bare;
    EXPECT_FALSE(mm->importModule(&bare, path, 0));
    // No owner, no work area and no copy buffers.
    ModuleManager_c orphan(nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_FALSE(orphan.importModule(&part, path, 0));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(mm->importModule(&part, path, 0)); // the file was left closed each time
}

// Null data, zero length and a path into a missing folder all fail, and none of them creates the
// file.
TEST_F(Modules, SaveToDiskRefusesNothingToWrite)
{
    auto mm = manager(&host);
    const uint8_t byte = 1;
    EXPECT_FALSE(mm->saveToDisk(files.path("x.mod"), nullptr, 4));
    EXPECT_FALSE(mm->saveToDisk(files.path("x.mod"), &byte, 0));
    EXPECT_FALSE(mm->saveToDisk(files.path("no/folder/x.mod"), &byte, 1));
    EXPECT_FALSE(files.exists("x.mod"));
}

// Buffers A and B are shared by both managers. A paste from an empty buffer loads nothing but
// still refreshes the editor. A paste that loads calls makeSure for the instrument, refreshes the
// editor and sends one whole-set cache request. Copying into B leaves A as it was.
TEST_F(Modules, CopyAndPasteCrossPluginObjectsThroughEitherBuffer)
{
    FakeModuleHost otherHost;
    auto first = manager(&host);
    auto second = manager(&otherHost);
    ModulePart source(Seq);
    ModulePart target(Seq);
    source.setParaVal(1, 0, 640);
    target.setParaVal(0, 0, 10);

    first->handlePartFileIO(&source, 1, tpfioCopyA, "Arpeggiator", nullptr);
    const std::vector<uint8_t> copied = source.chunk(1);
    EXPECT_EQ(bufferBytes(0, copied.size()), copied);
    second->handlePartFileIO(&target, 0, tpfioPasteB, "Arpeggiator", nullptr); // B is empty
    EXPECT_EQ(target.getParaVal(0, 0), 10);
    EXPECT_EQ(otherHost.calls, (std::vector<std::string> { "updateEditor" }));

    otherHost.calls.clear();
    target.cached.clear();
    second->handlePartFileIO(&target, 0, tpfioPasteA, "Arpeggiator", nullptr);
    EXPECT_EQ(target.getParaVal(0, 0), 640);
    EXPECT_EQ(otherHost.calls, (std::vector<std::string> { "makeSure 0", "updateEditor" }));
    EXPECT_EQ(target.cached, (std::vector<std::pair<int, int>> { { 0, -1 } }));

    source.setParaVal(0, 0, 3);
    first->handlePartFileIO(&source, 0, tpfioCopyB, "Arpeggiator", nullptr);
    second->handlePartFileIO(&target, 1, tpfioPasteB, "Arpeggiator", nullptr);
    EXPECT_EQ(target.getParaVal(1, 0), 3);
    EXPECT_EQ(target.getParaVal(0, 0), 640); // A still holds the first copy
}

// The chunk in A has the other module's id, so the learn table keeps its value. The editor is
// still refreshed, and cachePara is still called once.
TEST_F(Modules, PasteOfAnotherModulesChunkLoadsNothingButRefreshes)
{
    auto mm = manager(&host);
    ModulePart seq(Seq);
    ModulePart learn(Ecs);
    seq.setParaVal(0, 0, 900);
    mm->handlePartFileIO(&seq, 0, tpfioCopyA, "Arpeggiator", nullptr);
    learn.setParaVal(0, 0, 1);
    host.calls.clear();
    mm->handlePartFileIO(&learn, 0, tpfioPasteA, "ECS", nullptr);
    EXPECT_EQ(learn.getParaVal(0, 0), 1);
    EXPECT_EQ(host.calls, (std::vector<std::string> { "updateEditor" }));
    EXPECT_EQ(learn.cached.size(), 1u);
}

// A chunk of 16384 bytes or more is not copied, and buffer A keeps the earlier 42 byte for byte. A
// 16380-byte chunk is copied whole.
TEST_F(Modules, ChunkOf16384BytesOrMoreIsNotCopied)
{
    auto mm = manager(&host);
    ModulePart small(Seq);
    small.setParaVal(0, 0, 42);
    mm->handlePartFileIO(&small, 0, tpfioCopyA, "Arpeggiator", nullptr);
    const std::vector<uint8_t> before = bufferBytes(0, ModuleManager_c::CopyBufferBytes);

    // 12 header + 3 numbers... : 4 words before the floats, then the count and the floats.
    for (int floats : { 4090, 5000 }) {
        ModulePart big(Seq, floats);
        ASSERT_GE(big.getChunkSize(0), 16384) << floats;
        mm->handlePartFileIO(&big, 0, tpfioCopyA, "Arpeggiator", nullptr);
        EXPECT_EQ(bufferBytes(0, ModuleManager_c::CopyBufferBytes), before) << floats;
    }
    ModulePart fits(Seq, 4089);
    ASSERT_EQ(fits.getChunkSize(0), 16380);
    fits.setParaVal(0, 0, 43);
    mm->handlePartFileIO(&fits, 0, tpfioCopyA, "Arpeggiator", nullptr);
    EXPECT_EQ(bufferBytes(0, 16380), fits.chunk(0));
}

// The size word claims INT_MAX, 16388 or 1 MiB, yet the paste still takes the value in the fourth
// word as Rate. So reading stops at the buffer and a large claimed size does not cause the paste
// to be refused.
TEST_F(Modules, PastedSizeWordIsCappedAtTheBuffer)
{
    auto mm = manager(&host);
    ModulePart part(Seq, 5000); // would read far past 16384 bytes if the size word were trusted
    int32_t* a = ModuleManager_c::processCopyBuffer(0);
    for (int64_t size : { int64_t(INT_MAX), int64_t(16388), int64_t(1) << 20 }) {
        a[0] = Seq;
        a[1] = int32_t(size);
        a[2] = 0;
        a[3] = 17;
        mm->handlePartFileIO(&part, 0, tpfioPasteA, "Arpeggiator", nullptr);
        EXPECT_EQ(part.getParaVal(0, 0), 17) << size;
    }
    // The same holds when the size word is written through encodeInt32 and the third word is all
    // ones.
    a[1] = ParaSetMCFACT_c::encodeInt32(0x7FFFFFF0); // a scrambled one too
    a[2] = ~0;
    a[3] = 18;
    mm->handlePartFileIO(&part, 0, tpfioPasteA, "Arpeggiator", nullptr);
    EXPECT_EQ(part.getParaVal(0, 0), 18);
}

// Reset touches only the named set. Set 1 returns to 200, set 0 keeps 1, and the only host call is
// the editor refresh.
TEST_F(Modules, ResetBringsTheDefaultsOfOneSet)
{
    auto mm = manager(&host);
    ModulePart part(Seq);
    part.setParaVal(0, 0, 1);
    part.setParaVal(1, 0, 2);
    host.calls.clear();
    mm->handlePartFileIO(&part, 1, tpfioReset, "Arpeggiator", nullptr);
    EXPECT_EQ(part.getParaVal(1, 0), 200);
    EXPECT_EQ(part.getParaVal(0, 0), 1);
    EXPECT_EQ(host.calls, (std::vector<std::string> { "updateEditor" }));
}

// A manager without an owner, a null part, a null kind, and modes -1, 7 and 100 each leave the
// value unchanged and make no host call. Without an owner, runFileDialog returns an empty path.
TEST_F(Modules, NothingWithoutOwnerPartOrKindOrForOtherModes)
{
    ModulePart part(Seq);
    part.setParaVal(0, 0, 1);
    ModuleManager_c orphan(nullptr, work.data(), int(work.size() * 4), ModuleManager_c::processCopyBuffer(0),
        ModuleManager_c::processCopyBuffer(1));
    orphan.handlePartFileIO(&part, 0, tpfioReset, "Arpeggiator", nullptr);
    auto mm = manager(&host);
    mm->handlePartFileIO(nullptr, 0, tpfioReset, "Arpeggiator", nullptr);
    mm->handlePartFileIO(&part, 0, tpfioReset, nullptr, nullptr);
    for (int mode : { -1, 7, 100 })
        mm->handlePartFileIO(&part, 0, mode, "Arpeggiator", nullptr);
    EXPECT_EQ(part.getParaVal(0, 0), 1);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(orphan.runFileDialog(nullptr, "ECS", "*.mod", true, nullptr), Path_c());
}

// The key is the product text, then "_MOD_", then the kind. The default folder is "<product>
// Banks/Modules/<kind>" under the library path, and it is empty when either the library path or
// the kind is empty.
TEST(ModuleManagerNames, KeyAndDefaultFolder)
{
    EXPECT_EQ(ModuleManager_c::moduleKey("mirandel", "ECS"), "mirandel_MOD_ECS");
    EXPECT_EQ(ModuleManager_c::moduleKey("mirandel", "Arpeggiator"), "mirandel_MOD_Arpeggiator");
    EXPECT_EQ(ModuleManager_c::defaultModuleFolder(Path_c("/data/Quarvel"), "mirandel", "ECS"),
        Path_c("/data/Quarvel/mirandel Banks/Modules/ECS"));
    EXPECT_EQ(ModuleManager_c::defaultModuleFolder(Path_c(), "mirandel", "ECS"), Path_c());
    EXPECT_EQ(ModuleManager_c::defaultModuleFolder(Path_c("/d"), "mirandel", ""), Path_c());
}

// The request titles and the key come from the kind and getProductText. A save without a start
// folder triggers checkRegForModPath, while the load given a start folder does not. A cancelled
// save (empty answer) leaves k.mod as it was.
TEST_F(Modules, SaveAndLoadAskTheChooserForTheKindsFile)
{
    auto mm = manager(&host);
    ModulePart part(Seq);
    part.setParaVal(0, 0, 612);
    host.answer = files.path("k.mod");
    mm->handlePartFileIO(&part, 0, tpfioSave, "Arpeggiator", nullptr);
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0].title, "Save Arpeggiator Parameters");
    EXPECT_EQ(host.requests[0].typeText, "Arpeggiator Parameters");
    EXPECT_EQ(host.requests[0].extensions, "*.mod");
    EXPECT_EQ(host.requests[0].key, "mirandeltest_MOD_Arpeggiator");
    EXPECT_FALSE(host.requests[0].load);
    EXPECT_EQ(host.starts[0], "(none)");
    EXPECT_EQ(files.read("k.mod"), part.chunk(0));

    const Path_c start(files.at("Start"));
    part.setParaVal(1, 0, 1);
    mm->handlePartFileIO(&part, 1, tpfioLoad, "Arpeggiator", &start);
    ASSERT_EQ(host.requests.size(), 2u);
    EXPECT_EQ(host.requests[1].title, "Load Arpeggiator Parameters");
    EXPECT_TRUE(host.requests[1].load);
    EXPECT_EQ(host.starts[1], std::string(start));
    EXPECT_EQ(part.getParaVal(1, 0), 612);
    EXPECT_EQ(host.calls.front(), "checkReg Arpeggiator"); // only for the save, which had no start

    host.answer = Path_c(); // cancelled
    mm->handlePartFileIO(&part, 1, tpfioSave, "Arpeggiator", nullptr);
    EXPECT_EQ(files.read("k.mod"), part.chunk(0));
}

#ifndef _WIN32

// Save and load through the chooser, answered as a user would.
class ModuleChooser : public Modules {
protected:
    // Runs the manager's own chooser and installs a hook that records the chooser shown and
    // answers with answer. The hook in place before is kept and put back in TearDown.
    void SetUp() override
    {
        Modules::SetUp();
        host.realChooser = true;
        previous = MacStandIn::setNavHook([this](const MacStandIn::NavChooser& shown) {
            last = shown;
            ++shownCount;
            return answer;
        });
    }
    void TearDown() override { MacStandIn::setNavHook(std::move(previous)); }

    ScopedPreferences prefs;
    MacStandIn::NavHook previous;
    std::string answer;
    MacStandIn::NavChooser last;
    int shownCount = 0;
};

// The save shows a put-file chooser and the load a get-file one. Both look up the module folder
// first, and the load ends with an editor refresh. The chosen folder is stored under the kind's
// key, and it can still be recalled after freshProcess.
TEST_F(ModuleChooser, SaveThenLoadThroughTheChooser)
{
    auto mm = manager(&host);
    ModulePart part(Seq);
    part.setParaVal(0, 0, 555);
    answer = files.at("seq.mod");
    mm->handlePartFileIO(&part, 0, tpfioSave, "Arpeggiator", nullptr);
    EXPECT_EQ(last.kind, MacStandIn::NavChooser::PutFile);
    EXPECT_EQ(last.windowTitle, "Save Arpeggiator Parameters");
    EXPECT_EQ(last.message, "Arpeggiator Parameters");
    EXPECT_EQ(files.read("seq.mod"), part.chunk(0));
    EXPECT_EQ(host.calls, (std::vector<std::string> { "checkReg Arpeggiator" }));

    part.setParaVal(1, 0, 9);
    host.calls.clear();
    mm->handlePartFileIO(&part, 1, tpfioLoad, "Arpeggiator", nullptr);
    EXPECT_EQ(last.kind, MacStandIn::NavChooser::GetFile);
    EXPECT_EQ(last.windowTitle, "Load Arpeggiator Parameters");
    EXPECT_EQ(part.getParaVal(1, 0), 555);
    EXPECT_EQ(host.calls.front(), "checkReg Arpeggiator");
    EXPECT_EQ(host.calls.back(), "updateEditor");

    // The folder of the choice is remembered under the kind's key.
    ScopedPreferences::freshProcess();
    Path_c remembered;
    EXPECT_TRUE(OsLib_c::recallPathCore("mirandeltest_MOD_Arpeggiator", &remembered));
    EXPECT_EQ(remembered, Path_c(files.dir.string()));
}

// Loading the other module's file, or cancelling with an empty answer, leaves the value at 4. The
// chooser is still shown for both cancelled calls, and no call toggles MIDI reception.
TEST_F(ModuleChooser, CancelledOrForeignLoadChangesNothing)
{
    auto mm = manager(&host);
    ModulePart seq(Seq);
    ModulePart learn(Ecs);
    learn.setParaVal(0, 0, 4);
    answer = files.at("seq.mod");
    mm->handlePartFileIO(&seq, 0, tpfioSave, "Arpeggiator", nullptr);
    mm->handlePartFileIO(&learn, 0, tpfioLoad, "ECS", nullptr); // a sequencer file into the learn table
    EXPECT_EQ(learn.getParaVal(0, 0), 4);
    answer.clear();
    const int shown = shownCount;
    mm->handlePartFileIO(&learn, 0, tpfioLoad, "ECS", nullptr);
    mm->handlePartFileIO(&learn, 0, tpfioSave, "ECS", nullptr);
    EXPECT_EQ(shownCount, shown + 2);
    EXPECT_EQ(learn.getParaVal(0, 0), 4);
    for (const std::string& call : host.calls)
        EXPECT_EQ(call.rfind("midi", 0), std::string::npos) << call;
}

// Given a start folder, the chooser opens there and the file is written where chosen. No module
// folder is looked up, and no folder is stored under the key.
TEST_F(ModuleChooser, StartPathOpensThereAndRemembersNothing)
{
    auto mm = manager(&host);
    ModulePart part(Seq);
    std::filesystem::create_directories(files.at("Start"));
    answer = files.at("Start/p.mod");
    const Path_c start(files.at("Start"));
    mm->handlePartFileIO(&part, 0, tpfioSave, "Arpeggiator", &start);
    EXPECT_EQ(last.location, files.at("Start"));
    EXPECT_TRUE(files.exists("Start/p.mod"));
    EXPECT_TRUE(host.calls.empty()); // no module folder looked up
    ScopedPreferences::freshProcess();
    Path_c remembered;
    EXPECT_FALSE(OsLib_c::recallPathCore("mirandeltest_MOD_Arpeggiator", &remembered));
}

#endif

} // namespace
