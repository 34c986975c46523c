// The host's chunks through the plug-in's entry: bank and preset chunks
// round trip byte for byte, and hostile chunks are refused with the state
// left as it was. Windows builds have no body of the file chooser yet,
// which the plug-in object needs to link.
#ifndef _WIN32

#include "foundation/FourCC.h"
#include "foundation/MemC.h"
#include "framework/AudioMessages.h"
#include "framework/AudioThreadMark.h"
#include "platform/macos/StandIn.h"
#include "tests/framework/ChunkSynth.h"
#include "tests/support/ScopedPreferences.h"

#include <Carbon/Carbon.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace synth_chunks_test {

int32_t wordAt(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void putWord(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

struct Block {
    int32_t id;
    size_t at;
    int32_t size;
};

// The top-level blocks of a well-formed chunk.
std::vector<Block> blocksOf(const std::vector<uint8_t>& b)
{
    std::vector<Block> out;
    for (size_t at = 0; at + 12 <= b.size();) {
        int32_t size = wordAt(b, at + 4);
        if (wordAt(b, at + 8) < 0)
            size = ParaSetMCFACT_c::decodeInt32(size);
        out.push_back({ wordAt(b, at), at, size });
        if (size < 12)
            break;
        at += (static_cast<size_t>(size) + 3) & ~size_t(3);
    }
    return out;
}

const Block* find(const std::vector<Block>& blocks, const char* id)
{
    const int32_t want = static_cast<int32_t>(fourCC(id));
    for (const Block& b : blocks)
        if (b.id == want)
            return &b;
    return nullptr;
}

class SynthChunks : public ::testing::Test {
protected:
    void SetUp() override
    {
        synth = std::make_unique<ChunkSynth>();
        synth->start();
        ASSERT_TRUE(synth->isOpened());
        ASSERT_TRUE(synth->plain.getParaSet() != nullptr);
        ASSERT_TRUE(synth->mixed.getParaSet() != nullptr);
    }
    void TearDown() override
    {
        if (synth)
            synth->close();
    }

    // Values that differ from every default.
    void setState(int amount, const char* name)
    {
        synth->plain.getParaSet()->setParaVal(0, ChunkTestModule::Amount, amount);
        synth->plain.getParaSet()->setParaCharPtr(0, ChunkTestModule::Name, name);
        synth->mixed.getParaSet()->setParaVal(0, ChunkTestModule::Amount, amount + 1);
        synth->mixed.getParaSet()->setParaOn(0, ChunkTestModule::Switch, true);
        synth->fxModule.getParaSet()->setParaVal(0, ChunkTestModule::Amount, amount + 2);
        synth->global.getParaSet()->setParaVal(0, ChunkTestModule::Amount, amount + 3);
        synth->getSynGloIns()->setParaVal(0, SynGloIns_c::Program, 7);
    }
    int amount() { return synth->plain.getParaSet()->getParaVal(0, ChunkTestModule::Amount); }
    // The preset chunk of amount 55 with its second block renamed to an id
    // and order no module reads (ZZZ9, order 3).
    std::vector<uint8_t> presetWithUnknownBlock()
    {
        setState(55, "known");
        std::vector<uint8_t> preset = synth->chunk(true);
        const std::vector<Block> blocks = blocksOf(preset);
        putWord(preset, blocks[1].at, chunkIdOf("ZZZ9"));
        putWord(preset, blocks[1].at + 4, blocks[1].size);
        putWord(preset, blocks[1].at + 8, 3);
        return preset;
    }

    ScopedPreferences preferences;
    std::unique_ptr<ChunkSynth> synth;
};

TEST_F(SynthChunks, BankRoundTripsByteForByte)
{
    setState(321, "first");
    const std::vector<uint8_t> bank = synth->chunk(false);
    ASSERT_FALSE(bank.empty());

    const std::vector<Block> blocks = blocksOf(bank);
    std::vector<int32_t> ids;
    for (const Block& b : blocks)
        ids.push_back(b.id);
    EXPECT_EQ(ids,
        (std::vector<int32_t> { chunkIdOf("SYG0"), chunkIdOf("SYG1"), chunkIdOf("TSG1"), chunkIdOf("TUN0"),
            chunkIdOf("PROG"), chunkIdOf("FXPG") }));
    EXPECT_EQ(blocks.back().at + static_cast<size_t>(blocks.back().size), bank.size());

    setState(5, "second");
    EXPECT_EQ(synth->load(bank, false), static_cast<VstIntPtr>(bank.size()));
    EXPECT_EQ(amount(), 321);
    EXPECT_EQ(synth->mixed.getParaSet()->getParaVal(0, ChunkTestModule::Amount), 322);
    EXPECT_EQ(synth->fxModule.getParaSet()->getParaVal(0, ChunkTestModule::Amount), 323);
    EXPECT_EQ(synth->global.getParaSet()->getParaVal(0, ChunkTestModule::Amount), 324);
    EXPECT_EQ(synth->getSynGloIns()->getParaVal(0, SynGloIns_c::Program), 7);
    EXPECT_TRUE(synth->isStateLoaded());
    EXPECT_EQ(synth->chunk(false), bank);
    EXPECT_TRUE(synth->messages.empty());
}

TEST_F(SynthChunks, PresetRoundTripsAndTouchesOnlyTheProgram)
{
    setState(77, "preset");
    const std::vector<uint8_t> preset = synth->chunk(true);
    ASSERT_FALSE(preset.empty());
    // The instrument modules' blocks, the scrambled one with its negative order.
    const std::vector<Block> blocks = blocksOf(preset);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].id, chunkIdOf("TSP1"));
    EXPECT_EQ(blocks[1].id, chunkIdOf("TSM1"));
    EXPECT_LT(wordAt(preset, blocks[1].at + 8), 0);

    setState(9, "other");
    EXPECT_EQ(synth->load(preset, true), static_cast<VstIntPtr>(preset.size()));
    EXPECT_EQ(amount(), 77);
    EXPECT_EQ(synth->mixed.getParaSet()->getParaVal(0, ChunkTestModule::Amount), 78);
    // Not part of a program.
    EXPECT_EQ(synth->global.getParaSet()->getParaVal(0, ChunkTestModule::Amount), 12);
    EXPECT_EQ(synth->chunk(true), preset);
    EXPECT_GE(synth->getLastSetChunkTime(), 0u);
}

TEST_F(SynthChunks, BankLoadKeepsTheAudioThreadOutThroughout)
{
    setState(40, "x");
    const std::vector<uint8_t> bank = synth->chunk(false);
    synth->plain.watch = synth.get();
    synth->plain.reactionsWhileRunning = 0;
    ASSERT_GT(synth->load(bank, false), 0);
    EXPECT_EQ(synth->plain.reactionsWhileRunning, 0);
    EXPECT_FALSE(synth->isLoading());
}

// A program memory block that no module reads is named to the user later,
// by the idle side; the blocks before it stay applied.
TEST_F(SynthChunks, UnknownProgramBlockIsReportedByTheIdleSide)
{
    const std::vector<uint8_t> preset = presetWithUnknownBlock();
    setState(1, "x");
    EXPECT_GT(synth->load(preset, true), 0);
    EXPECT_EQ(amount(), 55);
    synth->SynthIdle();
    ASSERT_EQ(synth->messages.size(), 1u);
    EXPECT_EQ(synth->messages[0], "Quarvel Load Error|format mismatch ZZZ9 (ZZZ9) Order 3");
}

// How a bank is damaged: the block it hits, the offset in that block and
// the word written there (or a cut of the chunk at that offset).
struct Damage {
    const char* name;
    const char* block;
    size_t offset;
    int32_t word;
    bool cut;
    const char* message;
};

class HostileBank : public SynthChunks, public ::testing::WithParamInterface<Damage> { };

TEST_P(HostileBank, IsRefusedAndLeavesTheStateAsItWas)
{
    const Damage& d = GetParam();
    setState(600, "good");
    std::vector<uint8_t> bank = synth->chunk(false);
    const std::vector<Block> blocks = blocksOf(bank);
    const Block* target = find(blocks, d.block);
    ASSERT_NE(target, nullptr);
    if (d.cut)
        bank.resize(target->at + d.offset);
    else
        putWord(bank, target->at + d.offset, d.word);

    setState(3, "kept");
    const std::vector<uint8_t> before = synth->chunk(false);
    synth->messages.clear();
    EXPECT_EQ(synth->load(bank, false), 0);
    EXPECT_EQ(synth->chunk(false), before);
    EXPECT_EQ(amount(), 3);
    EXPECT_FALSE(synth->isLoading());
    synth->SynthIdle();
    if (d.message != nullptr) {
        ASSERT_EQ(synth->messages.size(), 1u);
        EXPECT_EQ(synth->messages[0], d.message + std::to_string(target->size));
    } else {
        EXPECT_TRUE(synth->messages.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Chunks, HostileBank,
    ::testing::Values(Damage { "ProgramSize0", "PROG", 4, 0, false, nullptr },
        Damage { "ProgramSize11", "PROG", 4, 11, false, nullptr },
        Damage { "ProgramSizePastData", "PROG", 4, 1 << 20, false, nullptr },
        Damage { "ProgramSizeMax", "PROG", 4, 0x7FFFFFFF, false, nullptr },
        Damage { "InnerSize0", "PROG", 12 + 4, 0, false, nullptr },
        Damage { "InnerSize11", "PROG", 12 + 4, 11, false, nullptr },
        Damage { "InnerSizeMax", "PROG", 12 + 4, 0x7FFFFFFF, false, nullptr },
        Damage { "SettingsSizeMax", "SYG1", 4, 0x7FFFFFFF, false, nullptr },
        Damage { "SettingsNegativeOrder", "SYG1", 8, -1, false, nullptr },
        Damage { "TuningNegativeOrderMin", "TUN0", 8, INT32_MIN, false, nullptr },
        Damage { "UnknownId", "TSG1", 0, chunkIdOf("QQQ1"), false,
            "Bank Load Error|format mismatch QQQ1 Order 0 Size " },
        Damage { "ModuleOrderNotRegistered", "TSG1", 8, 5, false,
            "Bank Load Error|format mismatch TSG1 Order 5 Size " },
        Damage { "CutInGlobalHeader", "SYG0", 8, 0, true, nullptr },
        Damage { "CutInSettings", "SYG1", 20, 0, true, nullptr },
        Damage { "CutInModule", "TSG1", 16, 0, true, nullptr },
        Damage { "CutInTuning", "TUN0", 16, 0, true, nullptr },
        Damage { "CutInProgram", "PROG", 30, 0, true, nullptr },
        Damage { "CutInFxProgram", "FXPG", 20, 0, true, nullptr }),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(SynthChunks, HostilePresetIsRefusedWhole)
{
    setState(8, "good");
    const std::vector<uint8_t> good = synth->chunk(true);
    const std::vector<Block> blocks = blocksOf(good);
    for (int32_t word : { 0, 11, 1 << 20, 0x7FFFFFFF }) {
        std::vector<uint8_t> bad = good;
        putWord(bad, blocks[1].at + 4, word);
        putWord(bad, blocks[1].at + 8, 0);
        setState(4, "kept");
        EXPECT_EQ(synth->load(bad, true), 0) << word;
        EXPECT_EQ(amount(), 4) << word;
    }
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(blocks[1].at + 20));
    EXPECT_EQ(synth->load(cut, true), 0);
    EXPECT_EQ(amount(), 4);
    EXPECT_LE(synth->load({}, true), 0);
    EXPECT_EQ(synth->load({}, false), 0);
    EXPECT_EQ(amount(), 4);
}

// A bank chunk handed over as a preset holds no block a program reads: it
// is refused before the program is reset, so nothing of the state changes.
TEST_F(SynthChunks, BankInThePresetSlotIsRefusedAndChangesNothing)
{
    setState(600, "bank");
    const std::vector<uint8_t> bank = synth->chunk(false);
    setState(3, "kept");
    const std::vector<uint8_t> bankBefore = synth->chunk(false);
    const std::vector<uint8_t> presetBefore = synth->chunk(true);
    synth->messages.clear();
    EXPECT_EQ(synth->load(bank, true), 0);
    EXPECT_EQ(amount(), 3);
    EXPECT_EQ(synth->chunk(true), presetBefore);
    EXPECT_EQ(synth->chunk(false), bankBefore);
    synth->SynthIdle();
    EXPECT_TRUE(synth->messages.empty());
}

// A preset chunk handed over as a bank is a bank of module blocks only: the
// program's modules are read and the settings it lacks go to their defaults.
TEST_F(SynthChunks, PresetInTheBankSlotLoadsItsModules)
{
    setState(77, "preset");
    const std::vector<uint8_t> preset = synth->chunk(true);
    setState(9, "other");
    EXPECT_EQ(synth->load(preset, false), static_cast<VstIntPtr>(preset.size()));
    EXPECT_EQ(amount(), 77);
    EXPECT_EQ(synth->mixed.getParaSet()->getParaVal(0, ChunkTestModule::Amount), 78);
    EXPECT_EQ(synth->chunk(true), preset);
}

// A global module of 40 tables of 32767 numbers: more than a bank may hold.
class BigModule : public Part_c {
public:
    int getChunkId() override { return chunkIdOf("BIG1"); }
    void getParaSetPtr(ParaSet_c** slot, int sets) override
    {
        createParaSet(slot, sets, 40);
        if (Parameter_c* p = rowToDefine())
            for (int c = 0; c < 40; ++c)
                p[c].createFloatArray("Table", 32767);
    }
};

TEST(SynthChunksSize, BankThatWouldNotFitIsNotWritten)
{
    ScopedPreferences preferences;
    BigModule big;
    ChunkSynth synth;
    synth.extra = &big;
    synth.start();
    ASSERT_TRUE(synth.isOpened());
    ASSERT_NE(big.getParaSet(), nullptr);
    void* data = nullptr;
    EXPECT_EQ(synth.getBlockChunk(&data, 0, 0, 0, 0, true, true, true), 0);
    EXPECT_TRUE(synth.chunk(false).empty());
    // Without the global modules it fits.
    EXPECT_GT(synth.getBlockChunk(&data, 0, 0, 0, 0, true, false, true), 0);
    synth.close();
}

// Bank loads while the audio thread keeps calling the block: the load waits
// for a running block, no block runs into it, and blocks run again after it.
TEST(SynthChunksConcurrency, BankLoadsAndAudioBlocksNeverOverlap)
{
    ScopedPreferences preferences;
    ChunkSynth synth;
    synth.start();
    ASSERT_TRUE(synth.isOpened());
    synth.plain.watch = &synth;
    const std::vector<uint8_t> bank = synth.chunk(false);
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        float in[2][64] = {};
        float out[2][64] = {};
        float* inputs[2] = { in[0], in[1] };
        float* outputs[2] = { out[0], out[1] };
        while (!stop.load())
            synth.processReplacing(inputs, outputs, 64);
    });
    for (int i = 0; i < 20; ++i)
        EXPECT_GT(synth.load(bank, false), 0);
    const uint32_t framesBefore = synth.getFramesProcessed();
    // A bank load leaves the outputs to be validated again, which the idle
    // side does once a block has asked for it.
    for (int wait = 0; wait < 2000 && synth.getFramesProcessed() == framesBefore; ++wait) {
        synth.SynthIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.store(true);
    audio.join();
    EXPECT_NE(synth.getFramesProcessed(), framesBefore);
    EXPECT_EQ(synth.plain.reactionsWhileRunning, 0);
    synth.close();
}

// The messages as the user sees them: through the alert of the system's
// message, on a thread that is not the audio thread.
class SynthMessages : public SynthChunks {
protected:
    void SetUp() override
    {
        SynthChunks::SetUp();
        synth->toTheUser = true;
        MacStandIn::setAlertHook([this](const MacStandIn::Alert& alert) {
            std::lock_guard<std::mutex> lock(guard);
            shown.push_back(alert.message + "|" + alert.explanation);
            onAudioThread = onAudioThread || AudioThreadMark_c::isCurrent();
            return kAlertStdAlertOKButton;
        });
    }
    void TearDown() override
    {
        MacStandIn::setAlertHook(nullptr);
        SynthChunks::TearDown();
    }
    std::vector<std::string> seen()
    {
        std::lock_guard<std::mutex> lock(guard);
        return shown;
    }

    std::mutex guard;
    std::vector<std::string> shown;
    bool onAudioThread = false;
};

TEST_F(SynthMessages, APresetThatCannotBeLoadedIsNamed)
{
    SynGloIns_c* ins = synth->getSynGloIns();
    ins->setParaPath(0, SynGloIns_c::PresetLoadPath, Tool::Disk::Path_c("/nowhere/Gone.fxp"));
    synth->postprocessParaChange(0, ins, SynGloIns_c::PresetLoadPath);
    EXPECT_EQ(seen(),
        std::vector<std::string> { "Quarvel Load Error|Could not load this preset!\n/nowhere/Gone.fxp" });
}

TEST_F(SynthMessages, AnUnknownProgramBlockIsNamedByTheIdleSide)
{
    const std::vector<uint8_t> preset = presetWithUnknownBlock();
    EXPECT_GT(synth->load(preset, true), 0);
    EXPECT_TRUE(seen().empty());
    synth->SynthIdle();
    EXPECT_EQ(seen(), std::vector<std::string> { "Quarvel Load Error|format mismatch ZZZ9 (ZZZ9) Order 3" });
}

TEST_F(SynthMessages, AnUnknownBankBlockIsNamedAtOnce)
{
    std::vector<uint8_t> bank = synth->chunk(false);
    const std::vector<Block> blocks = blocksOf(bank);
    const Block* module = find(blocks, "TSG1");
    ASSERT_NE(module, nullptr);
    putWord(bank, module->at, chunkIdOf("QQQ1"));
    EXPECT_EQ(synth->load(bank, false), 0);
    EXPECT_EQ(seen(),
        std::vector<std::string> {
            "Bank Load Error|format mismatch QQQ1 Order 0 Size " + std::to_string(module->size) });
}

// The audio thread hands its message to the idle side, which shows it; a
// message finds room even after the idle side has shown many.
TEST_F(SynthMessages, AMessageOfTheAudioThreadIsShownByTheIdleSide)
{
    for (int round = 0; round < 2 * AudioMessages_c::Slots; ++round) {
        std::thread([this, round] {
            AudioThreadMark_c audio;
            synth->tellUserSafe("Quarvel", ("late " + std::to_string(round)).c_str());
        }).join();
        synth->SynthIdle();
    }
    const std::vector<std::string> all = seen();
    ASSERT_EQ(all.size(), static_cast<size_t>(2 * AudioMessages_c::Slots));
    EXPECT_EQ(all.front(), "Quarvel|late 0");
    EXPECT_FALSE(onAudioThread);
}

// More messages than slots before the idle side comes: the first ones are
// shown, the rest dropped, and nothing is shown on the audio thread.
TEST_F(SynthMessages, TheAudioThreadDropsMessagesBeyondItsSlots)
{
    std::thread([this] {
        AudioThreadMark_c audio;
        for (int i = 0; i < AudioMessages_c::Slots + 3; ++i)
            synth->tellUserSafe("Quarvel", std::string(400, 'x').c_str());
    }).join();
    EXPECT_TRUE(seen().empty());
    synth->SynthIdle();
    const std::vector<std::string> all = seen();
    ASSERT_EQ(all.size(), static_cast<size_t>(AudioMessages_c::Slots));
    EXPECT_EQ(all[0], "Quarvel|" + std::string(AudioMessages_c::TextBytes - 1, 'x'));
    EXPECT_FALSE(onAudioThread);
}

} // namespace synth_chunks_test

#endif
