// The plug-in object's side of MIDI learn: learned controllers write their
// parameters on the audio thread without telling the host, and hand writes
// that need the user, files or the settings store to the idle side; learned
// controllers go out to the host as one controller-change event per call,
// only while the controller mode sends; NRPNs step programs and banks; the
// learn table is the object's own and refuses the entries it excludes.
#ifndef _WIN32

#include "framework/AudioThreadMark.h"
#include "framework/ChunkId.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/Part.h"
#include "framework/SynGloIns.h"
#include "framework/Synth.h"
#include "framework/SysGlo.h"
#include "platform/vst2/AEffect.h"
#include "platform/vst2/VstRecords.h"
#include "tests/support/ScopedPreferences.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<std::array<unsigned char, 4>>* received = nullptr;
std::vector<int>* eventCounts = nullptr;
int automations = 0;

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate)
        ++automations;
    if (opcode != audioMasterProcessEvents || ptr == nullptr)
        return 0;
    const VstEvents* events = static_cast<const VstEvents*>(ptr);
    eventCounts->push_back(events->numEvents);
    for (int i = 0; i < events->numEvents; ++i) {
        const VstMidiEvent* e = reinterpret_cast<const VstMidiEvent*>(events->events[i]);
        EXPECT_EQ(e->type, kVstMidiType);
        EXPECT_EQ(e->byteSize, 32);
        EXPECT_EQ(e->deltaFrames, 0);
        EXPECT_EQ(e->flags, 0);
        EXPECT_EQ(e->noteLength, 0);
        EXPECT_EQ(e->detune, 0);
        std::array<unsigned char, 4> bytes;
        for (int b = 0; b < 4; ++b)
            bytes[static_cast<size_t>(b)] = static_cast<unsigned char>(e->midiData[b]);
        received->push_back(bytes);
    }
    if (events->numEvents == 1) {
        EXPECT_EQ(events->events[1], nullptr);
    }
    return 1;
}

class LearnSynth : public Synth {
public:
    LearnSynth()
        : Synth(hostCallback,
            { .tableEntries = 111,
                .visibleEntries = 49,
                .voices = 1,
                .product = "mirandel",
                .uniqueIds = "QmV0",
                .version = "1.0" })
    {
    }
    // The idle timer's callback would reach the virtual operations while
    // the derived object goes away.
    ~LearnSynth() override { idleTimer.stopTimer(); }
    void initECS() override { }
    void processReplacing(float**, float**, VstInt32) override { }
    void markOpened() { opened = true; }
    void setExcluded(int menu, int other)
    {
        learnMenuEntry = menu;
        learnExcludedEntry = other;
    }
};

class SynthLearn : public testing::Test {
protected:
    SynthLearn()
    {
        received = &bytes;
        eventCounts = &counts;
    }
    ~SynthLearn() override
    {
        received = nullptr;
        eventCounts = nullptr;
    }
    ScopedPreferences prefs;
    std::vector<std::array<unsigned char, 4>> bytes;
    std::vector<int> counts;
};

TEST_F(SynthLearn, ControllerGoesToTheHostOnlyWhileSending)
{
    LearnSynth s;
    s.sendParameterCCCore(2, 20, 64);
    EXPECT_TRUE(counts.empty()) << "not opened";
    s.open();
    s.markOpened();
    s.getSynGlo()->setParaVal(0, SynGlo_c::MidiCCMode, 0);
    s.sendParameterCCCore(2, 20, 64);
    EXPECT_TRUE(counts.empty()) << "receive only";

    s.getSynGlo()->setParaVal(0, SynGlo_c::MidiCCMode, 1);
    s.sendParameterCCCore(2, 20, 64);
    s.sendParameterCCCore(15, 127, 0);
    EXPECT_EQ(counts, (std::vector<int> { 1, 1 }));
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], (std::array<unsigned char, 4> { 0xB2, 20, 64, 0 }));
    EXPECT_EQ(bytes[1], (std::array<unsigned char, 4> { 0xBF, 127, 0, 0 }));
}

TEST_F(SynthLearn, LearnTableIsTheObjectsOwn)
{
    LearnSynth s;
    s.open();
    s.setExcluded(51, 70);
    ECS2_c* ecs = s.getECS2();
    ASSERT_NE(ecs->getParaSet(), nullptr);
    EXPECT_EQ(ecs->getStoreKey(), Qua::String_c("mirandelECS2"));
    ecs->setParaVal(0, ECS2_c::Mode, ECS2_c::ModeLearn);
    for (int entry : { 51, 70 }) {
        ecs->setEditIdx(0, entry);
        unsigned char cc[3] = { 0xB0, 20, 5 };
        s.processMidiCC(cc);
        EXPECT_FALSE(ecs->getByIdx(0, nullptr, nullptr, nullptr, nullptr)) << entry;
    }
    ecs->setEditIdx(0, 7);
    unsigned char cc[3] = { 0xB3, 21, 5 };
    s.processMidiCC(cc);
    int channel = -1, key = -1, instrument = -1, entry = -1;
    ASSERT_TRUE(ecs->getByIdx(0, &channel, &key, &instrument, &entry));
    EXPECT_EQ(channel, 3);
    EXPECT_EQ(key, 21);
    EXPECT_EQ(entry, 7);
}

// A product with a small host parameter table: a knob of the instrument, a
// system setting, a path of the instrument settings and a knob whose entry
// has a reaction.
class Knobs : public Part_c {
public:
    void getParaSetPtr(ParaSet_c** slot, int sets) override
    {
        createParaSet(slot, sets, 2);
        Parameter_c* row = rowToDefine();
        if (row == nullptr)
            return;
        row[0].createNum("Cutoff", "Hz", 0.0f, 0, 1000, 0, 250, 0);
        row[1].createNum("Drive", "dB", 0.0f, 0, 100, 0, 0, 0);
        paraSet->spreadPara();
    }
    int getChunkId() override { return chunkIdOf("KNOB"); }
};

constexpr int CutoffEntry = 3;
constexpr int SettingEntry = 4; // a system setting: written to the settings store
constexpr int PathEntry = 5; // the preset load path: its reaction loads a file
constexpr int LinkedEntry = 6; // its reaction writes the drive
constexpr int DriveEntry = 7;

class TableSynth : public LearnSynth {
public:
    ~TableSynth() override { idleTimer.stopTimer(); }
    void open() override
    {
        if (opened)
            return;
        ++openingCounter;
        Synth::open();
        // The tests run the idle side themselves.
        idleTimer.stopTimer();
        registerFirstModul(nullptr, &knobs, 1, 1, RMG_Global, SaveMode_Always);
        opened = getFlagInitialized();
        EPASTable_c* t = getEPASTable();
        for (int i = 0; opened && i < t->getCount(); ++i)
            t->getEntry(i)->set(i, "-", false, -1, 0, nullptr, -1, false, -1, nullptr);
        if (opened) {
            t->getEntry(CutoffEntry)->set(CutoffEntry, "Cutoff", false, -1, 0, &knobs, 0, false, -1, nullptr);
            t->getEntry(SettingEntry)
                ->set(SettingEntry, "Pad Vel", false, -1, 0, &sysGlo, SysGlo_c::PadVelocity, false, -1,
                    nullptr);
            t->getEntry(PathEntry)->set(
                PathEntry, "Load", false, -1, 0, &synGloIns, SynGloIns_c::PresetLoadPath, false, -1, nullptr);
            t->getEntry(LinkedEntry)
                ->set(LinkedEntry, "Linked", false, -1, 0, &knobs, 0, false, -1,
                    static_cast<EPASReaction_t>(&TableSynth::followDrive));
            t->getEntry(DriveEntry)->set(DriveEntry, "Drive", false, -1, 0, &knobs, 1, false, -1, nullptr);
        }
        openingCounter = 0;
    }
    void followDrive(int, Part_c*, int) { setParameterCore(DriveEntry, &knobs, 0, 1, 0.25f, false); }
    // A module's file menu, as the parts call it; the manager itself is not
    // wanted here.
    void handlePartFileIO(Part_c* part, int instrument, int mode, const char* kind) override
    {
        if (AudioThreadMark_c::isCurrent())
            Synth::handlePartFileIO(part, instrument, mode, kind);
        else
            fileCalls.push_back(mode);
    }
    // The idle side's ring, as the idle routine would run it.
    std::vector<char> runIdleSide()
    {
        std::vector<char> seen;
        HoldData_c cmd;
        while (guiCmdBuffer.unholdEvent(&cmd)) {
            seen.push_back(cmd.command);
            processGuiHoldBufferCmd(cmd);
        }
        return seen;
    }
    void markBlockRan() { framesProcessed.store(1); }
    Knobs knobs;
    std::vector<int> fileCalls;
};

class SynthLearnTable : public SynthLearn {
protected:
    SynthLearnTable()
    {
        automations = 0;
        s.open();
        s.setExcluded(51, 70);
        ecs = s.getECS2();
    }
    // Binds controller cc of channel 0 to entry, as the user would.
    // The learning message writes too; what it left for the idle side is
    // cleared away.
    void learn(int entry, int cc)
    {
        ecs->setParaVal(0, ECS2_c::Mode, ECS2_c::ModeLearn);
        ecs->setEditIdx(0, entry);
        controller(cc, 0);
        ecs->setParaVal(0, ECS2_c::Mode, ECS2_c::ModeOff);
        HoldData_c cmd;
        while (s.getGUICmdBuffer()->unholdEvent(&cmd)) { }
    }
    // One controller message, arriving on the audio thread.
    void controller(int cc, int value, int channel = 0)
    {
        AudioThreadMark_c audio;
        unsigned char bytes[3] = { static_cast<unsigned char>(0xB0 | channel), static_cast<unsigned char>(cc),
            static_cast<unsigned char>(value) };
        s.processMidiCC(bytes);
    }
    TableSynth s;
    ECS2_c* ecs = nullptr;
};

TEST_F(SynthLearnTable, LearnedControllerWritesInPlaceAndTellsNobody)
{
    learn(CutoffEntry, 20);
    s.markBlockRan();
    controller(20, 127);
    EXPECT_FLOAT_EQ(s.knobs.getPara01(0, 0), 1.0f);
    controller(20, 0);
    EXPECT_FLOAT_EQ(s.knobs.getPara01(0, 0), 0.0f);
    controller(21, 127);
    EXPECT_FLOAT_EQ(s.knobs.getPara01(0, 0), 0.0f) << "another controller";
    HoldData_c cmd;
    EXPECT_FALSE(s.getRTCmdBuffer()->unholdEvent(&cmd)) << "no 'Y' for a learned write";
    EXPECT_EQ(automations, 0);

    learn(LinkedEntry, 22);
    controller(22, 127);
    EXPECT_FLOAT_EQ(s.knobs.getPara01(0, 1), 0.25f) << "the entry's reaction ran";
}

// The system settings go to the settings store, a path's reaction loads a
// file: on the audio thread the write only queues, the idle side makes it.
TEST_F(SynthLearnTable, WritesThatNeedTheIdleSideWaitForIt)
{
    learn(SettingEntry, 30);
    learn(PathEntry, 31);
    const float setting = s.getSysGlo()->getPara01(0, SysGlo_c::PadVelocity);
    controller(30, 127);
    controller(31, 127);
    EXPECT_EQ(s.getSysGlo()->getPara01(0, SysGlo_c::PadVelocity), setting);
    EXPECT_EQ(s.runIdleSide(), (std::vector<char> { 'W', 'W' }));
    EXPECT_FLOAT_EQ(s.getSysGlo()->getPara01(0, SysGlo_c::PadVelocity), 1.0f);

    // A module's file menu reached from the audio thread is a command too.
    {
        AudioThreadMark_c audio;
        s.handlePartFileIO(&s.knobs, 0, 1, "Knobs");
    }
    EXPECT_TRUE(s.fileCalls.empty());
    EXPECT_EQ(s.runIdleSide(), (std::vector<char> { 'F' }));
    EXPECT_EQ(s.fileCalls, (std::vector<int> { 1 }));
}

// A write queued for the idle side whose entry no longer names the part is
// dropped there.
TEST_F(SynthLearnTable, StaleIdleWriteIsDropped)
{
    learn(SettingEntry, 30);
    controller(30, 127);
    s.getEPASTable()
        ->getEntry(SettingEntry)
        ->set(SettingEntry, "Cutoff", false, -1, 0, &s.knobs, 0, false, -1, nullptr);
    const float setting = s.getSysGlo()->getPara01(0, SysGlo_c::PadVelocity);
    const float knob = s.knobs.getPara01(0, 0);
    EXPECT_EQ(s.runIdleSide(), (std::vector<char> { 'W' }));
    EXPECT_EQ(s.getSysGlo()->getPara01(0, SysGlo_c::PadVelocity), setting);
    EXPECT_EQ(s.knobs.getPara01(0, 0), knob);
}

// The 'Y' command sends the learned controllers of one entry, or of all.
TEST_F(SynthLearnTable, YCommandSendsTheLearnedControllers)
{
    learn(CutoffEntry, 20);
    learn(DriveEntry, 21);
    s.getSynGlo()->setParaVal(0, SynGlo_c::MidiCCMode, 1);
    s.knobs.setPara01(0, 0, 1.0f);
    s.knobs.setPara01(0, 1, 0.0f);
    s.processRTCmd(HoldData_c('Y', 0, CutoffEntry));
    EXPECT_EQ(bytes, (std::vector<std::array<unsigned char, 4>> { { 0xB0, 20, 127, 0 } }));
    bytes.clear();
    s.processRTCmd(HoldData_c('Y', -1, -1));
    EXPECT_EQ(
        bytes, (std::vector<std::array<unsigned char, 4>> { { 0xB0, 20, 127, 0 }, { 0xB0, 21, 0, 0 } }));
}

// NRPNs 1024..1027 step program and bank from a value of 64; nothing below.
TEST_F(SynthLearnTable, NrpnsStepProgramAndBank)
{
    // The load itself is the idle side's: it checks the program and bank.
    const int program = s.getSynGloIns()->getParaVal(0, SynGloIns_c::Program);
    const int bank = s.getSynGloIns()->getParaVal(0, SynGloIns_c::Bank);
    const struct {
        int number, value;
        std::vector<char> commands;
        int b;
    } cases[] = {
        { 1025, 63, {}, 0 },
        { 1024, 64, { 'M' }, program - 1 },
        { 1025, 127, { 'M' }, program + 1 },
        { 1026, 64, { 'N' }, bank - 1 },
        { 1027, 64, { 'N' }, bank + 1 },
        { 1028, 127, {}, 0 },
    };
    for (const auto& c : cases) {
        controller(99, c.number >> 7);
        controller(98, c.number & 0x7F);
        controller(6, c.value);
        std::vector<char> seen;
        HoldData_c cmd;
        while (s.getGUICmdBuffer()->unholdEvent(&cmd)) {
            seen.push_back(cmd.command);
            EXPECT_EQ(cmd.a, 0);
            EXPECT_EQ(cmd.b, c.b) << c.number;
        }
        EXPECT_EQ(seen, c.commands) << c.number << " " << c.value;
    }
}

} // namespace

#endif
