#include "FakeStepSeq.h"

#include "effect/FractToQuarterMultiple.h"
#include "framework/Parameter.h"
#include "tests/support/ColumnTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using S = StepSeq_c;

TEST(StepSeq, ParameterTableAndStepText)
{
    SeqRig rig(100, 0, 32);
    Parameter_c* p = rig.seq.getRenderParaPtr(0);
    ASSERT_NE(p, nullptr);
    expectColumns(p,
        {
            { S::Version, "Version" },
            { S::OnOff, "On/Off" },
            { S::OpMode, "Op.Mode" },
            { S::Resolution, "Resolution" },
            { S::Length, "Length" },
            { S::Octaves, "Octaves" },
            { S::Swing, "Swing" },
            { S::PlayedVeloc, "Played Veloc" },
            { S::FixNote, "FixNote" },
            { S::FixVelo, "FixVelo" },
            { S::StepData, "StepData" },
            { S::NoteLength, "Note Length" },
            { S::FileIO, "File IO" },
            { S::Restart, "On/Off" },
        });
    EXPECT_EQ(p[S::Length].getHighValue(), 32);
    EXPECT_EQ(p[S::Length].getVal(), 16);
    EXPECT_EQ(p[S::Resolution].getVal(), 13);
    char item[40];
    p[S::Resolution].getEnuVal(item, sizeof item);
    EXPECT_STREQ(item, "1/16 ");
    rig.set(S::OpMode, S::ModeAsPlayed);
    p[S::OpMode].getEnuVal(item, sizeof item);
    EXPECT_STREQ(item, "AsPlayed");

    // Position 1 holds length + 1 once the sequencer cached its parameters.
    const std::string t = rig.text();
    ASSERT_EQ(t.size(), 258u);
    EXPECT_EQ(t[0], 1);
    EXPECT_EQ(t[1], 17);
    for (int i = 0; i < S::MaxSteps; ++i) {
        EXPECT_EQ(t[2 + 2 * i], 61);
        EXPECT_EQ(t[3 + 2 * i], 101);
    }
    rig.set(S::Length, 7);
    EXPECT_EQ(rig.text()[1], 8);
    rig.set(S::Length, 100); // clamped to the maximum given to create
    EXPECT_EQ(rig.seq.getLength(), 32);
}

TEST(StepSeq, WithoutInstrumentNothingHappens)
{
    StepSeq_c seq(100);
    FakeSeqHost host;
    ParaSet_c* table = nullptr;
    seq.setSynthPtr(&host);
    seq.create(0, nullptr, 32);
    EXPECT_EQ(seq.getSlot(), -1);
    EXPECT_EQ(seq.getMaxLength(), -1);
    seq.getParaSetPtr(&table, 1);
    seq.setSampleRate(44100.0f);
    seq.prepProc(0, Note_c(60, 100), false);
    seq.noteOn(NoteC_c(60, 100, 0), NoteC_c(60, 100, 0));
    seq.renderBSL(10000);
    seq.fullReset(true);
    EXPECT_EQ(seq.getHeldCount(), 0);
    EXPECT_EQ(seq.getPosition(), -1);
    EXPECT_TRUE(host.steps.empty());
}

// 120 beats per minute at 44,100 Hz: a sixteenth is 5512.5 frames. Each
// step starts at the frame nearest its place in the song (a half rounded
// up), so the steps take 5513 and 5512 frames in turn: each takes on the
// part of a frame its predecessor's whole frames left out. Note length 50 %
// gives gates of 2756 frames.
TEST(StepSeq, StepsAndGatesAtTheirFrames)
{
    for (int block : { 64, 37, 1, 10000 }) {
        SeqRig rig;
        rig.set(S::OpMode, S::ModeUp);
        rig.press(60);
        rig.run(16538 + 100, block);
        EXPECT_FLOAT_EQ(rig.seq.getStepLength(), 5512.0f);
        EXPECT_EQ(rig.seq.getGateLength(), 2756);
        EXPECT_EQ(rig.seq.getRestLength(), 2756);
        // Every frame is rendered once, in pieces ending at the gate and step ends.
        EXPECT_EQ(rig.ins.frames, 16538 + 100) << block;
        const auto& n = rig.ins.notes;
        ASSERT_EQ(n.size(), 7u) << block;
        const int frames[7] = { 0, 2756, 5513, 5513 + 2756, 11025, 11025 + 2756, 16538 };
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(n[i].frame, frames[i]) << block << " " << i;
            EXPECT_EQ(n[i].on, i % 2 == 0) << i;
            EXPECT_EQ(n[i].note, 60);
        }
        // The step display follows: steps 1, 2, 3 after the start at 0.
        ASSERT_GE(rig.host.steps.size(), 4u);
        EXPECT_EQ(rig.host.steps.back().second, 3);
        EXPECT_EQ(rig.text()[0], 4);
    }
}

TEST(StepSeq, ResolutionTempoAndNoteLength)
{
    SeqRig rig;
    rig.host.tempo.set(90.0);
    rig.set(S::Resolution, 10); // an eighth: 0.5 * 60 / 90 s
    rig.set(S::NoteLength, 25);
    rig.set(S::OpMode, S::ModeUp);
    rig.press(60);
    rig.run(20000);
    EXPECT_FLOAT_EQ(rig.seq.getStepLength(), 14700.0f);
    const auto& n = rig.ins.notes;
    ASSERT_GE(n.size(), 3u);
    EXPECT_EQ(n[1].frame, 3675);
    EXPECT_EQ(n[2].frame, 14700);
}

TEST(StepSeq, SwingLengthensEvenStepsAndShortensOdd)
{
    SeqRig rig;
    rig.set(S::Swing, 100);
    rig.set(S::OpMode, S::ModeUp);
    rig.press(60);
    rig.run(30000);
    const auto ons = rig.ins.ons();
    ASSERT_GE(ons.size(), 4u);
    // 1.5 x 5512.5 and 0.5 x 5512.5, rounded.
    EXPECT_EQ(ons[1].frame - ons[0].frame, 8269);
    EXPECT_EQ(ons[2].frame - ons[1].frame, 2756);
    EXPECT_EQ(ons[3].frame - ons[2].frame, 8269);
}

// At tempos and rates where a step is no whole number of frames, every
// step starts at the frame nearest its place in the song, the 2,000th as
// the first, swung or straight. Each step's length rounded to whole frames
// left the fraction behind at every step: half a frame a step at 44.1 kHz
// and 120 bpm, 5 ms a minute off the song.
TEST(StepSeq, StepsKeepToTheSongWhereAStepIsNoWholeNumberOfFrames)
{
    struct Case {
        float rate;
        double bpm;
        int resolution;
        int swing; // per cent
    };
    constexpr int Steps = 2000;
    for (const Case c : { Case { 44100.0f, 120.0, 13, 0 }, Case { 48000.0f, 174.5, 13, 0 },
             Case { 96000.0f, 133.0, 16, 0 }, Case { 44100.0f, 120.0, 13, 50 } }) {
        SeqRig rig;
        rig.seq.setSampleRate(c.rate);
        rig.host.tempo.set(c.bpm);
        rig.set(S::Resolution, c.resolution);
        rig.set(S::Swing, c.swing);
        rig.set(S::OpMode, S::ModeModOnly);
        rig.press(60);
        const double b = c.rate * FractToQuarterMultiple(c.resolution) * 60.0 / c.bpm;
        rig.run(static_cast<int>(b * (Steps + 0.5)), 512);
        const auto& m = rig.ins.mods;
        ASSERT_GE(m.size(), static_cast<size_t>(Steps)) << c.rate << " Hz, " << c.bpm << " bpm";
        double place = 0.0;
        int worst = 0;
        for (int k = 0; k < Steps; ++k) {
            worst = std::max(worst, std::abs(m[k].frame - static_cast<int>(std::floor(place + 0.5))));
            place += b * (k % 2 == 0 ? 1.0 + 0.005 * c.swing : 1.0 - 0.005 * c.swing);
        }
        EXPECT_LE(worst, 1) << c.rate << " Hz, " << c.bpm << " bpm, resolution " << c.resolution << ", swing "
                            << c.swing << ": a step start " << worst << " frames off its place in the song";
    }
}

TEST(StepSeq, RestsTiesAndVelocities)
{
    SeqRig rig;
    rig.set(S::Length, 4);
    rig.set(S::PlayedVeloc, 0); // the step's own velocity
    rig.setModes({ 90, S::Tie, S::Rest, 40 });
    rig.set(S::OpMode, S::ModeUp);
    rig.press(60, 127);
    rig.run(5513 * 5);
    const auto& n = rig.ins.notes;
    ASSERT_GE(n.size(), 4u);
    // The tie keeps step 0's note sounding through step 1's gate end; the
    // rest starts nothing; step 3 plays with its own velocity. Steps start
    // at the frames nearest the song's sixteenths (5512.5 frames).
    EXPECT_TRUE(n[0].on);
    EXPECT_EQ(n[0].frame, 0);
    EXPECT_EQ(n[0].velocity, 90);
    EXPECT_FALSE(n[1].on);
    EXPECT_EQ(n[1].frame, 5513 + 2756);
    EXPECT_TRUE(n[2].on);
    EXPECT_EQ(n[2].frame, 16538);
    EXPECT_EQ(n[2].velocity, 40);
    EXPECT_FALSE(n[3].on);
    EXPECT_EQ(n[3].frame, 16538 + 2756);
    // Step 4 is step 0 again.
    ASSERT_GE(n.size(), 5u);
    EXPECT_EQ(n[4].frame, 22050);

    // Half the played velocity, half the step's.
    SeqRig half;
    half.set(S::OpMode, S::ModeUp);
    half.press(60, 20);
    half.run(100);
    ASSERT_EQ(half.ins.ons().size(), 1u);
    EXPECT_EQ(half.ins.ons()[0].velocity, 60);
    EXPECT_EQ(half.ins.ons()[0].incoming, 60);
}

struct ModeCase {
    const char* name;
    int mode;
    std::vector<int> pressed;
    int octaves;
    std::vector<int> played; // the note-ons in order
};

class StepSeqModes : public testing::TestWithParam<ModeCase> { };

TEST_P(StepSeqModes, PlaysTheNotesInOrder)
{
    const ModeCase& c = GetParam();
    SeqRig rig;
    rig.set(S::Octaves, c.octaves);
    rig.set(S::OpMode, c.mode);
    for (int note : c.pressed)
        rig.press(note);
    int steps = 0;
    while (rig.ins.ons().size() < c.played.size() && steps++ < 64)
        rig.run(5513);
    EXPECT_EQ(rig.ins.onNotes(), c.played);
}

INSTANTIATE_TEST_SUITE_P(Table, StepSeqModes,
    testing::Values(ModeCase { "Up", S::ModeUp, { 60, 64 }, 2, { 60, 64, 72, 76, 60, 64 } },
        ModeCase { "UpUnsorted", S::ModeUp, { 67, 60, 64 }, 1, { 67, 60, 64, 67, 60 } },
        ModeCase { "Down", S::ModeDown, { 60, 64 }, 2, { 72, 64, 60, 76, 72, 64 } },
        ModeCase { "UpDown", S::ModeUpDown, { 60, 64, 67 }, 1, { 60, 64, 67, 64, 60, 64, 67 } },
        ModeCase { "UpDownPlus", S::ModeUpDownPlus, { 60, 64, 67 }, 1, { 60, 64, 67, 67, 64, 60, 60, 64 } },
        ModeCase { "UpDownOctaves", S::ModeUpDown, { 60, 64 }, 2, { 60, 64, 72, 76, 72, 64, 60, 64 } },
        ModeCase { "DownUp", S::ModeDownUp, { 60, 64, 67 }, 1, { 60, 64, 67, 64, 60, 64 } },
        ModeCase { "DownUpPlus", S::ModeDownUpPlus, { 60, 64, 67 }, 1, { 60, 60, 64, 67, 67, 64, 60 } },
        ModeCase { "UpDownOneNote", S::ModeUpDown, { 50 }, 3, { 50, 62, 74, 62, 50, 62 } },
        ModeCase { "UpDownPlusOneNote", S::ModeUpDownPlus, { 50 }, 3, { 50, 62, 74, 74, 62, 50, 50 } },
        ModeCase { "AsPlayed", S::ModeAsPlayed, { 67, 60, 64 }, 2, { 67, 60, 64, 79, 72, 76, 67 } },
        ModeCase { "Chord", S::ModeChord, { 60, 64 }, 2, { 60, 64, 72, 76, 60, 64 } },
        // 127 in the second and third octave lowers by octaves to 127.
        ModeCase { "TopNoteFolds", S::ModeUp, { 127 }, 3, { 127, 127, 127, 127 } }),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(StepSeq, RandomStaysWithinHeldNotesAndOctaves)
{
    SeqRig rig;
    rig.set(S::Octaves, 2);
    rig.set(S::OpMode, S::ModeRandom);
    for (int note : { 60, 63, 67 })
        rig.press(note);
    rig.run(5513 * 60);
    const std::set<int> allowed { 60, 63, 67, 72, 75, 79 };
    std::set<int> seen;
    for (int note : rig.ins.onNotes()) {
        EXPECT_TRUE(allowed.count(note)) << note;
        seen.insert(note);
    }
    EXPECT_GE(seen.size(), 4u);
}

TEST(StepSeq, StopsWhenKeysGoUpAndRestartsOnTheNextNote)
{
    SeqRig rig;
    rig.set(S::OpMode, S::ModeUp);
    rig.press(60);
    rig.run(100);
    rig.release(60);
    EXPECT_EQ(rig.seq.getHeldCount(), 0);
    rig.run(5513 * 3);
    // The gate still closes; the next step finds no note and stops.
    ASSERT_EQ(rig.ins.notes.size(), 2u);
    EXPECT_EQ(rig.seq.getPosition(), -1);
    EXPECT_EQ(rig.ins.frames, 100 + 5513 * 3);

    rig.press(64);
    rig.run(10);
    ASSERT_EQ(rig.ins.notes.size(), 3u);
    EXPECT_EQ(rig.ins.notes[2].note, 64);
    EXPECT_EQ(rig.ins.notes[2].frame, 100 + 5513 * 3);
    EXPECT_EQ(rig.seq.getCurrentStep(), 0);
}

TEST(StepSeq, HeldNotesAreLimited)
{
    SeqRig rig;
    rig.set(S::OpMode, S::ModeUp);
    for (int i = 0; i < 40; ++i)
        rig.press(100 - i);
    EXPECT_EQ(rig.seq.getHeldCount(), S::MaxHeld);
    for (int i = 1; i < S::MaxHeld; ++i)
        EXPECT_LE(rig.seq.getHeld(i - 1).note, rig.seq.getHeld(i).note);
    rig.release(100);
    EXPECT_EQ(rig.seq.getHeldCount(), S::MaxHeld - 1);
    rig.release(5); // never held
    EXPECT_EQ(rig.seq.getHeldCount(), S::MaxHeld - 1);
}

// Chords restarted over sounding chords overflow the playing list: the
// oldest notes end, so no note is left hanging.
TEST(StepSeq, PlayingListOverflowEndsTheOldest)
{
    SeqRig rig;
    rig.set(S::OpMode, S::ModeChord);
    for (int i = 0; i < S::MaxHeld; ++i)
        rig.press(40 + i);
    rig.run(100);
    for (int i = 0; i < S::MaxHeld; ++i)
        rig.release(40 + i);
    for (int i = 0; i < S::MaxHeld; ++i)
        rig.press(80 + i);
    rig.run(100);
    EXPECT_LE(rig.seq.getPlayingCount(), S::MaxPlaying);
    rig.seq.fullReset(true);
    int balance = 0;
    for (const auto& e : rig.ins.notes)
        balance += e.on ? 1 : -1;
    EXPECT_EQ(balance, 0);
}

TEST(StepSeq, ChordNoteJoinsDuringTheGate)
{
    SeqRig rig;
    rig.set(S::OpMode, S::ModeChord);
    rig.press(60);
    rig.run(100);
    rig.press(67);
    ASSERT_EQ(rig.ins.ons().size(), 2u);
    EXPECT_EQ(rig.ins.ons()[1].note, 67);
    rig.run(3000);
    EXPECT_EQ(rig.ins.notes.size(), 4u); // both end at the gate end
}

TEST(StepSeq, OffAndModOnlyPassNotesThrough)
{
    SeqRig rig;
    rig.press(61);
    rig.release(61);
    rig.run(20000);
    ASSERT_EQ(rig.ins.notes.size(), 2u);
    EXPECT_TRUE(rig.ins.notes[0].on);
    EXPECT_EQ(rig.ins.frames, 20000);
    EXPECT_TRUE(rig.ins.mods.empty());

    // A step modulator in slot 1 passes nothing and renders nothing.
    SeqRig other(60, 1);
    other.set(S::OpMode, S::ModeModOnly);
    other.press(61);
    other.run(20000);
    EXPECT_TRUE(other.ins.notes.empty());
    EXPECT_EQ(other.ins.frames, 0);
    EXPECT_FALSE(other.ins.mods.empty());
}

TEST(StepSeq, ModOnlySourcesFollowTheSteps)
{
    SeqRig rig(60, 0);
    rig.set(S::Length, 5);
    rig.setModes({ 60, 127, 1, S::Rest, S::Tie });
    rig.set(S::OpMode, S::ModeModOnly);
    rig.press(60);
    rig.run(27562); // five steps: the sixth starts at 27563
    // The note passes through; the sequencer itself plays none.
    ASSERT_EQ(rig.ins.notes.size(), 1u);
    const auto& m = rig.ins.mods;
    ASSERT_EQ(m.size(), 4u); // the tie leaves the source alone
    const float expected[4] = { 60 / 127.0f, 1.0f, 1 / 127.0f, 0.0f };
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(m[i].v, expected[i], 1e-5f) << i;
        // The frame nearest the step's place in the song (a half rounded up).
        EXPECT_EQ(m[i].frame, (11025 * i + 1) / 2);
        EXPECT_TRUE(m[i].modOnly);
        EXPECT_EQ(m[i].slot, 0);
    }

    // The key stays held until its voice has ended too.
    rig.release(60);
    EXPECT_EQ(rig.seq.getHeldCount(), 1);
    rig.seq.noteVanishes(60);
    EXPECT_EQ(rig.seq.getHeldCount(), 0);
}

TEST(StepSeq, ModeChangesStopTheSequencer)
{
    SeqRig rig;
    rig.set(S::OpMode, S::ModeUp);
    ASSERT_EQ(rig.host.cmds.size(), 1u); // off to a playing mode
    rig.press(60);
    rig.run(100);
    rig.host.cmds.clear();
    rig.set(S::OpMode, S::ModeDown); // one pattern to another: runs on
    EXPECT_TRUE(rig.host.cmds.empty());
    EXPECT_EQ(rig.seq.getPosition(), 100);
    rig.set(S::OpMode, S::ModeChord);
    ASSERT_EQ(rig.host.cmds.size(), 1u);
    EXPECT_EQ(rig.host.cmds[0].command, 'S');
    EXPECT_EQ(rig.host.cmds[0].a, 0);
    EXPECT_EQ(rig.seq.getPosition(), -1);
    EXPECT_EQ(rig.seq.getHeldCount(), 0);
    int balance = 0;
    for (const auto& e : rig.ins.notes)
        balance += e.on ? 1 : -1;
    EXPECT_EQ(balance, 0);
}

TEST(StepSeq, SyncMovesTheFirstStepEnd)
{
    struct Case {
        int position;
        int secondStep; // the frame of the second note
    };
    // r < b / 2 shortens the first step by r; r >= b / 2 lengthens it to
    // the next boundary.
    for (const Case c : { Case { 100, 5413 }, Case { 5000, 6025 } }) {
        SeqRig rig;
        rig.set(S::OpMode, S::ModeUp);
        rig.seq.offerSync(88200, c.position, 0);
        rig.press(60);
        rig.run(7000);
        const auto ons = rig.ins.ons();
        ASSERT_EQ(ons.size(), 2u);
        EXPECT_EQ(ons[1].frame, c.secondStep) << c.position;
        EXPECT_TRUE(rig.host.syncAsks.empty());
    }

    // Without an offer the other instruments' sequencers are asked.
    SeqRig rig;
    rig.host.otherSync = -512.5f;
    rig.set(S::OpMode, S::ModeUp);
    rig.press(60);
    rig.run(6000);
    ASSERT_EQ(rig.host.syncAsks.size(), 1u);
    EXPECT_EQ(rig.host.syncAsks[0], std::make_pair(0, 13));
    EXPECT_EQ(rig.ins.ons()[1].frame, 5000);

    // A running sequencer tells how far its step has gone.
    EXPECT_FLOAT_EQ(rig.seq.getSync(false, 13), -float(6000 - 5000));
    EXPECT_FLOAT_EQ(rig.seq.getSync(false, 12), 0.0f);
}

TEST(StepSeq, FullSyncPlacesTheStep)
{
    SeqRig rig;
    rig.seq.fullSync(88200, 5512 * 3 + 10, 2);
    EXPECT_EQ(rig.seq.getCurrentStep(), 3);
    rig.seq.fullSync(88200, 5512 * 20, 0);
    EXPECT_EQ(rig.seq.getCurrentStep(), 4); // 20 mod 16
}

// Song positions a host reports before the song's start, and bar numbers
// deep into a very long one: the sequencer's step stays one of its own
// steps, and it keeps stepping.
TEST(StepSeq, HostileSongPositionsKeepTheStepInRange)
{
    struct Case {
        int samplesPerBar, position, bar;
    };
    const Case cases[] = { { 88200, -1, 0 }, { 88200, -5000, 0 }, { 88200, -88200 * 3 - 17, -4 },
        { 88200, 0, -1 }, { 88200, 1000, INT_MAX }, { 88200, INT_MAX, INT_MAX },
        { INT_MAX, INT_MIN, INT_MIN }, { 88200, INT_MIN, 0 }, { 0, -1, 7 }, { -88200, 5000, 3 } };
    for (const Case c : cases) {
        for (const bool full : { true, false }) {
            SeqRig rig;
            rig.set(S::OpMode, S::ModeUp);
            if (full)
                rig.seq.fullSync(c.samplesPerBar, c.position, c.bar);
            else
                rig.seq.offerSync(c.samplesPerBar, c.position, c.bar);
            rig.press(60);
            for (int b = 0; b < 700; ++b) {
                rig.run(64);
                ASSERT_GE(rig.seq.getCurrentStep(), 0) << c.position << " " << c.bar << " " << full;
                ASSERT_LT(rig.seq.getCurrentStep(), rig.seq.getLength()) << c.position << " " << c.bar;
            }
            EXPECT_GE(rig.ins.ons().size(), 6u) << c.samplesPerBar << " " << c.position << " " << c.bar;
        }
    }
}

TEST(StepSeq, FileIOGoesToThePlugin)
{
    SeqRig rig;
    rig.set(S::FileIO, 2);
    ASSERT_EQ(rig.host.fileCalls.size(), 1u);
    EXPECT_EQ(rig.host.fileCalls[0].part, &rig.seq);
    EXPECT_EQ(rig.host.fileCalls[0].mode, 2);
    EXPECT_EQ(rig.host.fileCalls[0].kind, "Arpeggiator");
}

TEST(StepSeq, ResetOfAStepModulatorGivesNeutralSteps)
{
    SeqRig rig(100, 1);
    rig.set(S::OpMode, S::ModeModOnly);
    rig.setModes({ 5, 6, 7 });
    rig.seq.resetPara(0, 1);
    EXPECT_EQ(rig.seq.getParaVal(0, S::OpMode), S::ModeModOnly);
    const std::string t = rig.text();
    ASSERT_EQ(t.size(), 258u);
    for (int i = 0; i < S::MaxSteps; ++i) {
        EXPECT_EQ(t[2 + 2 * i], 61);
        EXPECT_EQ(t[3 + 2 * i], 61);
    }
    EXPECT_EQ(rig.seq.getStepMode(0), 60);
    EXPECT_EQ(rig.seq.getTextBuffer()[3], 101);

    // Any other mode comes back with the text buffer's steps.
    SeqRig arp;
    arp.set(S::OpMode, S::ModeUp);
    arp.setModes({ 5, 6, 7 });
    arp.seq.resetPara(0, 1);
    EXPECT_EQ(arp.seq.getStepMode(0), 100);
    EXPECT_EQ(arp.seq.getParaVal(0, S::OpMode), S::ModeUp);
}

// Step texts of the wrong length, from the editor or from a chunk, leave
// the steps as they were.
TEST(StepSeq, HostileStepTextsAreRefused)
{
    SeqRig rig;
    rig.setModes({ 7, 8 });
    ASSERT_EQ(rig.seq.getStepMode(1), 8);
    const std::string good = rig.text();

    for (size_t len : { size_t(0), size_t(1), size_t(257), size_t(259), size_t(318) }) {
        const std::string bad(len, '\x05');
        rig.seq.setParaCharPtr(0, S::StepData, bad.c_str());
        rig.seq.setParaString(0, S::StepData, Qua::String_c(bad.c_str()));
        EXPECT_EQ(rig.text(), good) << len;
        EXPECT_EQ(rig.seq.getStepMode(1), 8) << len;
    }
    rig.seq.setParaCharPtr(0, S::StepData, nullptr);
    EXPECT_EQ(rig.text(), good);

    // Through the parameter chunk: a 257-character text is stored but not
    // read, and the sequencer writes nothing into it.
    ParaSet_c* table = rig.seq.getParaSet();
    const int size = table->getChunkSize(0);
    std::vector<int32_t> chunk(size / 4 + 1);
    ASSERT_EQ(table->getChunk(chunk.data(), size, 0), size);
    std::vector<unsigned char> bytes(reinterpret_cast<unsigned char*>(chunk.data()),
        reinterpret_cast<unsigned char*>(chunk.data()) + size);
    const std::string pattern = good.substr(0, 16);
    auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, bytes.end());
    const size_t textAt = static_cast<size_t>(at - bytes.begin());
    bytes[textAt + 257] = 0; // the text ends one character early
    bytes[textAt + 3] = 50; // and would set step 0's mode to 49
    ASSERT_EQ(table->setChunk(bytes.data(), size, 0), size);
    rig.seq.postprocessParaChange(0, -1);
    EXPECT_EQ(rig.seq.getStepMode(0), 7);
    EXPECT_EQ(rig.text().size(), 257u);
    rig.set(S::OpMode, S::ModeUp);
    rig.press(60);
    rig.run(20000);
    EXPECT_EQ(rig.text().size(), 257u);
    EXPECT_EQ(rig.ins.ons()[0].velocity, (100 + 7) / 2);

    // A whole text replaces the short one only under the hold.
    rig.ins.textFree = false;
    rig.seq.setParaCharPtr(0, S::StepData, good.c_str());
    EXPECT_EQ(rig.text().size(), 257u);
    rig.ins.textFree = true;
    rig.ins.waited = 0;
    rig.seq.setParaCharPtr(0, S::StepData, good.c_str());
    EXPECT_EQ(rig.ins.waited, 1);
    EXPECT_EQ(rig.text().size(), 258u);

    // Cut short inside the text: the steps are those of one whole text.
    table->setChunk(bytes.data(), static_cast<int>(textAt + 100), 0);
    rig.seq.postprocessParaChange(0, -1);
    const std::string now = rig.text();
    ASSERT_EQ(now.size(), 258u);
    for (int i = 0; i < S::MaxSteps; ++i)
        EXPECT_EQ(rig.seq.getStepMode(i), static_cast<unsigned char>(now[3 + 2 * i]) - 1) << i;
}

// The running step and the length reach the text the display reads; the
// stored text, which programs and chunks hold, keeps its own, so the state
// taken while the steps go by stays the same. A text written back from the
// display gives its steps, not the step it showed.
TEST(StepSeq, StepsShowInTheTextReadNotInTheTextStored)
{
    SeqRig rig;
    rig.set(S::OpMode, S::ModeUp);
    ParaSet_c* table = rig.seq.getParaSet();
    const auto stored = [&] {
        const int size = table->getChunkSize(0);
        std::vector<int32_t> chunk(size / 4 + 1);
        EXPECT_EQ(table->getChunk(chunk.data(), size, 0), size);
        return chunk;
    };
    const std::vector<int32_t> before = stored();
    rig.press(60);
    rig.run(5513 * 3 + 10);
    EXPECT_EQ(rig.text()[0], 4);
    EXPECT_EQ(rig.text()[1], 17);
    EXPECT_EQ(stored(), before);

    std::string shown = rig.text();
    shown[2] = 70;
    rig.seq.setParaCharPtr(0, S::StepData, shown.c_str());
    EXPECT_EQ(rig.seq.getStepValue(0), 69);
    const char* kept = table->getParaPtr(0)[S::StepData].getCharPtrText();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept[0], 1);
    EXPECT_EQ(kept[1], 17);
    EXPECT_EQ(kept[2], 70);
}

TEST(StepSeq, SuspendAndAllNotesOffReset)
{
    SeqRig rig;
    rig.set(S::OpMode, S::ModeUp);
    rig.press(60);
    rig.press(64);
    rig.run(5513 + 100);
    EXPECT_EQ(rig.seq.getCurrentStep(), 1);
    rig.set(S::Restart, 0);
    rig.seq.AllNotesOff(); // keeps the step without the restart flag
    EXPECT_EQ(rig.seq.getCurrentStep(), 1);
    EXPECT_EQ(rig.seq.getHeldCount(), 0);
    EXPECT_EQ(rig.seq.getPosition(), -1);
    EXPECT_FALSE(rig.ins.notes.back().on);
    rig.press(60);
    rig.run(6000);
    rig.seq.suspend();
    EXPECT_EQ(rig.seq.getCurrentStep(), 0);
    EXPECT_EQ(rig.seq.getPlayingCount(), 0);
}

} // namespace

namespace {

// The clock and the notes run on one thread while another writes the
// parameters and the step text: the lists stay within their bounds and the
// text keeps its length (the sanitizer builds watch the rest).
TEST(StepSeqConcurrency, ParameterWritesDuringTheClock)
{
    SeqRig rig;
    rig.set(S::OpMode, S::ModeUp);
    std::string t = rig.text();
    std::atomic<bool> done { false };
    std::thread audio([&] {
        for (int i = 0; !done.load() || i < 2000; ++i) {
            if (i % 50 == 0)
                rig.press(40 + i % 30);
            if (i % 50 == 25)
                rig.release(40 + (i - 25) % 30);
            rig.seq.renderBSL(64);
            if (i > 200000)
                break;
        }
    });
    const int modes[] = { S::ModeUp, S::ModeChord, S::ModeOff, S::ModeModOnly, S::ModeRandom };
    for (int i = 0; i < 400; ++i) {
        rig.seq.setParaVal(0, S::OpMode, modes[i % 5]);
        rig.seq.setParaVal(0, S::Length, 2 + i % 30);
        rig.seq.setParaVal(0, S::Swing, i % 100);
        for (int k = 0; k < S::MaxSteps; ++k)
            t[3 + 2 * k] = static_cast<char>(1 + (i + k) % 130);
        rig.seq.setParaCharPtr(0, S::StepData, t.c_str());
    }
    done.store(true);
    audio.join();
    rig.seq.fullReset(true);
    EXPECT_EQ(rig.seq.getPlayingCount(), 0);
    EXPECT_LE(rig.seq.getHeldCount(), S::MaxHeld);
    EXPECT_EQ(rig.text().size(), 258u);
}

} // namespace
