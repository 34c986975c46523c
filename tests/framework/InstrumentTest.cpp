// The instrument's block rendering, event queue, controllers, modulation
// delay and notes, driven through a fake plug-in object.
#include "FakeInstrumentHost.h"
#include "framework/ParaSet.h"
#include "framework/SynGloIns.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- sub-block cutting ----

struct CutCase {
    const char* name;
    // Frames handed to processCore for the whole block.
    int frames;
    double samplesPer16th;
    double pos;
    // Each event is a note-off whose note number carries the tag, so the runs can be matched to
    // the events.
    std::vector<std::pair<int, int>> events; // delta, tag
    // Length of each render call, in order.
    std::vector<int> rendered;
    // Block position at which each event ran, with its tag read back from data1.
    std::vector<std::pair<int, int>> runs; // block position, tag
    // Number of sixteenth boundaries counted during the block.
    int sixteenths;
};

// Lets gtest print the case's name in failure messages.
std::ostream& operator<<(std::ostream& os, const CutCase& c)
{
    return os << c.name;
}

class SubBlockCutting : public InstrumentFixture, public testing::WithParamInterface<CutCase> { };

TEST_P(SubBlockCutting, RendersStretchesAndRunsEventsAtTheirFrames)
{
    const CutCase& c = GetParam();
    ins.setSixteenth(c.samplesPer16th, c.pos);
    // Velocity zero keeps these from starting notes.
    for (const auto& [delta, tag] : c.events)
        sendMidi(ins, delta, 0x80, static_cast<unsigned char>(tag), 0);

    ins.processCore(c.frames);

    EXPECT_EQ(ins.rendered, c.rendered);
    std::vector<std::pair<int, int>> runs;
    for (const auto& r : ins.runs)
        runs.emplace_back(r.pos, r.data1);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(ins.sixteenths, c.sixteenths);
    EXPECT_EQ(ins.getBlockPos(), c.frames);
    // Every queued event must have been consumed by the end of the block.
    EXPECT_EQ(ins.getEventCount(), 0);
    // The input read position is back at the block's start.
    EXPECT_EQ(host.readPos, host.input);
}

// Sub-blocks stop at 64 frames and at event frames. An event at 100 gives 64 and 36, then 64 and
// 36 again. A delta of 500 runs at the end, 200, and -5 runs at 0. With 100.5 frames per sixteenth
// from position 90, the boundary lies 10.5 frames ahead, so the cut falls at 11 and 53 frames
// follow.
INSTANTIATE_TEST_SUITE_P(Instrument, SubBlockCutting,
    testing::Values(CutCase { "NoEvents", 200, 11025.0, 0.0, {}, { 64, 64, 64, 8 }, {}, 0 },
        CutCase { "EventMidBlock", 200, 11025.0, 0.0, { { 100, 1 } }, { 64, 36, 64, 36 }, { { 100, 1 } }, 0 },
        CutCase { "EqualDeltasKeepArrivalOrder", 200, 11025.0, 0.0, { { 50, 1 }, { 50, 2 }, { 10, 3 } },
            { 10, 40, 64, 64, 22 }, { { 10, 3 }, { 50, 1 }, { 50, 2 } }, 0 },
        CutCase { "DeltaZeroRunsFirst", 200, 11025.0, 0.0, { { 0, 1 } }, { 64, 64, 64, 8 }, { { 0, 1 } }, 0 },
        CutCase { "DeltaPastTheBlockRunsAtItsEnd", 200, 11025.0, 0.0, { { 500, 1 } }, { 64, 64, 64, 8 },
            { { 200, 1 } }, 0 },
        CutCase {
            "NegativeDeltaRunsFirst", 200, 11025.0, 0.0, { { -5, 1 } }, { 64, 64, 64, 8 }, { { 0, 1 } }, 0 },
        CutCase { "SixteenthBoundaryCuts", 64, 100.5, 90.0, {}, { 11, 53 }, {}, 1 },
        CutCase { "SixteenthThenEvent", 64, 100.5, 90.0, { { 20, 1 } }, { 11, 9, 44 }, { { 20, 1 } }, 1 }),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST_F(InstrumentFixture, SixteenthCutEndsOnTheFirstFramePastTheBoundary)
{
    ins.setSixteenth(100.5, 90.0);
    // The cut at 11 is returned before the crossing is counted.
    EXPECT_EQ(ins.checkFor16th(64), 11);
    EXPECT_EQ(ins.sixteenths, 0);
    EXPECT_EQ(ins.checkFor16th(64), 64);
    // The crossing is counted on the next call, which returns the whole 64.
    EXPECT_EQ(ins.sixteenths, 1);
    // 90 + 11 = 101 lies 0.5 past 100.5; the further 64 frames give 64.5.
    EXPECT_DOUBLE_EQ(ins.getPosIn16th(), 0.5 + 64);
}

TEST_F(InstrumentFixture, NothingRendersWhenIdle)
{
    ins.setFlagAlwaysRender(false);
    // Only the first block renders, and once it finds no note, later blocks skip rendering.
    ins.processCore(64); // the first block renders and finds no note
    ins.rendered.clear();
    ins.processCore(64);
    EXPECT_TRUE(ins.rendered.empty());
}

// ---- event queue ----

TEST_F(InstrumentFixture, AFullQueueDropsTheLatestDelta)
{
    // Sends EventSlots - 1 events in descending delta order. The count of 383 and the sorted order
    // at the last index show the queue sorts by delta.
    for (int i = Instrument_c::EventSlots - 2; i >= 0; --i)
        sendMidi(ins, i, 0x80, static_cast<unsigned char>(i & 0x7F), 0);
    ASSERT_EQ(ins.getEventCount(), 383);
    EXPECT_EQ(ins.getEvent(382).delta, 382);

    sendMidi(ins, 5, 0x80, 99, 0);
    EXPECT_EQ(ins.getEventCount(), 383);
    // Delta 5 goes after the existing delta 5, at index 6, and the latest delta, 382, is dropped.
    EXPECT_EQ(ins.getEvent(6).delta, 5);
    EXPECT_EQ(ins.getEvent(6).bytes[1], 99);
    EXPECT_EQ(ins.getEvent(382).delta, 381);

    // The latest delta is the newcomer itself: it is the one dropped.
    sendMidi(ins, 1000, 0x80, 98, 0);
    EXPECT_EQ(ins.getEventCount(), 383);
    EXPECT_EQ(ins.getEvent(382).delta, 381);
}

TEST_F(InstrumentFixture, EventsAreNotQueuedWhileReceivingIsOff)
{
    sendMidi(ins, 3, 0x90, 60, 100);
    ins.ReceiveMIDI(false);
    EXPECT_EQ(ins.getEventCount(), 0);
    // Turning receiving off empties the queue and sends the host one hard note-off.
    EXPECT_EQ(host.hardNoteOffs, 1);
    sendMidi(ins, 3, 0x90, 60, 100);
    EXPECT_EQ(ins.getEventCount(), 0);
}

// ---- controllers ----

struct SmoothCase {
    float sampleRate;
    float k;
};

class ControllerSmoothing : public InstrumentFixture, public testing::WithParamInterface<SmoothCase> { };

TEST_P(ControllerSmoothing, ModWheelApproachesItsTargetByKPerSubBlock)
{
    const SmoothCase c = GetParam();
    // k is the step per sub-block. It is 1400 / rate at 44.1 and 48 kHz, but the table caps it at
    // 0.25 for 4 kHz, where 1400 / 4000 = 0.35, and raises it to 0.0025 for 1 MHz, where the ratio
    // is 0.0014.
    ins.setSampleRate(c.sampleRate);
    ins.setSoundingNotes(1);
    sendMidi(ins, 0, 0xB0, 1, 127);
    ins.processCore(64); // the event runs before the first sub-block
    float expected = c.k;
    EXPECT_NEAR(ins.getMidiCCValues()->modWheel, expected, 1e-6f);
    for (int i = 0; i < 5; ++i) {
        ins.processCore(64);
        // Target 1 for value 127; each sub-block moves the value by k of the remaining distance.
        expected = expected * (1.0f - c.k) + c.k;
        EXPECT_NEAR(ins.getMidiCCValues()->modWheel, expected, 1e-5f);
    }
    // modWheelM1 is the smoothed value minus one.
    EXPECT_NEAR(ins.getMidiCCValues()->modWheelM1, expected - 1.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Instrument, ControllerSmoothing,
    testing::Values(SmoothCase { 44100.0f, 1400.0f / 44100.0f }, SmoothCase { 48000.0f, 1400.0f / 48000.0f },
        SmoothCase { 4000.0f, 0.25f }, SmoothCase { 1000000.0f, 0.0025f }));

TEST_F(InstrumentFixture, LongSubBlocksSmoothInTwoSteps)
{
    const float k = 1400.0f / 44100.0f;
    ins.processMidiCC(0, 2, 127); // breath
    // A 128-frame sub-block is smoothed in two steps.
    ins.prepareMIDICCValues(128);
    const float step0 = k;
    const float step1 = step0 * (1.0f - k) + k;
    ins.updateMIDICCValues();
    EXPECT_NEAR(ins.getMidiCCValues()->breath, step0, 1e-6f);
    ins.updateMIDICCValues();
    EXPECT_NEAR(ins.getMidiCCValues()->breath, step1, 1e-6f);
    // Calls beyond the prepared steps repeat the last one.
    ins.updateMIDICCValues(); // stays on the last step
    EXPECT_NEAR(ins.getMidiCCValues()->breath, step1, 1e-6f);
    // Syncing keeps the value that the last step reached.
    ins.syncMIDICCValues();
    EXPECT_NEAR(ins.getMidiCCValues()->breath, step1, 1e-6f);
    EXPECT_NEAR(ins.getMidiCCValues()->breathM1, step1 - 1.0f, 1e-6f);
}

struct BendCase {
    unsigned char lsb;
    unsigned char msb;
    float value;
};

class PitchBend : public InstrumentFixture, public testing::WithParamInterface<BendCase> { };

TEST_P(PitchBend, FourteenBitsMapOntoMinusOneToOne)
{
    const BendCase c = GetParam();
    // Pitch bend on channel 3; bytes are status, LSB, MSB.
    const unsigned char bytes[3] = { 0xE3, c.lsb, c.msb };
    ins.processMidi(bytes, true);
    EXPECT_FLOAT_EQ(ins.getRawPitchWheel(), c.value);
}

// Center 0x40/0x00 maps to 0, the extremes to -1 and 1, and one step above center to 1/8191.
// 0xFF/0xFF and 0x80/0xC0 read as 0x7F/0x7F and 0x00/0x40.
INSTANTIATE_TEST_SUITE_P(Instrument, PitchBend,
    testing::Values(BendCase { 0x00, 0x40, 0.0f }, BendCase { 0x7F, 0x7F, 1.0f },
        BendCase { 0x00, 0x00, -1.0f }, BendCase { 0x01, 0x40, 1.0f / 8191.0f },
        // Data bytes with the top bit set count by their 7 bits.
        BendCase { 0xFF, 0xFF, 1.0f }, BendCase { 0x80, 0xC0, 0.0f }));

TEST_F(InstrumentFixture, PitchWheelSplitsIntoPositiveAndNegativeParts)
{
    // A negative wheel goes to pitchWheelNeg as its magnitude, and the positive part is zero.
    ins.setPitchWheel(-0.25f);
    EXPECT_FLOAT_EQ(ins.getMidiCCValues()->pitchWheelPos, 0.0f);
    EXPECT_FLOAT_EQ(ins.getMidiCCValues()->pitchWheelNeg, 0.25f);
    ins.setPitchWheel(0.5f);
    EXPECT_FLOAT_EQ(ins.getMidiCCValues()->pitchWheelPos, 0.5f);
    EXPECT_FLOAT_EQ(ins.getMidiCCValues()->pitchWheelNeg, 0.0f);
}

// ---- RPN ----

struct RpnCase {
    const char* name;
    // values holds the second data byte for each message, at the same index.
    std::vector<std::pair<int, int>> messages; // status, data1 (CC: controller), data2 in the second
    std::vector<int> values;
    bool applies;
};

std::ostream& operator<<(std::ostream& os, const RpnCase& c)
{
    return os << c.name;
}

class Rpn : public InstrumentFixture, public testing::WithParamInterface<RpnCase> {
protected:
    void SetUp() override
    {
        InstrumentFixture::SetUp();
        // Installs a settings object on the host so that data entry has parameters to write.
        settings.getParaSetPtr(&slot, 1);
        host.synGloIns = &settings;
    }
    ParaSet_c* slot = nullptr;
    SynGloIns_c settings { 1, 0, 128 };
};

TEST_P(Rpn, DataEntrySetsTheBendRangeOnlyForACompletePitchBendNumber)
{
    const RpnCase& c = GetParam();
    // Values before the messages, to check that an incomplete number leaves them unchanged.
    const int up = settings.getParaVal(0, 12);
    const int down = settings.getParaVal(0, SynGloIns_c::PitchBendDown);
    for (size_t i = 0; i < c.messages.size(); ++i) {
        const unsigned char bytes[3] = { static_cast<unsigned char>(c.messages[i].first),
            static_cast<unsigned char>(c.messages[i].second), static_cast<unsigned char>(c.values[i]) };
        ins.processMidi(bytes, true);
    }
    if (c.applies) {
        // A complete number with data entry 7 is expected to set parameter 12 to 7 and
        // PitchBendDown to -1.
        EXPECT_EQ(settings.getParaVal(0, 12), 7);
        EXPECT_EQ(settings.getParaVal(0, SynGloIns_c::PitchBendDown), -1);
    } else {
        EXPECT_EQ(settings.getParaVal(0, 12), up);
        EXPECT_EQ(settings.getParaVal(0, SynGloIns_c::PitchBendDown), down);
    }
}

// The pitch bend number is CC 101 and CC 100 both at zero, in either order. A note between the
// halves breaks the pair but not a completed number, and an LSB of 1 names another number.
INSTANTIATE_TEST_SUITE_P(Instrument, Rpn,
    testing::Values(
        RpnCase { "MsbThenLsb", { { 0xB0, 101 }, { 0xB0, 100 }, { 0xB0, 6 } }, { 0, 0, 7 }, true },
        RpnCase { "LsbThenMsb", { { 0xB0, 100 }, { 0xB0, 101 }, { 0xB0, 6 } }, { 0, 0, 7 }, true },
        RpnCase { "CompleteSurvivesANote", { { 0xB0, 101 }, { 0xB0, 100 }, { 0x80, 60 }, { 0xB0, 6 } },
            { 0, 0, 0, 7 }, true },
        RpnCase { "OnlyOneHalf", { { 0xB0, 101 }, { 0xB0, 6 } }, { 0, 7 }, false },
        RpnCase { "NoNumberYet", { { 0xB0, 6 } }, { 7 }, false },
        RpnCase { "ANoteBreaksThePair", { { 0xB0, 101 }, { 0x80, 60 }, { 0xB0, 100 }, { 0xB0, 6 } },
            { 0, 0, 0, 7 }, false },
        RpnCase { "AnotherNumber", { { 0xB0, 101 }, { 0xB0, 100 }, { 0xB0, 6 } }, { 0, 1, 7 }, false }),
    [](const testing::TestParamInfo<RpnCase>& info) { return std::string(info.param.name); });

// ---- modulation delay ----

class ModulationDelay : public InstrumentFixture, public testing::WithParamInterface<int> { };

TEST_P(ModulationDelay, ValuesComeBackExactlyLStepsLater)
{
    const int L = GetParam();
    ins.defineModDelay(L);
    ASSERT_NE(ins.getModSamplesDelayed(0), nullptr);
    for (int block = 0; block < 12; ++block) {
        for (int j = 0; j < 8; ++j) {
            // Each block of 64 frames covers eight 8-frame steps, numbered from 1 in order. Source
            // 95 is the last, since 96 returns null.
            host.mod[0][j] = float(1 + block * 8 + j);
            host.mod[95][j] = -float(1 + block * 8 + j);
        }
        ins.delayModValues(64);
        const float* first = ins.getModSamplesDelayed(0);
        const float* last = ins.getModSamplesDelayed(95);
        for (int j = 0; j < 8; ++j) {
            const int step = block * 8 + j - L;
            // Step s shows the value of step s - L, or 0 before the delay has filled.
            const float expected = step >= 0 ? float(1 + step) : 0.0f;
            EXPECT_EQ(first[j], expected) << "block " << block << " step " << j;
            EXPECT_EQ(last[j], -expected) << "block " << block << " step " << j;
        }
    }
}

// 275 steps is more than 34 blocks, so every value in that case stays zero.
INSTANTIATE_TEST_SUITE_P(Instrument, ModulationDelay, testing::Values(1, 3, 8, 20, 275));

// Sub-blocks of any length: each carries one value per 8-frame step it
// touches, on one grid of steps, and a frame reads the value of its step L
// steps ago, however the sub-blocks fall on the grid.
TEST_F(InstrumentFixture, DelayedValuesKeepTheGridOfStepsAtAnySubBlockLength)
{
    const int L = 20;
    for (const std::vector<int>& pattern :
        { std::vector<int> { 64 }, { 1 }, { 7 }, { 13, 64, 3, 1, 40 }, { 9, 55, 2 } }) {
        Instrument_c ins(2, false);
        ins.create(&host, 0, 4, false);
        ins.defineModDelay(L);
        int frame = 0;
        for (size_t b = 0; frame < 3000; ++b) {
            const int n = pattern[b % pattern.size()];
            const int phase = ins.getModPhase();
            // The phase is the frame's position within its 8-frame step.
            ASSERT_EQ(phase, frame % 8);
            // The value of each step is its number from the start, plus one.
            for (int j = 0; j < 10; ++j)
                host.mod[5][j] = float((frame - phase) / 8 + j + 1);
            ins.delayModValues(n);
            const float* delayed = ins.getModSamplesDelayed(5);
            for (int f = 0; f < n; ++f) {
                const int step = (frame + f) / 8 - L;
                // With phase 5 and 13 frames, the last frame reads index (5 + 12) / 8 = 2.
                ASSERT_EQ(delayed[(phase + f) / 8], step >= 0 ? float(step + 1) : 0.0f)
                    << "frame " << frame + f << ", sub-blocks of " << pattern[0];
            }
            ins.advanceModPhase(n);
            frame += n;
        }
    }
}

// A source that rests at one value long enough for its ring to hold nothing
// else is not written while it rests; every change, even 0 to -0, must come
// back L steps later all the same, in all ten values a reader may take.
TEST_F(InstrumentFixture, RestingSourcesComeBackExactlyAfterEachChange)
{
    const int L = 20;
    ins.defineModDelay(L);
    auto value = [](int step) {
        if (step < 100)
            return 0.0f;
        if (step < 200)
            return 5.0f;
        if (step < 300)
            return -0.0f;
        if (step < 310)
            return float(step);
        return 5.0f;
    };
    for (int block = 0; block < 50; ++block) {
        for (int j = 0; j < 10; ++j)
            host.mod[7][j] = value(block * 8 + j);
        ins.delayModValues(64);
        const float* delayed = ins.getModSamplesDelayed(7);
        for (int j = 0; j < 10; ++j) {
            const int step = block * 8 + j - L;
            const float expected = step >= 0 ? value(step) : 0.0f;
            // EXPECT_EQ treats 0 and -0 as equal, so the sign bit is checked separately.
            EXPECT_EQ(std::signbit(delayed[j]), std::signbit(expected)) << "block " << block << " step " << j;
            EXPECT_EQ(delayed[j], expected) << "block " << block << " step " << j;
        }
    }
}

TEST_F(InstrumentFixture, NoDelayMeansNoDelayedValues)
{
    EXPECT_EQ(ins.getModSamplesDelayed(0), nullptr);
    ins.defineModDelay(4);
    EXPECT_NE(ins.getModSamplesDelayed(3), nullptr);
    EXPECT_EQ(ins.getModSamplesDelayed(96), nullptr);
    EXPECT_EQ(ins.getModSamplesDelayed(-1), nullptr);
    ins.defineModDelay(0);
    EXPECT_EQ(ins.getModSamplesDelayed(3), nullptr);
}

// Sources left out of the delay have no ring; those kept still come back L
// steps later.
TEST_F(InstrumentFixture, OnlyTheDelayedSourcesAreKept)
{
    const int L = 3;
    // Only sources below 8 are delayed; 8 and above get no ring.
    ins.setDelayedSources(8);
    ins.defineModDelay(L);
    EXPECT_EQ(ins.getModSamplesDelayed(8), nullptr);
    EXPECT_EQ(ins.getModSamplesDelayed(95), nullptr);
    ASSERT_NE(ins.getModSamplesDelayed(7), nullptr);
    for (int block = 0; block < 4; ++block) {
        for (int j = 0; j < 10; ++j)
            host.mod[7][j] = float(block * 8 + j + 1);
        ins.delayModValues(64);
    }
    const float* delayed = ins.getModSamplesDelayed(7);
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(delayed[j], float(3 * 8 + j - L + 1)) << "step " << j;
    // All at once, as one at a time.
    const float* range[4] = {};
    // Fills four entries starting at source 6; those for 8 and 9 match the null of the single
    // call.
    ins.getModSamplesDelayedRange(6, 4, range);
    for (int s = 6; s < 10; ++s)
        EXPECT_EQ(range[s - 6], ins.getModSamplesDelayed(s)) << "source " << s;
}

// ---- notes ----

TEST_F(InstrumentFixture, MonoReleaseRetriggersTheNoteStillHeld)
{
    ins.setFlagMono(true);
    ins.setVoiceLimit(1);
    ASSERT_TRUE(ins.getFlagMonoMode());
    ins.noteOn(NoteC_c(60, 80, 0));
    ins.noteOn(NoteC_c(64, 100, 0));
    host.notes.clear();

    ins.noteOff(NoteC_c(64, 0, 0));
    ASSERT_EQ(host.notes.size(), 2u);
    // Releasing the newer note replays 60 at its own velocity 80 before the note-off for 64.
    EXPECT_TRUE(host.notes[0].on);
    EXPECT_EQ(host.notes[0].note, 60);
    EXPECT_EQ(host.notes[0].velocity, 80);
    EXPECT_FALSE(host.notes[1].on);
    EXPECT_EQ(host.notes[1].note, 64);
}

TEST_F(InstrumentFixture, MonoReleaseOfTheOlderNoteDoesNotRetrigger)
{
    ins.setFlagMono(true);
    ins.setVoiceLimit(1);
    ins.noteOn(NoteC_c(60, 80, 0));
    ins.noteOn(NoteC_c(64, 100, 0));
    host.notes.clear();

    ins.noteOff(NoteC_c(60, 0, 0));
    ASSERT_EQ(host.notes.size(), 1u);
    EXPECT_FALSE(host.notes[0].on);
    EXPECT_EQ(host.notes[0].note, 60);
    // A stamp of -1 means the note is no longer held.
    EXPECT_EQ(ins.getNoteStamp(60), -1);
}

TEST_F(InstrumentFixture, MonoNotesPlayWithTheLowestHeldNotesVelocity)
{
    ins.setFlagMono(true);
    ins.setVoiceLimit(1);
    ins.noteOn(NoteC_c(60, 80, 0));
    ins.noteOn(NoteC_c(64, 100, 0));
    ASSERT_EQ(host.notes.size(), 2u);
    // The second note plays at 80, the lowest held note's velocity, not its own 100.
    EXPECT_EQ(host.notes[1].velocity, 80);
}

TEST_F(InstrumentFixture, SustainHoldsNoteOffsUntilThePedalFalls)
{
    ins.processMidiCC(0, 64, 127);
    ins.noteOn(NoteC_c(60, 80, 0));
    ins.noteOn(NoteC_c(62, 80, 0));
    ins.noteOn(NoteC_c(64, 80, 1)); // another channel, no pedal
    host.notes.clear();
    ins.noteOff(NoteC_c(60, 0, 0));
    ins.noteOff(NoteC_c(62, 0, 0));
    ins.noteOff(NoteC_c(64, 0, 1));
    // Only channel 1, which has no pedal, gets its note-off through at once.
    ASSERT_EQ(host.notes.size(), 1u);
    EXPECT_EQ(host.notes[0].note, 64);
    EXPECT_EQ(ins.getSustainCount(), 2);

    // 32 still counts as down; 31 releases, sending the held note-offs in order.
    ins.processMidiCC(0, 64, 32); // still down
    EXPECT_EQ(host.notes.size(), 1u);
    ins.processMidiCC(0, 64, 31);
    ASSERT_EQ(host.notes.size(), 3u);
    EXPECT_EQ(host.notes[1].note, 60);
    EXPECT_EQ(host.notes[2].note, 62);
    EXPECT_FALSE(host.notes[1].on);
    EXPECT_EQ(ins.getSustainCount(), 0);
}

TEST_F(InstrumentFixture, AFullSustainListEndsTheNoteAtOnce)
{
    ins.processMidiCC(0, 64, 127);
    // Eight held note-offs fill the list; the ninth is sent at once.
    for (int i = 0; i < 2 * 4; ++i)
        ins.noteOff(NoteC_c(40 + i, 0, 0));
    EXPECT_TRUE(host.notes.empty());
    ins.noteOff(NoteC_c(60, 0, 0));
    ASSERT_EQ(host.notes.size(), 1u);
    EXPECT_EQ(host.notes[0].note, 60);
}

struct FoldCase {
    int played;
    int folded;
};

class NoteFolding : public InstrumentFixture, public testing::WithParamInterface<FoldCase> { };

TEST_P(NoteFolding, NotesReachThePlugInObjectWithin0To120)
{
    const FoldCase c = GetParam();
    // Notes are folded by octaves into 0 to 120. 127 becomes 115, 121 becomes 109, -1 becomes 11,
    // -12 becomes 0 and -13 becomes 11.
    EXPECT_EQ(Instrument_c::foldNote(c.played), c.folded);
    // Only values that fit a MIDI note are also sent as notes.
    if (c.played >= 0 && c.played <= 127) {
        ins.noteOn(NoteC_c(c.played, 90, 0));
        ASSERT_EQ(host.notes.size(), 1u);
        EXPECT_EQ(host.notes[0].note, c.folded);
    }
}

INSTANTIATE_TEST_SUITE_P(Instrument, NoteFolding,
    testing::Values(FoldCase { 127, 115 }, FoldCase { -1, 11 }, FoldCase { 120, 120 }, FoldCase { 121, 109 },
        FoldCase { 0, 0 }, FoldCase { -12, 0 }, FoldCase { -13, 11 }, FoldCase { 60, 60 }));

TEST_F(InstrumentFixture, NoteOnFromMidiStoresTheLastNoteAndFlipsTheAlternation)
{
    const float before = ins.getAlternate();
    sendMidi(ins, 0, 0x91, 72, 100);
    ins.processCore(8);
    ASSERT_EQ(host.notes.size(), 1u);
    // Status 0x91 gives channel 1, and lastNote is 72 / 127.
    EXPECT_EQ(host.notes[0].channel, 1);
    EXPECT_FLOAT_EQ(ins.getMidiCCValues()->lastNote, 72.0f / 127.0f);
    EXPECT_FLOAT_EQ(ins.getAlternate(), -before);
}

TEST_F(InstrumentFixture, ARefusedNoteIsDropped)
{
    host.wants = false;
    const unsigned char on[3] = { 0x90, 60, 100 };
    // The host refuses the note here, and the same note passes when the second argument is false.
    ins.processMidi(on, true);
    EXPECT_TRUE(host.notes.empty());
    ins.processMidi(on, false);
    EXPECT_EQ(host.notes.size(), 1u);
}

TEST_F(InstrumentFixture, VelocityZeroIsANoteOff)
{
    const unsigned char off[3] = { 0x90, 60, 0 };
    ins.processMidi(off, true);
    ASSERT_EQ(host.notes.size(), 1u);
    EXPECT_FALSE(host.notes[0].on);
}

TEST_F(InstrumentFixture, ChannelVolumeFollowsTheAcceptFlag)
{
    ins.processMidiCC(0, 7, 0);
    // Channel volume 0 gives -1 while accepted, and 0 while not accepted.
    EXPECT_FLOAT_EQ(ins.getMidiCCValues()->chVolApplied, -1.0f);
    ins.setFlagAccChVol(false);
    EXPECT_FLOAT_EQ(ins.getMidiCCValues()->chVolApplied, 0.0f);
    ins.processMidiCC(0, 7, 127);
    EXPECT_FLOAT_EQ(ins.getMidiCCValues()->chVolApplied, 0.0f);
    // CC 7 at zero, received while not accepted, is still stored: accepting again applies it as
    // -1.
    ins.processMidiCC(0, 7, 0);
    ins.setFlagAccChVol(true);
    EXPECT_FLOAT_EQ(ins.getMidiCCValues()->chVolApplied, -1.0f);
}

TEST_F(InstrumentFixture, ModWheelTellsTheEditor)
{
    ins.processMidiCC(3, 1, 99);
    ASSERT_EQ(host.commands.size(), 1u);
    // The editor receives command 91 with the channel and the controller value.
    EXPECT_EQ(host.commands[0].command, 91);
    EXPECT_EQ(host.commands[0].a, 3);
    EXPECT_EQ(host.commands[0].b, 99);
}

TEST_F(InstrumentFixture, ResetsClearControllersAndNotes)
{
    ins.processMidiCC(0, 64, 127);
    ins.noteOff(NoteC_c(60, 0, 0));
    ins.processMidiCC(0, 10, 0);
    ins.noteOn(NoteC_c(61, 90, 0));
    // Reset lifts the pedal, empties the sustain list, centers pan, restores expression to 1,
    // forgets notes and turns all notes off.
    ins.MidiReset();
    EXPECT_FALSE(ins.getFlagSustain(0));
    EXPECT_EQ(ins.getSustainCount(), 0);
    EXPECT_FLOAT_EQ(ins.getMidiCCValues()->pan, 0.0f);
    EXPECT_FLOAT_EQ(ins.getMidiCCValues()->expression, 1.0f);
    EXPECT_EQ(ins.getNoteStamp(61), -1);
    EXPECT_GE(host.allNotesOff, 1);
}

TEST(Instrument, WithoutAPlugInObjectNothingHappens)
{
    RecordingInstrument ins;
    ins.create(static_cast<Synth*>(nullptr), 0, 4, false);
    // With no plug-in object the index is -1, notes and MIDI are ignored, and one block still
    // renders.
    EXPECT_EQ(ins.getIndex(), -1);
    const unsigned char on[3] = { 0x90, 60, 100 };
    ins.processMidi(on, true);
    ins.noteOn(NoteC_c(60, 100, 0));
    ins.processCore(64);
    EXPECT_EQ(ins.rendered, (std::vector<int> { 64 }));
}

TEST(Instrument, OutputsAreClampedAndPlaced)
{
    Instrument_c ins(9, false);
    // Nine outputs clamp to six and zero to one; the end index is the first plus the output count,
    // 4 + 6 = 10.
    EXPECT_EQ(ins.getOutputs(), 6);
    ins.setOutIdx(4);
    EXPECT_EQ(ins.getFirstOut(), 4);
    EXPECT_EQ(ins.getEndOut(), 10);
    EXPECT_EQ(Instrument_c(0, false).getOutputs(), 1);
}

} // namespace
