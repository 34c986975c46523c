// The plug-in object's audio block, rings and idle routine without a host.
// Windows builds have no body of the file chooser yet, which the plug-in
// object needs to link, so these run on the other builds only.
#ifndef _WIN32

#include "framework/DenormalsOff.h"
#include "framework/Instrument.h"
#include "framework/PartGroup.h"
#include "framework/Synth.h"
#include "framework/Tempo.h"
#include "tests/support/ScopedPreferences.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace synth_audio_test {

// The host's side: time information when the test gives some.
VstTimeInfo hostTime {};
std::atomic<bool> hostHasTime { false };

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterGetTime && hostHasTime.load())
        return reinterpret_cast<VstIntPtr>(&hostTime);
    return 0;
}

// A product of one instrument, stereo in and out, that records what reaches
// its command hooks.
class AudioSynth : public Synth {
public:
    AudioSynth()
        : Synth(hostCallback,
            { .stride = 1,
                .product = "Test",
                .uniqueIds = "Tst0",
                .version = "1.0.0",
                .exportParameters = false })
    {
    }

    // The idle timer's callback would reach the virtual operations below
    // while the derived object goes away.
    ~AudioSynth() override { stopIdleTimer(); }

    void initECS() override { }

    // The idle timer fires on a thread of its own here; the tests run the
    // idle routine themselves, so that what it records is theirs alone.
    void SynthIdle() override
    {
        if (std::this_thread::get_id() == owner)
            Synth::SynthIdle();
    }

    // A product fills its instrument table and decides whether it opened.
    void open() override
    {
        if (opened)
            return;
        Synth::open();
        if (insTab != nullptr)
            insTab[0] = &instrument;
        opened = getFlagInitialized();
    }

    void start()
    {
        resume();
        ASSERT_TRUE(isOpened());
    }

    void processGuiHoldBufferCmd(HoldData_c cmd) override
    {
        guiCmds.push_back(cmd);
        if (nestIdle)
            SynthIdle();
        Synth::processGuiHoldBufferCmd(cmd);
    }
    bool processGUICmd(int command, int a, int b, void* p) override
    {
        guiNumbered.push_back(command);
        return Synth::processGUICmd(command, a, b, p);
    }
    void notifyBPMChange() override
    {
        ++bpmChanges;
        Synth::notifyBPMChange();
    }
    void PlaybackStarted() override { ++started; }
    void PlaybackStopped() override { ++stopped; }

    void stopIdleTimer() { idleTimer.stopTimer(); }
    // The program of instrument 0 written as the audio thread writes it.
    void writeProgram(int program)
    {
        synGloIns.setParaVal(0, SynGloIns_c::Program, program);
        postprocessParaChange(0, &synGloIns, SynGloIns_c::Program);
    }

    const std::thread::id owner = std::this_thread::get_id();
    PartGroup_c instrument;
    std::vector<HoldData_c> guiCmds;
    std::vector<int> guiNumbered;
    bool nestIdle = false;
    int bpmChanges = 0;
    int started = 0;
    int stopped = 0;
};

constexpr int Frames = 32;

// Host buffers filled with a marker, so that clearing shows.
struct Buffers {
    float in[2][Frames];
    float out[2][Frames];
    float* inputs[2] = { in[0], in[1] };
    float* outputs[2] = { out[0], out[1] };

    Buffers()
    {
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < Frames; ++i) {
                in[c][i] = 0.5f;
                out[c][i] = 7.0f;
            }
        }
    }
};

class SynthAudio : public testing::Test {
protected:
    void SetUp() override
    {
        hostHasTime.store(false);
        hostTime = VstTimeInfo {};
    }

    void block(AudioSynth& synth)
    {
        Buffers b;
        synth.processReplacing(b.inputs, b.outputs, Frames);
    }

    ScopedPreferences prefs;
};

TEST_F(SynthAudio, NoBlockRunsBeforeTheObjectIsReady)
{
    AudioSynth synth;
    HoldData_c rec('R', 0, 0);
    ASSERT_TRUE(synth.getRTCmdBuffer()->holdEvent(&rec, HD_Append));
    Buffers b;
    synth.processReplacing(b.inputs, b.outputs, Frames);
    EXPECT_EQ(b.out[0][0], 0.0f);
    EXPECT_EQ(b.out[1][Frames - 1], 0.0f);
    EXPECT_EQ(synth.getFramesProcessed(), 0u);
    EXPECT_TRUE(synth.getRTCmdBuffer()->unholdEvent(&rec));

    // process adds to the outputs: without a block they keep what they held.
    Buffers added;
    synth.process(added.inputs, added.outputs, Frames);
    EXPECT_EQ(added.out[0][0], 7.0f);
}

// 'Y' needs a block to have run; then it waits in the ring for the next one.
TEST_F(SynthAudio, ParameterCommandsWaitForTheFirstBlock)
{
    AudioSynth synth;
    synth.start();
    EXPECT_FALSE(synth.holdCmdtoRT('Y', 0, -1, nullptr, nullptr, HD_Append));
    EXPECT_FALSE(synth.holdCmdtoGUI('Y', 0, -1, nullptr, nullptr, HD_Append));
    EXPECT_FALSE(synth.audioBlockRan());
    block(synth);
    EXPECT_EQ(synth.getFramesProcessed(), static_cast<uint32_t>(Frames));
    EXPECT_TRUE(synth.audioBlockRan());
    EXPECT_TRUE(synth.holdCmdtoRT('Y', 0, -1, nullptr, nullptr, HD_Append));
    block(synth);
    HoldData_c rec;
    EXPECT_FALSE(synth.getRTCmdBuffer()->unholdEvent(&rec));
}

// A command the audio thread does not know travels on to the idle side,
// without its fourth argument.
TEST_F(SynthAudio, UnknownRealtimeCommandsReachTheIdleSide)
{
    AudioSynth synth;
    synth.start();
    int object = 0;
    ASSERT_TRUE(synth.holdCmdtoRT(62, 4, 5, &object, &object, HD_Append));
    block(synth);
    synth.SynthIdle();
    ASSERT_EQ(synth.guiCmds.size(), 1u);
    EXPECT_EQ(synth.guiCmds[0].command, 62);
    EXPECT_EQ(synth.guiCmds[0].a, 4);
    EXPECT_EQ(synth.guiCmds[0].b, 5);
    EXPECT_EQ(synth.guiCmds[0].p, &object);
    EXPECT_EQ(synth.guiCmds[0].q, nullptr);
    EXPECT_EQ(synth.guiNumbered, (std::vector<int> { 62 }));
}

// A note the editor plays (command 61; no control of this product sends
// it) goes to the audio thread as a note-on of the instrument.
TEST_F(SynthAudio, ANoteFromTheEditorGoesToTheAudioThread)
{
    AudioSynth synth;
    synth.start();
    Note_c note(60, 100);
    EXPECT_TRUE(synth.processGUICmd(Synth::CmdPlayNote, 0, 0, &note));
    HoldData_c cmd;
    ASSERT_TRUE(synth.getRTCmdBuffer()->unholdEvent(&cmd));
    EXPECT_EQ(cmd.command, 'Q');
    EXPECT_EQ(cmd.a, 0);
    EXPECT_EQ(cmd.b & 0xF0, 0x90);
    EXPECT_EQ((cmd.b >> 8) & 0xFF, 60);
    EXPECT_GT((cmd.b >> 16) & 0xFF, 0);
    // Without a note there is nothing to play.
    EXPECT_TRUE(synth.processGUICmd(Synth::CmdPlayNote, 0, 0, nullptr));
    EXPECT_FALSE(synth.getRTCmdBuffer()->unholdEvent(&cmd));
}

// The reactions' commands go through the rings: removeEqual is mode 0.
TEST_F(SynthAudio, QueuedCommandsUseTheRings)
{
    AudioSynth synth;
    synth.start();
    synth.queueCommand(CmdRing_t::Gui, 'O', 0, 0, false);
    synth.queueCommand(CmdRing_t::Gui, 91, 1, 0, true);
    synth.queueCommand(CmdRing_t::Gui, 91, 1, 0, true);
    synth.SynthIdle();
    ASSERT_EQ(synth.guiCmds.size(), 2u);
    EXPECT_EQ(synth.guiCmds[0].command, 'O');
    EXPECT_EQ(synth.guiCmds[1].command, 91);
    EXPECT_EQ(synth.getEditIns(), 0);
}

// A program change whose command finds the idle ring full reaches the idle
// side once the ring has room (this product has one program).
TEST_F(SynthAudio, AProgramChangeWaitsForRoomInTheRing)
{
    AudioSynth synth;
    synth.start();
    int queued = 0;
    while (synth.holdCmdtoGUI(Synth::CmdReserved, 0, 0, nullptr, nullptr, HD_Append))
        ++queued;
    synth.writeProgram(0);
    synth.SynthIdle();
    block(synth);
    synth.SynthIdle();
    int programs = 0;
    for (const HoldData_c& cmd : synth.guiCmds) {
        if (cmd.command == 'J') {
            ++programs;
            EXPECT_EQ(cmd.a, 0);
            EXPECT_EQ(cmd.b, 0);
        }
    }
    EXPECT_EQ(programs, 1);
    EXPECT_EQ(static_cast<int>(synth.guiCmds.size()), queued + 1);
}

// A command shown in a message box can run the idle routine again; that
// call returns at once and the outer one goes on in order.
TEST_F(SynthAudio, OnlyTheOutermostIdleDrains)
{
    AudioSynth synth;
    synth.start();
    synth.nestIdle = true;
    for (int a = 0; a < 3; ++a)
        ASSERT_TRUE(synth.holdCmdtoGUI(Synth::CmdReserved, a, 0, nullptr, nullptr, HD_Append));
    EXPECT_EQ(synth.fxIdle(), 1);
    ASSERT_EQ(synth.guiCmds.size(), 3u);
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(synth.guiCmds[a].a, a);
    EXPECT_EQ(synth.getHostCallCounter(), 0);
}

// A message dropped by a full ring frees its text (AddressSanitizer's leak
// check sees it otherwise); one that gets in is freed once shown.
TEST_F(SynthAudio, DroppedMessageFreesItsText)
{
    AudioSynth synth;
    synth.start();
    for (int i = 0; i < CmdBuffer_c::DefaultCapacity - 1; ++i)
        ASSERT_TRUE(synth.holdCmdtoGUI(Synth::CmdReserved, i, 0, nullptr, nullptr, HD_Append));
    char* text = static_cast<char*>(std::malloc(8));
    std::strcpy(text, "dropped");
    EXPECT_FALSE(synth.holdCmdtoGUI('P', 0, 0, text, nullptr, HD_Append));
}

TEST_F(SynthAudio, HostTempoAndTransportReachTheHooks)
{
    AudioSynth synth;
    synth.start();
    hostTime.flags = kVstTempoValid;
    hostTime.tempo = 140.0;
    hostHasTime.store(true);
    block(synth);
    EXPECT_EQ(synth.getTempo().bpm(), 140.0);
    EXPECT_EQ(synth.bpmChanges, 1);
    block(synth);
    EXPECT_EQ(synth.bpmChanges, 1);

    hostTime.flags = kVstTempoValid | kVstTransportPlaying | kVstTimeSigValid | kVstPpqPosValid;
    hostTime.ppqPos = 4.5;
    hostTime.timeSigNumerator = 4;
    hostTime.timeSigDenominator = 4;
    block(synth);
    EXPECT_EQ(synth.started, 1);
    // Without an answer the host's last time information stands.
    hostHasTime.store(false);
    block(synth);
    EXPECT_EQ(synth.started, 1);
    EXPECT_EQ(synth.stopped, 0);
    int barFrames = 0, posFrames = 0, num = 0, den = 0, bar = 0;
    EXPECT_TRUE(synth.getPosInBar(&barFrames, &posFrames, &num, &den, &bar));
    EXPECT_EQ(bar, 1);
    EXPECT_EQ(barFrames, static_cast<int>(4 * 60 * 44100.0 / 140.0 + 0.1));
}

// The block leaves the host thread's floating-point control bits as it found them.
TEST_F(SynthAudio, BlockRestoresTheControlBits)
{
    AudioSynth synth;
    synth.start();
    const uint32_t before = DenormalsOff_c::readControl();
    block(synth);
    EXPECT_EQ(synth.getFramesProcessed(), static_cast<uint32_t>(Frames));
    EXPECT_EQ(DenormalsOff_c::readControl(), before);
}

// The idle timer is started again by a block while the object is open,
// and never after close.
TEST_F(SynthAudio, BlockRestartsTheTimerOnlyWhileOpen)
{
    AudioSynth synth;
    synth.start();
    EXPECT_TRUE(synth.isIdleTimerRunning());
    synth.stopIdleTimer();
    block(synth);
    EXPECT_TRUE(synth.isIdleTimerRunning());
    synth.close();
    EXPECT_FALSE(synth.isIdleTimerRunning());
    EXPECT_FALSE(synth.isReady());
    const uint32_t frames = synth.getFramesProcessed();
    block(synth);
    EXPECT_FALSE(synth.isIdleTimerRunning());
    EXPECT_EQ(synth.getFramesProcessed(), frames);
}

class SynthAudioConcurrency : public SynthAudio { };

// close while the host's audio thread goes on calling: a block in progress
// is waited for, and none runs (or starts the idle timer) afterwards.
TEST_F(SynthAudioConcurrency, CloseWaitsForTheBlockAndStopsLaterOnes)
{
    AudioSynth synth;
    synth.start();
    std::atomic<bool> stop { false };
    std::atomic<int> calls { 0 };
    std::thread audio([&] {
        Buffers b;
        while (!stop.load()) {
            synth.processReplacing(b.inputs, b.outputs, Frames);
            calls.fetch_add(1);
        }
    });
    while (synth.getFramesProcessed() == 0)
        std::this_thread::yield();
    synth.close();
    const uint32_t frames = synth.getFramesProcessed();
    const int callsAtClose = calls.load();
    while (calls.load() < callsAtClose + 100)
        std::this_thread::yield();
    EXPECT_EQ(synth.getFramesProcessed(), frames);
    EXPECT_FALSE(synth.isIdleTimerRunning());
    EXPECT_FALSE(synth.isReady());
    stop.store(true);
    audio.join();
}

// A close stops the idle timer before it waits for the host call under way
// (here a bank load: the exclusion and a pause of the audio thread): a
// block that comes as the load lets the audio thread in again leaves the
// timer stopped, or the close would stop it again under the exclusion,
// waiting for a tick that may be waiting for the host's window thread.
TEST_F(SynthAudioConcurrency, ABlockAsTheCloseWaitsLeavesTheTimerStopped)
{
    AudioSynth synth;
    synth.start();
    ASSERT_TRUE(synth.isIdleTimerRunning());
    std::thread closer;
    {
        Synth::HostExclusion load(&synth, true);
        ASSERT_TRUE(load.isHeld());
        {
            Synth::AudioPause pause(&synth);
            closer = std::thread([&] { synth.dispatcher(effClose, 0, 0, nullptr, 0.0f); });
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (synth.isIdleTimerRunning() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            EXPECT_FALSE(synth.isIdleTimerRunning());
        }
        std::thread([&] { block(synth); }).join();
        EXPECT_FALSE(synth.isIdleTimerRunning());
    }
    closer.join();
    EXPECT_FALSE(synth.isIdleTimerRunning());
}

// The product with a real instrument object in place of the plain group: it
// has the program lock that a preset load holds.
class LoadingSynth : public AudioSynth {
public:
    ~LoadingSynth() override
    {
        stopIdleTimer();
        if (insTab != nullptr)
            insTab[0] = &instrument;
    }
    void open() override
    {
        AudioSynth::open();
        if (insTab != nullptr)
            insTab[0] = &object;
    }

    Instrument_c object { 2, false };
};

// A tempo change in a block that runs while a load (here, this thread) holds
// the instrument's program lock reaches the parts after the load, in the
// first block that gets the lock, and only once.
TEST_F(SynthAudioConcurrency, TempoChangeWaitsForTheLoadHoldingTheProgramLock)
{
    LoadingSynth synth;
    synth.start();
    const auto audioBlock = [&] { std::thread([&] { block(synth); }).join(); };
    audioBlock();
    const int before = synth.bpmChanges;
    hostTime.flags = kVstTempoValid;
    hostTime.tempo = 140.0;
    hostHasTime.store(true);
    ASSERT_TRUE(synth.object.getProgramLock().getPermission());
    audioBlock();
    audioBlock();
    EXPECT_EQ(synth.getTempo().bpm(), 140.0);
    EXPECT_EQ(synth.bpmChanges, before);
    synth.object.getProgramLock().releasePermission();
    audioBlock();
    EXPECT_EQ(synth.bpmChanges, before + 1);
    audioBlock();
    EXPECT_EQ(synth.bpmChanges, before + 1);
}

} // namespace synth_audio_test

#endif
