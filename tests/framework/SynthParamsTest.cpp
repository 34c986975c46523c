// Host and editor parameter access on the plug-in object, driven where a
// host drives it: through the object's AEffect record. The product here has
// the sizes of the real one: 111 table entries, 49 of them visible to the
// host, host indexes 128 apart per instrument.
#ifndef _WIN32

#include "framework/AudioThreadMark.h"
#include "framework/ChunkId.h"
#include "framework/Instrument.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/Part.h"
#include "framework/Synth.h"
#include "platform/vst2/AEffect.h"
#include "tests/support/JobThread.h"
#include "tests/support/LockProbe.h"
#include "tests/support/ScopedPreferences.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace synth_params_test {

std::string hostProduct = "mirandel test host";
// The host's automation calls: (index, value).
std::vector<std::pair<int, float>> automated;
// The controllers the object sent the host: status, number, value.
std::vector<std::array<unsigned char, 3>> sentControllers;

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float opt)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate)
        automated.emplace_back(index, opt);
    if (opcode == audioMasterProcessEvents && ptr != nullptr) {
        const VstEvents* events = static_cast<const VstEvents*>(ptr);
        for (int i = 0; i < events->numEvents; ++i) {
            const VstMidiEvent* m = reinterpret_cast<const VstMidiEvent*>(events->events[i]);
            sentControllers.push_back({ static_cast<unsigned char>(m->midiData[0]),
                static_cast<unsigned char>(m->midiData[1]), static_cast<unsigned char>(m->midiData[2]) });
        }
    }
    if (opcode == audioMasterGetProductString && ptr != nullptr) {
        std::strcpy(static_cast<char*>(ptr), hostProduct.c_str());
        return 1;
    }
    return 0;
}

// Three parameters of every instrument memory; counts its cache calls.
class Knobs : public Part_c {
public:
    void getParaSetPtr(ParaSet_c** slot, int sets) override
    {
        createParaSet(slot, sets, 3);
        Parameter_c* row = rowToDefine();
        if (row == nullptr)
            return;
        row[0].createNum("Cutoff", "Hz", 0.0f, 0, 1000, 0, 250, 0);
        row[1].createNum("Drive", "dB", 0.0f, 0, 24, 0, 0, 0);
        row[2].createOnOff("Power", 1);
        paraSet->spreadPara();
    }
    int getChunkId() override { return chunkIdOf("KNOB"); }
    void cachePara(CacheReason_t, int, int) override { caches.fetch_add(1); }
    std::atomic<int> caches { 0 };
};

constexpr int Entries = 111;
constexpr int Visible = 49;
constexpr int Stride = 128;
constexpr int CutoffEntry = 3; // edit instrument's cutoff, shown on the global display
constexpr int DriveEntry = 7; // linked with the cutoff
constexpr int LongNameEntry = 9;
constexpr int HiddenEntry = 10;
constexpr int ReadOnlyEntry = 11;
constexpr int MuteEntry = 20;
constexpr int SoloEntry = 21;
constexpr int FixedEntry = 30; // instrument 1's cutoff
constexpr int LoadActivityEntry = 48;
constexpr int InvisibleEntry = 49;
constexpr int DisplayEntry = 52;
constexpr int ReactionEntry = 60; // its reaction writes the drive

template <typename Slot> class ParamSynthT : public Synth {
public:
    static Shape shapeOf(int instruments)
    {
        return { .instrumentMemories = instruments,
            .tableEntries = Entries,
            .visibleEntries = Visible,
            .stride = Stride,
            .instruments = instruments,
            .product = "Test",
            .uniqueIds = "Tst0",
            .version = "1.0.0" };
    }
    explicit ParamSynthT(int instruments)
        : Synth(hostCallback, shapeOf(instruments))
        , slots(static_cast<size_t>(instruments))
    {
    }
    ~ParamSynthT() override { idleTimer.stopTimer(); }
    // The idle routine counts the global display down; a test that counts
    // it itself stops the timer first.
    void stopIdleTimer() { idleTimer.stopTimer(); }

    void initECS() override { }

    void open() override
    {
        if (opened)
            return;
        ++openingCounter;
        Synth::open();
        for (int i = 0; insTab != nullptr && i < numIns; ++i)
            insTab[i] = &slots[static_cast<size_t>(i)];
        registerFirstModul(nullptr, &knobs, 1, 1, RMG_Instrument, SaveMode_Always);
        opened = getFlagInitialized();
        if (opened) {
            fill();
            validateOutputs();
        }
        openingCounter = 0;
    }

    void fill()
    {
        EPASTable_c* t = getEPASTable();
        for (int i = 0; i < Entries; ++i)
            t->getEntry(i)->set(i, "-", false, -1, 0, nullptr, -1, false, -1, nullptr);
        t->getEntry(CutoffEntry)->set(CutoffEntry, "Cutoff", true, -1, 0, &knobs, 0, false, -1, nullptr);
        t->getEntry(DriveEntry)->set(DriveEntry, "Drive", false, -1, 0, &knobs, 1, false, -1, nullptr);
        t->getEntry(LongNameEntry)
            ->set(LongNameEntry, "A name far longer than any host's buffer holds", false, -1, 0, &knobs, 2,
                false, -1, nullptr);
        t->getEntry(HiddenEntry)->set(HiddenEntry, "", false, -1, 0, &knobs, 2, false, -1, nullptr);
        t->getEntry(ReadOnlyEntry)->set(ReadOnlyEntry, "Power", false, -1, 0, &knobs, 2, true, -1, nullptr);
        t->getEntry(MuteEntry)->set(
            MuteEntry, "Mute", false, -1, 0, &synGloIns, SynGloIns_c::Mute, false, -1, nullptr);
        t->getEntry(SoloEntry)->set(
            SoloEntry, "Solo", false, -1, 0, &synGloIns, SynGloIns_c::Solo, false, -1, nullptr);
        if (numIns > 1)
            t->getEntry(FixedEntry)->set(FixedEntry, "Cutoff 2", false, 1, 0, &knobs, 0, false, -1, nullptr);
        t->getEntry(LoadActivityEntry)
            ->set(LoadActivityEntry, "Load", false, -1, 0, &knobs, 1, false, -1, nullptr);
        t->getEntry(InvisibleEntry)
            ->set(InvisibleEntry, "Inner", false, -1, 0, &knobs, 1, false, -1, nullptr);
        t->getEntry(DisplayEntry)
            ->set(DisplayEntry, "Display", false, 0, 0, &synGloIns, SynGloIns_c::GlobalDisplay, true, -1,
                nullptr);
        t->getEntry(ReactionEntry)
            ->set(ReactionEntry, "Linked", false, -1, 0, &knobs, 0, false, -1,
                static_cast<EPASReaction_t>(&ParamSynthT::followDrive));
        loadActivityEntry = LoadActivityEntry;
        storeInEPASAddMut(CutoffEntry, DriveEntry);
        defineGlobalDisplay(DisplayEntry, 0, numIns, 0, 3);
    }

    // The product's reaction to the cutoff writes on: a nested write, inside
    // the outer one's lock.
    void postprocessParaChange(int set, Part_c* part, int column) override
    {
        Synth::postprocessParaChange(set, part, column);
        if (nestDrive.load() && part == &knobs && column == 0)
            setParameterCore(DriveEntry, &knobs, set, 1, 0.75f, false);
    }

    // An entry's reaction, run after its write.
    void followDrive(int, Part_c*, int)
    {
        int ins = -1;
        Part_c* part = nullptr;
        int parameter = -1;
        getPartParaIdx(DriveEntry, &part, &parameter, &ins);
        setParameterCore(DriveEntry, part, ins, parameter, 0.75f, false);
    }

    void editorSetDirty(int local, bool) override
    {
        dirtyCount.fetch_add(1);
        if (recordDirty)
            dirty.push_back(local);
    }

    float knob(int instrument, int column) { return knobs.getPara01(instrument, column); }
    std::string globalText(int instrument)
    {
        char text[256] = {};
        synGloIns.getParaCharPtr(instrument, SynGloIns_c::GlobalDisplay, text, sizeof text);
        return text;
    }
    bool displayActive() { return synGloIns.getParaOn(0, 38); }
    Slot& slot(int i) { return slots[static_cast<size_t>(i)]; }

    Knobs knobs;
    std::deque<Slot> slots;
    std::atomic<bool> nestDrive { false };
    std::vector<int> dirty;
    bool recordDirty = true;
    std::atomic<int> dirtyCount { 0 };
};

using ParamSynth = ParamSynthT<PartGroup_c>;

class SynthParams : public testing::Test {
protected:
    void SetUp() override { hostProduct = "mirandel test host"; }
    static void start(Synth& s)
    {
        s.getAeffect()->dispatcher(s.getAeffect(), effOpen, 0, 0, nullptr, 0.0f);
        s.getAeffect()->dispatcher(s.getAeffect(), effMainsChanged, 0, 1, nullptr, 0.0f);
        ASSERT_TRUE(s.isOpened());
    }
    static void block(Synth& s)
    {
        float in[2][16] = {};
        float out[2][16] = {};
        float* ins[2] = { in[0], in[1] };
        float* outs[2] = { out[0], out[1] };
        s.getAeffect()->processReplacing(s.getAeffect(), ins, outs, 16);
    }
    static std::vector<HoldData_c> drainAudioRing(Synth& s)
    {
        std::vector<HoldData_c> out;
        HoldData_c cmd;
        while (s.getRTCmdBuffer()->unholdEvent(&cmd))
            out.push_back(cmd);
        return out;
    }
    ScopedPreferences prefs;
};

// Which host writes reach the parameter: only visible locals, never the
// load-activity entry; the instrument of the index clamped to the ones there.
TEST_F(SynthParams, HostWritesFollowTheHostIndex)
{
    const struct {
        int instruments, h, instrument, column;
        bool written;
    } cases[] = {
        { 1, CutoffEntry, 0, 0, true },
        { 1, LoadActivityEntry, 0, 1, false },
        { 1, InvisibleEntry, 0, 1, false },
        { 1, Stride + CutoffEntry, 0, 0, true }, // one instrument: clamped
        { 3, Stride + CutoffEntry, 1, 0, true },
        { 3, 7 * Stride + CutoffEntry, 2, 0, true },
        { 3, -Stride + CutoffEntry, 0, 0, false }, // negative local: no entry
        { 3, ReadOnlyEntry, 0, 2, false },
        { 3, FixedEntry, 1, 0, true }, // fixed instrument, whatever the index says
        { 3, 2 * Stride + FixedEntry, 1, 0, true },
    };
    for (const auto& c : cases) {
        ParamSynth s(c.instruments);
        start(s);
        AEffect* e = s.getAeffect();
        const float before = s.knob(c.instrument, c.column);
        // The record refuses indexes past the ones it announces; the object
        // itself clamps the instrument.
        if (c.h < e->numParams)
            e->setParameter(e, c.h, 0.5f);
        else
            s.setParameter(c.h, 0.5f);
        if (c.written) {
            EXPECT_FLOAT_EQ(s.knob(c.instrument, c.column), 0.5f) << c.h;
            EXPECT_FLOAT_EQ(s.getParameter(c.h), 0.5f) << c.h;
        } else {
            EXPECT_EQ(s.knob(c.instrument, c.column), before) << c.h;
        }
    }
}

TEST_F(SynthParams, NothingIsWrittenOrReadBeforeOpen)
{
    ParamSynth s(1);
    AEffect* e = s.getAeffect();
    e->setParameter(e, CutoffEntry, 0.5f);
    EXPECT_EQ(e->getParameter(e, CutoffEntry), 0.0f);
    EXPECT_EQ(s.knob(0, 0), 0.0f);
    // A non-finite value is refused.
    start(s);
    const float before = s.knob(0, 0);
    e->setParameter(e, CutoffEntry, std::numeric_limits<float>::quiet_NaN());
    e->setParameter(e, CutoffEntry, std::numeric_limits<float>::infinity());
    EXPECT_EQ(s.knob(0, 0), before);
}

// The writing part and every part on its set recompute; the editor hears of
// the entry and its links; the learned controllers follow only once the
// audio thread has run.
TEST_F(SynthParams, WriteReachesPartsEditorLinksAndAudioThread)
{
    ParamSynth s(1);
    start(s);
    AEffect* e = s.getAeffect();
    s.dirty.clear();
    e->setParameter(e, CutoffEntry, 0.25f);
    EXPECT_EQ(s.dirty, (std::vector<int> { CutoffEntry, DriveEntry }));
    EXPECT_TRUE(drainAudioRing(s).empty()) << "no block has run";

    block(s);
    s.dirty.clear();
    e->setParameter(e, DriveEntry, 0.5f);
    EXPECT_EQ(s.dirty, (std::vector<int> { DriveEntry, CutoffEntry }));
    const std::vector<HoldData_c> cmds = drainAudioRing(s);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].command, 'Y');
    EXPECT_EQ(cmds[0].a, 0);
    EXPECT_EQ(cmds[0].b, DriveEntry);

    // An entry's reaction runs after the write.
    s.setParameterAutomated(ReactionEntry, 0.1f);
    EXPECT_FLOAT_EQ(s.knob(0, 0), 0.1f);
    EXPECT_FLOAT_EQ(s.knob(0, 1), 0.75f);
    // The product's reaction writes inside the write.
    s.nestDrive.store(true);
    e->setParameter(e, DriveEntry, 0.0f);
    e->setParameter(e, CutoffEntry, 0.3f);
    EXPECT_FLOAT_EQ(s.knob(0, 1), 0.75f);
}

// The idle side's undo and redo walk the host writes back and forth; its
// entry command sets a stored value without the host being told.
TEST_F(SynthParams, IdleCommandsUndoRedoAndSetAnEntry)
{
    ParamSynth s(1);
    start(s);
    AEffect* e = s.getAeffect();
    s.getUndoHandler()->setOn(true);
    e->setParameter(e, CutoffEntry, 0.4f);
    e->setParameter(e, CutoffEntry, 0.5f);
    s.processGuiHoldBufferCmd(HoldData_c(26, 0, 0));
    EXPECT_FLOAT_EQ(s.knob(0, 0), 0.4f);
    s.processGuiHoldBufferCmd(HoldData_c(26, 0, 0));
    s.processGuiHoldBufferCmd(HoldData_c(26, 0, 0));
    EXPECT_FLOAT_EQ(s.knob(0, 0), 0.25f) << "the default, from before the first write";
    s.processGuiHoldBufferCmd(HoldData_c(27, 0, 0));
    s.processGuiHoldBufferCmd(HoldData_c(27, 0, 0));
    EXPECT_FLOAT_EQ(s.knob(0, 0), 0.5f);

    s.dirty.clear();
    s.processGuiHoldBufferCmd(HoldData_c(29, CutoffEntry, 1000));
    EXPECT_FLOAT_EQ(s.knob(0, 0), 1.0f);
    EXPECT_EQ(s.dirty, (std::vector<int> { CutoffEntry, DriveEntry }));
    s.processGuiHoldBufferCmd(HoldData_c(29, InvisibleEntry + 40, 5)); // no part: nothing
    EXPECT_FLOAT_EQ(s.knob(0, 0), 1.0f);
}

// A preset load pulses the load-activity entry for the host, whether or not
// the file could be read; the entry itself refuses the host's writes.
TEST_F(SynthParams, PresetLoadPulsesTheLoadActivityEntry)
{
    ParamSynth s(1);
    start(s);
    automated.clear();
    EXPECT_FALSE(s.importPatch(0, Tool::Disk::Path_c("/nonexistent/mirandel/none.fxp")));
    EXPECT_EQ(automated,
        (std::vector<std::pair<int, float>> {
            { LoadActivityEntry, 1.0f }, { LoadActivityEntry, 1.0f }, { LoadActivityEntry, 0.0f } }));
    EXPECT_EQ(s.knob(0, 1), 0.0f) << "the entry's parameter ends at 0";
    automated.clear();
    EXPECT_FALSE(s.importPatch(0, Tool::Disk::Path_c()));
    EXPECT_TRUE(automated.empty()) << "an empty path is no load";
}

// This host sends stored values before the first block: they are dropped.
TEST_F(SynthParams, SamplitudeWritesWaitForTheFirstBlock)
{
    hostProduct = "Samplitude";
    ParamSynth s(1);
    start(s);
    EXPECT_EQ(s.getHost(), Synth::HostSamplitude);
    AEffect* e = s.getAeffect();
    const float before = s.knob(0, 0);
    e->setParameter(e, CutoffEntry, 0.5f);
    EXPECT_EQ(s.knob(0, 0), before);
    block(s);
    e->setParameter(e, CutoffEntry, 0.5f);
    EXPECT_FLOAT_EQ(s.knob(0, 0), 0.5f);
}

// Every visible entry's name, label and display as the host asks for them:
// terminated inside the 24 bytes a host is known to offer, nothing past them.
TEST_F(SynthParams, HostTextsFitTheHostsBuffer)
{
    ParamSynth s(2);
    start(s);
    AEffect* e = s.getAeffect();
    ASSERT_EQ(e->numParams, 3 * Stride - 1);
    for (VstInt32 opcode : { effGetParamName, effGetParamLabel, effGetParamDisplay }) {
        for (int h = 0; h < e->numParams; ++h) {
            if (h % Stride >= Visible)
                continue;
            char text[64];
            std::memset(text, 0x7f, sizeof text);
            e->dispatcher(e, opcode, h, 0, text, 0.0f);
            const void* end = std::memchr(text, 0, kVstMaxParamStrWritten);
            ASSERT_NE(end, nullptr) << opcode << " " << h;
            for (size_t i = kVstMaxParamStrWritten; i < sizeof text; ++i)
                ASSERT_EQ(text[i], 0x7f) << opcode << " " << h;
        }
    }
    auto text = [&](VstInt32 opcode, int h) {
        char buffer[256] = {};
        e->dispatcher(e, opcode, h, 0, buffer, 0.0f);
        return std::string(buffer);
    };
    EXPECT_EQ(text(effGetParamName, CutoffEntry), "Cutoff");
    EXPECT_EQ(text(effGetParamName, Stride + CutoffEntry), "Cutoff");
    EXPECT_EQ(text(effGetParamName, 0), "hidden/reserved");
    EXPECT_EQ(text(effGetParamName, HiddenEntry), "hidden/reserved");
    EXPECT_EQ(text(effGetParamName, LongNameEntry), "A name far longer than ");
    EXPECT_EQ(text(effGetParamLabel, CutoffEntry), "Hz");
    EXPECT_EQ(text(effGetParamLabel, 0), "-");
    EXPECT_EQ(text(effGetParamDisplay, 0), "-");
    e->setParameter(e, Stride + CutoffEntry, 1.0f);
    EXPECT_EQ(text(effGetParamDisplay, Stride + CutoffEntry), "1000");
    EXPECT_NE(text(effGetParamDisplay, CutoffEntry), "1000");
}

// The object's own text entries, as the dispatcher, a bridge or a product
// calls them with a buffer of the host's size: none writes past that size,
// each terminates, and a name too long for it is cut to what fits.
TEST_F(SynthParams, TextEntriesKeepToTheHostsBufferSizes)
{
    class LongNames : public ParamSynth {
    public:
        LongNames()
            : ParamSynth(1)
        {
            std::snprintf(productName, sizeof productName, "%s", "A product name longer than an effect name");
        }
        // The idle timer calls the object's virtual operations: it stops
        // before the first destructor changes them.
        ~LongNames() override { stopIdleTimer(); }
    } s;
    start(s);
    struct Case {
        const char* what;
        std::function<void(char*)> call;
        size_t limit;
        const char* expected;
    };
    const Case cases[] = {
        { "name", [&](char* t) { s.getParameterName(LongNameEntry, t); }, kVstMaxParamStrWritten,
            "A name far longer than " },
        { "hidden name", [&](char* t) { s.getParameterName(HiddenEntry, t); }, kVstMaxParamStrWritten,
            "hidden/reserved" },
        { "label", [&](char* t) { s.getParameterLabel(CutoffEntry, t); }, kVstMaxParamStrWritten, "Hz" },
        { "display", [&](char* t) { s.getParameterDisplay(CutoffEntry, t); }, kVstMaxParamStrWritten,
            nullptr },
        { "program", [&](char* t) { s.getProgramName(t); }, kVstMaxProgNameLen, nullptr },
        { "program 0", [&](char* t) { s.getProgramNameIndexed(0, 0, t); }, kVstMaxProgNameLen, nullptr },
        { "effect", [&](char* t) { s.getEffectName(t); }, kVstMaxEffectNameLen,
            "A product name longer than an e" },
        { "product", [&](char* t) { s.getProductString(t); }, kVstMaxProductStrLen,
            "A product name longer than an effect name" },
        { "vendor", [&](char* t) { s.getVendorString(t); }, kVstMaxVendorStrLen, nullptr },
    };
    for (const Case& c : cases) {
        char text[256];
        std::memset(text, 0x7f, sizeof text);
        c.call(text);
        EXPECT_NE(std::memchr(text, 0, c.limit), nullptr) << c.what;
        for (size_t i = c.limit; i < sizeof text; ++i) {
            ASSERT_EQ(text[i], 0x7f) << c.what << " wrote byte " << i;
        }
        if (c.expected != nullptr) {
            EXPECT_STREQ(text, c.expected) << c.what;
        }
    }
}

TEST_F(SynthParams, TextsBeforeOpenAndOfAnObjectThatCannotOpen)
{
    // Refused sizes: the object never opens.
    class Broken : public Synth {
    public:
        Broken()
            : Synth(hostCallback,
                { .tableEntries = 10,
                    .visibleEntries = 20,
                    .product = "T",
                    .uniqueIds = "T",
                    .version = "1" })
        {
        }
        void initECS() override { }
    } broken;
    char text[64] = {};
    broken.getParameterName(0, text);
    EXPECT_STREQ(text, "uninitialized");
    broken.getParameterLabel(0, text);
    EXPECT_STREQ(text, "---");
    broken.getParameterDisplay(0, text);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(broken.isParameterReadOnly(0));
    EXPECT_EQ(broken.getGroupType(0), -1);

    // A name asked before open opens the object first.
    ParamSynth s(1);
    s.getParameterName(CutoffEntry, text);
    EXPECT_TRUE(s.isOpened());
    EXPECT_STREQ(text, "Cutoff");
}

// The editor's write of an instrument's entry makes that instrument the edit
// instrument and shows the value on the global display while the control is
// held; the display clears 160 idle calls after it is let go.
TEST_F(SynthParams, EditorWriteShowsOnTheGlobalDisplay)
{
    ParamSynth s(2);
    start(s);
    s.stopIdleTimer();
    s.touchedControl(CutoffEntry);
    s.setParameterAutomated(CutoffEntry, 0.5f);
    EXPECT_EQ(s.globalText(0), "Cutoff 500 Hz");
    EXPECT_TRUE(s.displayActive());
    EXPECT_EQ(s.getGlobalDisplayCountdown(), 9999);
    s.untouchedControl(CutoffEntry);
    EXPECT_EQ(s.getGlobalDisplayCountdown(), 160);
    for (int i = 0; i < 160; ++i)
        s.clearGlobalDisplay();
    EXPECT_TRUE(s.displayActive());
    s.clearGlobalDisplay();
    EXPECT_FALSE(s.displayActive());
    EXPECT_EQ(s.getGlobalDisplayCountdown(), -1);

    // A fixed instrument's entry: it becomes the edit instrument.
    s.setParameterAutomated(FixedEntry, 0.25f);
    EXPECT_EQ(s.getEditIns(), 1);
    EXPECT_EQ(s.getSynGlo()->getParaVal(0, SynGlo_c::EditIns), 1);
    EXPECT_FLOAT_EQ(s.knob(1, 0), 0.25f);
    EXPECT_EQ(s.getSynGloIns()->getParaVal(1, 10), 1);
    EXPECT_EQ(s.getSynGloIns()->getParaVal(0, 10), 0);
    // Step: one step up from 250 of 1000.
    s.stepParameterAutomated(CutoffEntry, 1);
    EXPECT_GT(s.getParameterQx(CutoffEntry), 0.25f);
    EXPECT_FLOAT_EQ(s.knob(1, 0), s.getParameterQx(CutoffEntry));
}

// Soloing one instrument mutes the others; the last solo going away brings
// back the mutes from before the first.
TEST_F(SynthParams, SoloMutesTheOthersAndRestoresTheirMutes)
{
    ParamSynth s(3);
    start(s);
    ASSERT_TRUE(s.isReady());
    AEffect* e = s.getAeffect();
    auto mutes = [&] {
        return std::vector<int> { s.getItemMute(0, false), s.getItemMute(1, false), s.getItemMute(2, false) };
    };
    e->setParameter(e, 2 * Stride + MuteEntry, 1.0f);
    EXPECT_EQ(mutes(), (std::vector<int> { 0, 0, 1 }));
    e->setParameter(e, 0 * Stride + SoloEntry, 1.0f);
    EXPECT_EQ(mutes(), (std::vector<int> { 0, 1, 1 }));
    e->setParameter(e, 1 * Stride + SoloEntry, 1.0f);
    EXPECT_EQ(mutes(), (std::vector<int> { 0, 0, 1 }));
    e->setParameter(e, 1 * Stride + SoloEntry, 0.0f);
    EXPECT_EQ(mutes(), (std::vector<int> { 0, 1, 1 }));
    e->setParameter(e, 0 * Stride + SoloEntry, 0.0f);
    EXPECT_EQ(mutes(), (std::vector<int> { 0, 0, 1 }));
    // Muting a soloed instrument takes its solo.
    e->setParameter(e, 1 * Stride + SoloEntry, 1.0f);
    e->setParameter(e, 1 * Stride + MuteEntry, 1.0f);
    EXPECT_EQ(s.getItemSolo(1, false), 0);
    EXPECT_EQ(mutes(), (std::vector<int> { 0, 1, 1 }));
}

// ---- Threads ----

using LockedSynth = ParamSynthT<Instrument_c>;

class SynthParamsConcurrency : public SynthParams { };

// The instrument's lock is free: another thread takes it at once.
bool lockIsFree(Lock_c& lock)
{
    bool free = false;
    std::thread probe([&] {
        free = lock.getPermissionNow();
        if (free)
            lock.releasePermission();
    });
    probe.join();
    return free;
}

// Instruments take their output count.
template <>
ParamSynthT<Instrument_c>::ParamSynthT(int instruments)
    : Synth(hostCallback, shapeOf(instruments))
{
    for (int i = 0; i < instruments; ++i)
        slots.emplace_back(2, false);
}

// User interface and audio thread write at once, with nested writes from a
// reaction: none waits forever, and no lock is left held.
TEST_F(SynthParamsConcurrency, WritesFromTwoThreadsLeaveNoLockHeld)
{
    LockedSynth s(1);
    start(s);
    s.recordDirty = false;
    s.nestDrive.store(true);
    block(s);
    Lock_c& lock = s.slot(0).getParameterLock();
    std::atomic<bool> go { false };
    constexpr int Rounds = 2000;
    std::thread ui([&] {
        while (!go.load()) { }
        for (int i = 0; i < Rounds; ++i) {
            s.setParameterAutomated(i % 2 == 0 ? CutoffEntry : ReactionEntry, float(i % 100) / 100.0f);
            s.getAeffect()->setParameter(s.getAeffect(), DriveEntry, 0.5f);
        }
    });
    std::thread audio([&] {
        AudioThreadMark_c mark;
        while (!go.load()) { }
        for (int i = 0; i < Rounds; ++i) {
            s.setParameterCore(DriveEntry, &s.knobs, 0, 1, float(i % 10) / 10.0f, false);
        }
    });
    go.store(true);
    ui.join();
    audio.join();
    EXPECT_TRUE(lockIsFree(lock));
    EXPECT_GT(s.dirtyCount.load(), 0);
}

// The audio thread only tries the lock: while the user interface holds it,
// a learned write is dropped at once rather than waited for.
TEST_F(SynthParamsConcurrency, AudioThreadNeverWaitsForTheLock)
{
    LockedSynth s(1);
    start(s);
    Lock_c& lock = s.slot(0).getParameterLock();
    std::atomic<int> stage { 0 };
    std::thread holder([&] {
        ASSERT_TRUE(lock.getPermission());
        stage.store(1);
        while (stage.load() != 2) { }
        lock.releasePermission();
    });
    while (stage.load() != 1) { }
    const float before = s.knob(0, 1);
    std::thread audio([&] {
        AudioThreadMark_c mark;
        s.setParameterCore(DriveEntry, &s.knobs, 0, 1, 0.5f, false);
    });
    audio.join();
    EXPECT_EQ(s.knob(0, 1), before);
    stage.store(2);
    holder.join();
    std::thread audio2([&] {
        AudioThreadMark_c mark;
        s.setParameterCore(DriveEntry, &s.knobs, 0, 1, 0.5f, false);
    });
    audio2.join();
    EXPECT_FLOAT_EQ(s.knob(0, 1), 0.5f);
    EXPECT_TRUE(lockIsFree(lock));
}

// A write for an instrument that is not there stops before the value and
// leaves nothing counted: the next write on the thread still takes the lock.
TEST_F(SynthParamsConcurrency, AMissingInstrumentLeavesTheNextWriteLocked)
{
    LockedSynth s(1);
    start(s);
    const float before = s.knob(0, 0);
    s.setParameterCore(CutoffEntry, &s.knobs, 5, 0, 0.5f, false);
    EXPECT_EQ(s.knob(0, 0), before);
    Lock_c& lock = s.slot(0).getParameterLock();
    std::atomic<bool> held { false };
    std::atomic<bool> done { false };
    std::thread holder([&] {
        ASSERT_TRUE(lock.getPermission());
        held.store(true);
        while (!done.load()) { }
        lock.releasePermission();
    });
    while (!held.load()) { }
    // Taken for real, so this audio-thread write finds it busy and drops.
    std::thread audio([&] {
        AudioThreadMark_c mark;
        s.setParameterCore(CutoffEntry, &s.knobs, 5, 0, 0.5f, false);
        s.setParameterCore(CutoffEntry, &s.knobs, 0, 0, 0.5f, false);
    });
    audio.join();
    EXPECT_EQ(s.knob(0, 0), before);
    done.store(true);
    holder.join();
}

// The host's audio thread: one thread that runs what it is given, in turn.
using HostAudioThread = JobThread;

// A write that waits for a lock never comes back while the lock is held;
// one that only tries comes back at once. Generous, so that a slow build
// never takes the one for the other.
bool returnsWhileHeld(std::future<void>& call)
{
    return call.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

// Hosts deliver automation on their audio thread just before the block,
// outside it. That write never waits for the instrument's parameter lock:
// while the user interface holds it the write comes back at once and the
// next block makes it; a later write of the same entry that gets through
// at once is not undone by the one that waited.
TEST_F(SynthParamsConcurrency, HostAutomationBetweenBlocksNeverWaitsForTheParameterLock)
{
    LockedSynth s(1);
    start(s);
    AEffect* e = s.getAeffect();
    Lock_c& lock = s.slot(0).getParameterLock();
    HostAudioThread audio;
    audio.post([&] { block(s); }).get();
    const float cutoff = s.knob(0, 0);
    const float drive = s.knob(0, 1);
    {
        LockHolder ui(lock);
        ASSERT_TRUE(ui.isHolding());
        std::future<void> wrote = audio.post([&] {
            e->setParameter(e, CutoffEntry, 0.6f);
            e->setParameter(e, DriveEntry, 0.5f);
        });
        const bool returned = returnsWhileHeld(wrote);
        EXPECT_TRUE(returned) << "the host's write waited for the parameter lock";
        if (returned) {
            EXPECT_EQ(s.knob(0, 0), cutoff);
            EXPECT_EQ(s.knob(0, 1), drive);
        }
        ui.release();
        wrote.get();
    }
    audio.post([&] { e->setParameter(e, CutoffEntry, 0.3f); }).get();
    EXPECT_FLOAT_EQ(s.knob(0, 0), 0.3f);
    audio.post([&] { block(s); }).get();
    EXPECT_FLOAT_EQ(s.knob(0, 0), 0.3f) << "the write that waited came back over a later one";
    EXPECT_FLOAT_EQ(s.knob(0, 1), 0.5f) << "the write that waited was lost";
    EXPECT_TRUE(lockIsFree(lock));
}

// The writers' lock of a ring the object owns, for a test that plays a
// writer in the middle of its write.
struct RingWriters : CmdBuffer_c {
    static Lock_c& of(CmdBuffer_c& ring) { return (ring.*(&RingWriters::writersLock))(); }
};

// Nor for the audio ring's writers: the value is written at once, and the
// learned controllers that its command would have sent go out at the next
// block all the same.
TEST_F(SynthParamsConcurrency, HostAutomationBetweenBlocksNeverWaitsForTheAudioRing)
{
    LockedSynth s(1);
    start(s);
    AEffect* e = s.getAeffect();
    ECS2_c* ecs = s.getECS2();
    ecs->setParaVal(0, ECS2_c::Mode, ECS2_c::ModeLearn);
    ecs->setEditIdx(0, CutoffEntry);
    {
        AudioThreadMark_c learning;
        unsigned char cc[3] = { 0xB0, 20, 0 };
        s.processMidiCC(cc);
    }
    ecs->setParaVal(0, ECS2_c::Mode, ECS2_c::ModeOff);
    s.getSynGlo()->setParaVal(0, SynGlo_c::MidiCCMode, 1);
    HostAudioThread audio;
    audio.post([&] { block(s); }).get();
    sentControllers.clear();
    {
        LockHolder ui(RingWriters::of(*s.getRTCmdBuffer()));
        ASSERT_TRUE(ui.isHolding());
        std::future<void> wrote = audio.post([&] { e->setParameter(e, CutoffEntry, 1.0f); });
        const bool returned = returnsWhileHeld(wrote);
        EXPECT_TRUE(returned) << "the host's write waited for the ring";
        if (returned) {
            EXPECT_FLOAT_EQ(s.knob(0, 0), 1.0f);
        }
        ui.release();
        wrote.get();
    }
    audio.post([&] { block(s); }).get();
    const std::array<unsigned char, 3> learned = { 0xB0, 20, 127 };
    EXPECT_NE(std::find(sentControllers.begin(), sentControllers.end(), learned), sentControllers.end())
        << "the learned controller was not sent";
}

} // namespace synth_params_test

#endif
