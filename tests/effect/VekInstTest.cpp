#include "AllocationCount.h"
#include "FakeVekPlugin.h"
#include "ModuleRig.h"
#include "VekRig.h"

#include "effect/VekGlo.h"
#include "effect/VekInst.h"
#include "framework/InBuffer2.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

namespace {

using namespace vek_rig;
using V = VekInst_c;

TEST(VekInst, SilenceThresholdSwitchesTheChain)
{
    const struct {
        float level;
        bool on;
    } cases[] = { { 0.001f, false }, { -0.001f, false }, { 0.0011f, true }, { -0.0011f, true } };
    for (const auto& c : cases) {
        VekRig rig;
        rig.host.fx.setMod(2, 1.0f); // dry share 1: the input comes out one splitter line later
        rig.run(200, c.level);
        for (int i = 0; i < V::Modules; ++i)
            EXPECT_EQ(rig.firstRan(i), c.on ? 0 : -1) << c.level << " module " << i;
        const float last = rig.outL.back();
        if (c.on) {
            EXPECT_NEAR(last, c.level, 1e-7f) << c.level;
            EXPECT_NEAR(rig.outR.back(), c.level, 1e-7f) << c.level;
            EXPECT_EQ(rig.outL[2204], 0.0f); // before the splitter's line has passed
        } else {
            for (float x : rig.outL)
                ASSERT_EQ(x, 0.0f) << c.level;
        }
    }
}

// Each module runs on for its own fade time after the one before it has
// stopped, and sound switches all five on in the same sub-block.
TEST(VekInst, RunOnCascadesDownTheChainAfterSilence)
{
    VekRig rig;
    rig.run(10, 0.5f);
    const size_t silentFrom = rig.ins.ran.size();
    rig.run(3000, 0.0f);
    const ProbeInst& ins = rig.ins;
    VariatorBase_c* m[V::Modules] = { &rig.ins.getSplitter(), &rig.ins.getDelay(), &rig.ins.getCycleShaper(),
        &rig.ins.getChorus(), &rig.ins.getOutputFilter() };
    // Module i's run-on starts in the first sub-block after the one before
    // it stopped and lasts until its fade time's frames have been rendered.
    size_t offFrom = silentFrom;
    int runOnFrames[V::Modules] = {};
    for (int i = 0; i < V::Modules; ++i) {
        const int fade = static_cast<int>(m[i]->getFadeTime() * 44100.0f);
        runOnFrames[i] = fade;
        size_t last = offFrom - 1;
        for (int left = fade; left > 0; left -= ins.sizes[++last])
            ASSERT_LT(last + 1, ins.sizes.size()) << "module " << i << " still running";
        EXPECT_EQ(rig.firstRan(i), 0) << i;
        EXPECT_EQ(rig.lastRan(i), static_cast<int>(last)) << i;
        for (size_t b = 0; b <= last; ++b)
            ASSERT_TRUE(ins.ran[b][i]) << i << " at " << b;
        offFrom = last + 1;
    }
    EXPECT_EQ(runOnFrames[0], 2425); // 0.055 s
    EXPECT_EQ(runOnFrames[2], 44100); // 1 s
    EXPECT_EQ(runOnFrames[3], 22050); // 0.5 s
    EXPECT_GT(runOnFrames[1], 0);
    // Sound again: everything at once.
    const size_t again = rig.ins.ran.size();
    rig.run(1, 0.01f);
    for (int i = 0; i < V::Modules; ++i)
        EXPECT_TRUE(rig.ins.ran[again][i]) << i;
    EXPECT_TRUE(rig.ins.getFlagRendering());
}

// The modules switch at frames of their own, not where the host's blocks
// or the sub-blocks happen to end: the splitter runs on for its fade time
// counted from the frame after the input's last sound, each later module
// for its own from where the one before stopped, and sound after the
// silence switches all five on at its first frame, whatever the level on
// the other side.
TEST(VekInst, ModulesSwitchAtTheirOwnFramesInsideTheHostsBlocks)
{
    struct Case {
        float level; // where the input sounds
        int side; // the side that sounds: 0 left, 1 right, 2 both
    };
    for (const Case c : { Case { 0.5f, 2 }, Case { -0.0011f, 1 }, Case { 0.02f, 0 } }) {
        VekRig rig;
        VariatorBase_c* m[V::Modules] = { &rig.ins.getSplitter(), &rig.ins.getDelay(),
            &rig.ins.getCycleShaper(), &rig.ins.getChorus(), &rig.ins.getOutputFilter() };
        // Sound up to frame 1301 (inside the host's 21st block), then silence
        // until every module stopped, then sound again from 21 frames into a
        // block.
        constexpr int Sounding = 1301;
        int silentTo = Sounding;
        for (VariatorBase_c* module : m)
            silentTo += module->runOnFrames();
        silentTo = (silentTo / Block + 40) * Block + 21;
        const int frames = silentTo + 10 * Block;
        Stereo in = silence(frames);
        for (int f = 0; f < frames; ++f) {
            if (f < Sounding || f >= silentTo) {
                in.l[f] = c.side != 1 ? c.level : 0.0f;
                in.r[f] = c.side != 0 ? c.level : 0.0f;
            }
        }
        rig.play(in);
        const ProbeInst& ins = rig.ins;
        // The first frame after Sounding each module no longer renders, and
        // the first it renders again.
        int expected = Sounding;
        for (int i = 0; i < V::Modules; ++i) {
            expected += m[i]->runOnFrames();
            size_t b = 0;
            while (b < ins.ran.size() && (ins.frameAt(b) < Sounding || ins.ran[b][i]))
                ++b;
            ASSERT_LT(b, ins.ran.size()) << "module " << i << " never stopped";
            EXPECT_EQ(ins.frameAt(b), expected) << "module " << i << ", " << c.level;
            while (b < ins.ran.size() && !ins.ran[b][i])
                ++b;
            ASSERT_LT(b, ins.ran.size()) << "module " << i << " never started again";
            EXPECT_EQ(ins.frameAt(b), silentTo) << "module " << i << ", " << c.level;
        }
    }
}

struct RateCase {
    float rate;
    int delay, length;
};

class VekInstRings : public testing::TestWithParam<RateCase> { };

// A controller change reaches the modulation voice D steps of 8 frames
// later, rounded up to the voice's 64-frame refresh, smoothed by half per step.
TEST_P(VekInstRings, ControllerArrivesDelayedAndSmoothed)
{
    const RateCase c = GetParam();
    VekRig rig(c.rate);
    EXPECT_TRUE(rig.ins.getCCReady());
    EXPECT_EQ(rig.ins.getCCDelay(), c.delay);
    EXPECT_EQ(rig.ins.getCCRingLength(), c.length);
    EXPECT_EQ(rig.ins.getModDelay(), static_cast<int>(c.rate * 0.05f * 0.125f));
    rig.ins.processMidiCC(0, 1, 127); // modulation wheel fully up
    rig.run(c.delay / 8 + 10, 0.0f);
    const std::vector<float>& seen = rig.ins.ccSeen;
    const size_t first
        = std::find_if(seen.begin(), seen.end(), [](float v) { return v > 0.0f; }) - seen.begin();
    ASSERT_LT(first, seen.size());
    const int at = rig.ins.frameAt(first);
    EXPECT_GE(at, c.delay * 8);
    EXPECT_LT(at, c.delay * 8 + Block);
    // The value read is the one written j + 1 steps into the change.
    const int j = at / 8 - 1 - c.delay;
    EXPECT_FLOAT_EQ(seen[first], 1.0f - std::ldexp(1.0f, -(j + 1)));
    for (size_t b = first + 1; b < seen.size(); ++b)
        EXPECT_GE(seen[b], seen[b - 1]);
    EXPECT_NEAR(seen.back(), 1.0f, 1e-6f);
    // Rates no host runs at leave the rings alone.
    for (float bad : { 0.0f, -44100.0f, std::nanf(""), 1e30f }) {
        rig.ins.setSampleRate(bad);
        EXPECT_TRUE(rig.ins.getCCReady());
        EXPECT_EQ(rig.ins.getCCDelay(), c.delay);
        EXPECT_EQ(rig.ins.getCCRingLength(), c.length);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, VekInstRings,
    testing::Values(
        RateCase { 44100.0f, 138, 256 }, RateCase { 48000.0f, 150, 256 }, RateCase { 96000.0f, 300, 512 }));

TEST(VekInst, ControllerReleaseDecaysWithoutDenormals)
{
    VekRig rig;
    rig.ins.processMidiCC(0, 1, 127);
    rig.run(40, 0.0f);
    rig.ins.processMidiCC(0, 1, 0);
    rig.run(200, 0.0f);
    for (float v : rig.ins.ccSeen)
        ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
    EXPECT_EQ(rig.ins.ccSeen.back(), 0.0f);
}

TEST(VekInst, RingsWaitForTheSampleRate)
{
    VekInst_c ins;
    EXPECT_FALSE(ins.getCCReady());
    ins.syncMIDICCValues();
    ins.prepareMIDICCValues(64);
    ins.updateMIDICCValues();
    EXPECT_EQ(ins.getMidiCCValues()->modWheel, 0.0f);
    EXPECT_EQ(ins.getOutBuf(0), nullptr);
}

// Full-scale noise at the top input gain, with the input filter at 0.3 and
// full leak, reaches the output filter at both resonances' top through the
// leak path, one splitter line late.
TEST(VekInst, HotInputThroughSplitterAndOutputFilterStaysFinite)
{
    VekRig rig;
    rig.ins.probe = false;
    rig.ins.getSplitter().setParaVal(0, SplitDelay_c::InputVol, 120); // +24 dB
    rig.host.fx.setMod(0, 0.3f);
    rig.host.fx.setMod(1, 1.0f);
    rig.host.fx.setMod(5, 1.0f); // low-pass open
    rig.host.fx.setMod(4, 1.0f);
    rig.host.fx.setMod(6, 1.0f);
    rig.play(noise(44100, 1.0f));
    rig.host.fx.setMod(4, 0.0f);
    rig.host.fx.setMod(6, 0.0f);
    rig.play(silence(44100 * 5));
    const Stereo out { rig.outL, rig.outR };
    EXPECT_EQ(firstNonFinite(out), -1);
    EXPECT_GT(peakFrom(out.l, 2205), 0.1f);
    EXPECT_EQ(peakFrom(out.l, out.l.size() - Block), 0.0f);
}

TEST(VekInst, HostNotesChangeNothing)
{
    VekRig rig;
    rig.ins.noteOn(NoteC_c(64, 100, 0));
    rig.ins.noteOff(NoteC_c(64, 0, 0));
    rig.ins.AllNotesOff(16);
    const unsigned char on[3] = { 0x90, 62, 100 };
    rig.ins.rememberEvent(10, on);
    rig.run(2, 0.0f);
    EXPECT_TRUE(rig.host.notes.empty());
    EXPECT_EQ(rig.host.allNotesOff, 0);
    EXPECT_EQ(rig.ins.getHeldNotes(), 0);
}

TEST(VekInst, InternalNoteStartsAndStopsOnce)
{
    VekRig rig;
    rig.ins.stopArps(); // nothing held
    EXPECT_TRUE(rig.host.notes.empty());
    rig.ins.setFlagReceiveMIDI(false);
    rig.ins.startArps();
    rig.ins.startArps();
    EXPECT_TRUE(rig.ins.getFlagReceiveMIDI());
    ASSERT_EQ(rig.host.notes.size(), 1u);
    EXPECT_TRUE(rig.host.notes[0].on);
    EXPECT_EQ(rig.host.notes[0].note, 60);
    EXPECT_EQ(rig.host.notes[0].velocity, 100);
    EXPECT_EQ(rig.host.notes[0].channel, 0);
    rig.ins.stopArps();
    rig.ins.stopArps();
    ASSERT_EQ(rig.host.notes.size(), 2u);
    EXPECT_FALSE(rig.host.notes[1].on);
    EXPECT_EQ(rig.host.notes[1].note, 60);
    // Both under the raised audio entry counter, lowered again after.
    EXPECT_EQ(rig.host.entryDuringNotes, std::vector<int>({ 1, 1 }));
    EXPECT_EQ(rig.host.entry, 0);
    // Resume starts it, suspend ends it.
    rig.ins.resume();
    rig.ins.resume();
    rig.ins.suspend();
    ASSERT_EQ(rig.host.notes.size(), 4u);
    EXPECT_TRUE(rig.host.notes[2].on);
    EXPECT_FALSE(rig.host.notes[3].on);
}

// The player's sustain pedal holds host notes, which the instrument ignores,
// never the internal note: a load's stop ends it while the pedal is down,
// and the pedal's release later stops nothing the next start began.
TEST(VekInst, SustainPedalNeverHoldsTheInternalNote)
{
    VekRig rig;
    rig.ins.startArps();
    const unsigned char down[3] = { 0xB0, 64, 127 };
    rig.ins.rememberEvent(0, down);
    rig.run(2, 0.0f);
    ASSERT_TRUE(rig.ins.getFlagSustain(0));
    rig.ins.stopArps();
    EXPECT_EQ(rig.ins.getHeldNotes(), 0);
    EXPECT_EQ(rig.ins.getSustainCount(), 0);
    rig.ins.startArps();
    const unsigned char up[3] = { 0xB0, 64, 0 };
    rig.ins.rememberEvent(0, up);
    rig.run(2, 0.0f);
    EXPECT_EQ(rig.ins.getHeldNotes(), 1);
    ASSERT_EQ(rig.host.notes.size(), 3u);
    EXPECT_FALSE(rig.host.notes[1].on);
    EXPECT_TRUE(rig.host.notes[2].on);
}

TEST(VekInst, WithoutPluginNothingStarts)
{
    VekRig rig(44100.0f, false);
    rig.ins.startArps();
    rig.ins.resume();
    EXPECT_TRUE(rig.host.notes.empty());
    EXPECT_EQ(rig.ins.getOutBuf(0), nullptr);
    // Without a global part the instrument stays unbound too.
    rig.ins.create(&rig.host, 0, nullptr);
    EXPECT_EQ(rig.ins.getOutBuf(0), nullptr);
    EXPECT_EQ(rig.ins.getGloParams(), nullptr);
}

TEST(VekInst, StepModulatorSources)
{
    VekRig rig;
    const struct {
        float v, expected;
    } cases[] = { { 60.0f / 127.0f, 0.0f }, { 1.0f, 1.0f }, { 0.0f, -1.0f }, { 72.0f / 127.0f, 0.25f },
        { 36.0f / 127.0f, -0.5f } };
    for (const auto& c : cases)
        for (int slot : { 1, 2 }) {
            rig.ins.setArpModSource(slot, c.v, slot == 2);
            EXPECT_NEAR(rig.ins.getArpModSource(slot), c.expected, 1e-6f) << c.v;
        }
}

TEST(VekInst, ArpNoteLengthFollowsTheModulationWheel)
{
    VekRig rig;
    rig.glo.setParaVal(0, VekGlo_c::ArpNoteLength1, 1);
    rig.glo.setParaVal(0, VekGlo_c::ArpNoteLength2, 99);
    const struct {
        float wheel, expected;
    } cases[] = { { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 0.25f, 0.25f } };
    for (const auto& c : cases) {
        rig.ins.getMidiCCValues()->modWheel = c.wheel;
        EXPECT_FLOAT_EQ(rig.ins.getArpNoteLength(), c.expected) << c.wheel;
    }
}

TEST(VekInst, SyncPlacesOnlyTheStepModulators)
{
    VekRig rig;
    rig.ins.syncArps(88200, 0, 0); // the sequencers take their settings
    const float step = rig.ins.getSeq(1)->getBaseStepLength();
    ASSERT_GT(step, 0.0f);
    rig.ins.syncArps(88200, static_cast<int>(step * 3.0f) + 10, 2);
    EXPECT_EQ(rig.ins.getSeq(0)->getCurrentStep(), 0);
    EXPECT_EQ(rig.ins.getSeq(1)->getCurrentStep(), 3);
    EXPECT_EQ(rig.ins.getSeq(2)->getCurrentStep(), 3);
}

// Song positions before the song's start and bar numbers deep into a long
// song, also when the resynchronisation comes part-way through a host
// block: the step modulators stay on their own steps and the chain plays.
TEST(VekInst, HostileSongPositionsKeepTheStepModulatorsInRange)
{
    struct Case {
        int samplesPerBar, position, bar;
    };
    const Case cases[] = { { 88200, -5000, 0 }, { 88200, 0, -3 }, { 88200, INT_MAX, INT_MAX },
        { INT_MAX, INT_MIN, INT_MIN }, { 0, -1, 7 } };
    for (const Case c : cases) {
        VekRig rig;
        rig.ins.probe = false;
        rig.ins.startArps();
        rig.ins.syncArps(c.samplesPerBar, c.position, c.bar);
        int inside = 0;
        rig.ins.inRender = [&](ProbeInst& ins) {
            if (ins.getBlockPos() > 0 && inside++ < 5)
                ins.syncArps(c.samplesPerBar, c.position, c.bar);
        };
        for (int b = 0; b < 400; ++b) {
            rig.run(1, 0.3f);
            for (int slot = 1; slot <= 2; ++slot) {
                ASSERT_GE(rig.ins.getSeq(slot)->getCurrentStep(), 0) << c.position << " " << c.bar;
                ASSERT_LT(rig.ins.getSeq(slot)->getCurrentStep(), rig.ins.getSeq(slot)->getLength());
            }
        }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(firstNonFinite(Stereo { rig.outL, rig.outR }), -1);
    }
}

TEST(VekInst, RenderingDoesNotAllocate)
{
    VekRig rig;
    rig.ins.probe = false;
    // What the fake records of the displays and meters is the host's affair.
    rig.host.steps.reserve(100000);
    rig.host.cmds.reserve(100000);
    rig.host.commands.reserve(100000);
    rig.host.fx.cmds.reserve(100000);
    rig.ins.startArps();
    rig.ins.processMidiCC(0, 1, 100);
    for (int b = 0; b < 400; ++b)
        rig.run(1, b % 100 < 50 ? 0.3f : 0.0f);
    EXPECT_EQ(rig.allocations, 0);
}

TEST(VekInst, OutputBuffers)
{
    VekRig rig;
    EXPECT_EQ(rig.ins.getOutBuf(0), &rig.host.outBuf);
    EXPECT_EQ(rig.ins.getOutBuf(1), nullptr);
    EXPECT_EQ(rig.ins.getOutBuf(-1), nullptr);
    EXPECT_NE(rig.ins.getGloParams(), nullptr);
    EXPECT_TRUE(rig.ins.getFlagMonoMode());
}

} // namespace
