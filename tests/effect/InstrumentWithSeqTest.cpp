/*
 * Tests of the chord memory and of an instrument that runs step sequencers, played through a fake
 * plug-in object that records every note reaching the voices. FakeSeqPlugin is the instrument's
 * host, the parts' host and the sequencers' host at once, with a bar position and play state the
 * test sets. InsRig builds the instrument with sequencers in the chosen slots and binds the chord
 * memory and each sequencer to the fake plug-in. It then creates the instrument and only
 * afterwards caches each part's parameters. Tests drive notes with play and stop and read the
 * recorded notes, the held counts and the sync values.
 */
#include "../framework/FakeInstrumentHost.h"
#include "FakeStepSeq.h"

#include "effect/InstrumentWithSeq.h"
#include "framework/ParaSet.h"
#include "platform/vst2/VstRecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace instrument_with_seq_test {

using C = ChordMem_c;
using S = StepSeq_c;

// The plug-in object under a sequenced instrument: the instrument's host,
// the parts' host and the sequencers' host in one, with a transport the
// test sets.
class FakeSeqPlugin : public FakeInstrumentHost, public FakeSeqHost {
public:
    // Always a 4/4 bar of 88,200 frames whose position is the position field; the return value is
    // the play state, so a test starts and stops the transport through the playing field alone.
    bool getPosInBar(int* barFrames, int* posFrames, int* numerator, int* denominator, int* bar) override
    {
        *barFrames = 88200;
        *posFrames = position;
        *numerator = 4;
        *denominator = 4;
        *bar = 0;
        return playing;
    }
    bool playing = false;
    int position = 0;
};

// An instrument with sequencers in the given slots (each one's step mode 100).
class SeqInstrument : public InstrumentWithSeq_c {
public:
    // Each listed slot gets a step-mode-100 sequencer before create() runs; the other slots stay
    // empty, and getSeq gives null for them, which the rig's loops skip.
    explicit SeqInstrument(std::vector<int> slots)
        : InstrumentWithSeq_c(2)
    {
        for (int s : slots)
            seqs[s] = new StepSeq_c(100);
        create();
    }
};

struct InsRig {
    FakeSeqPlugin host;
    SeqInstrument ins;
    ParaSet_c* seqTables[InstrumentWithSeq_c::Slots] = {};
    ParaSet_c* chordTable = nullptr;

    // Parts are bound first, then the instrument is created, then parameters are cached, so each
    // cache pass reads tables that are already bound.
    explicit InsRig(std::vector<int> slots = { 0 })
        : ins(std::move(slots))
    {
        ChordMem_c& cm = ins.getChordMem();
        bind(cm, &chordTable);
        for (int i = 0; i < InstrumentWithSeq_c::Slots; ++i)
            if (StepSeq_c* s = ins.getSeq(i))
                bind(*s, &seqTables[i]);
        ins.setSampleRate(44100.0f);
        // The cast picks which of the plug-in's two host bases the instrument is handed.
        ins.create(static_cast<InstrumentHost_i*>(&host), 0, 8, false);
        cm.cachePara(CacheReason_t::ParaChanged, 0, -1);
        for (int i = 0; i < InstrumentWithSeq_c::Slots; ++i)
            if (StepSeq_c* s = ins.getSeq(i))
                s->cachePara(CacheReason_t::ParaChanged, 0, -1);
    }
    // Registers the part with the fake plug-in, points the part at it, takes the part's own
    // parameter table and sets the rig's rate.
    void bind(Part_c& p, ParaSet_c** table)
    {
        host.registerPart(&p);
        p.setSynthPtr(&host);
        p.getParaSetPtr(table, 1);
        p.create(&host, nullptr);
        p.setSampleRate(44100.0f);
    }
    ChordMem_c& chord() { return ins.getChordMem(); }
    void play(int note, int velocity = 100, int channel = 0) { ins.noteOn(NoteC_c(note, velocity, channel)); }
    void stop(int note, int channel = 0) { ins.noteOff(NoteC_c(note, 0, channel)); }
    // Note numbers of the recorded note-ons (true) or note-offs (false), in the order they
    // arrived.
    std::vector<int> notes(bool on) const
    {
        std::vector<int> r;
        for (const auto& n : host.notes)
            if (n.on == on)
                r.push_back(n.note);
        return r;
    }
    // Learning takes the notes as they are pressed; switching back to play ends learning, and the
    // record is cleared so checks see only later notes.
    void learn(std::vector<int> chordNotes)
    {
        chord().setParaVal(0, C::OpMode, C::ModeLearn);
        for (int n : chordNotes)
            play(n);
        for (int n : chordNotes)
            stop(n);
        chord().setParaVal(0, C::OpMode, C::ModePlay);
        host.notes.clear();
    }
};

TEST(ChordMem, OffPassesNotesUnchanged)
{
    InsRig rig;
    rig.play(50, 90, 3);
    ASSERT_EQ(rig.host.notes.size(), 1u);
    EXPECT_EQ(rig.host.notes[0].note, 50);
    EXPECT_EQ(rig.host.notes[0].velocity, 90);
    EXPECT_EQ(rig.host.notes[0].channel, 3);
    rig.stop(50, 3);
    EXPECT_EQ(rig.notes(false), std::vector<int>({ 50 }));
}

// With polyphony 3 the default chord turns 50 into 50, 54 and 57; velocity column 1 sets the
// second note's velocity to 80.
TEST(ChordMem, PlayTransposesTheChordAndEndsExactlyItsNotes)
{
    InsRig rig;
    rig.chord().setParaVal(0, C::OpMode, C::ModePlay);
    EXPECT_TRUE(rig.chord().getParaOn(0, C::OnOff));
    rig.chord().setParaVal(0, C::Polyphony, 3);
    rig.chord().setParaVal(0, C::veloColumn(1), 80);
    rig.play(50, 100);
    EXPECT_EQ(rig.notes(true), std::vector<int>({ 50, 54, 57 }));
    EXPECT_EQ(rig.host.notes[1].velocity, 80);
    // The chord changes before the note-off: the note still ends what it started.
    rig.chord().setParaVal(0, C::noteColumn(1), 70);
    rig.stop(50);
    EXPECT_EQ(rig.notes(false), std::vector<int>({ 50, 54, 57 }));
    // A note-off on another channel ends nothing.
    rig.play(40, 100, 1);
    rig.stop(40, 2);
    EXPECT_EQ(rig.notes(false).size(), 3u);
}

// The notes the chord memory makes of an incoming note.
std::vector<int> chordOf(ChordMem_c& cm, int note)
{
    std::vector<int> r;
    bool first = true;
    NoteC_c out;
    while (cm.getNextOnNote(&first, NoteC_c(note, 100, 0), &out) && r.size() < 20)
        r.push_back(out.note);
    return r;
}

TEST(ChordMem, LearnedChordFoldsAtTheEdges)
{
    struct Case {
        std::vector<int> learned;
        int from;
        std::vector<int> played;
    };
    // The chord keeps the offsets from the first learned note, here 0, 4 and 7. From 122 the fifth
    // would be 129, which is past 127, so it drops an octave to 117.
    for (const Case& c : { Case { { 72, 76, 79 }, 10, { 10, 14, 17 } },
             Case { { 72, 76, 79 }, 122, { 122, 126, 117 } }, Case { { 72, 76, 79 }, 0, { 0, 4, 7 } },
             // Below the first note: -7 folds into the lowest octave.
             Case { { 72, 60 }, 5, { 5, 5 } } }) {
        InsRig rig;
        rig.learn(c.learned);
        EXPECT_EQ(rig.chord().getParaVal(0, C::Polyphony), static_cast<int>(c.learned.size()));
        EXPECT_EQ(chordOf(rig.chord(), c.from), c.played) << c.from;
    }
}

TEST(ChordMem, LearningDropsRepeatsAndStopsAtEight)
{
    InsRig rig;
    rig.learn({ 60, 64, 60 });
    EXPECT_EQ(rig.chord().getParaVal(0, C::Polyphony), 2);
    EXPECT_EQ(rig.chord().getParaVal(0, C::noteColumn(0)), 60);
    EXPECT_EQ(rig.chord().getParaVal(0, C::noteColumn(1)), 64);

    // Only the first eight distinct notes are kept, 30 to 37; 38 and 39 are dropped.
    rig.learn({ 30, 31, 32, 33, 34, 35, 36, 37, 38, 39 });
    EXPECT_EQ(rig.chord().getParaVal(0, C::Polyphony), 8);
    EXPECT_EQ(rig.chord().getParaVal(0, C::noteColumn(7)), 37);
}

TEST(ChordMem, ModeSwitchesAndProgramLoads)
{
    InsRig rig;
    ChordMem_c& cm = rig.chord();
    cm.setParaVal(0, C::Polyphony, 3);
    cm.setParaVal(0, C::OpMode, C::ModeLearn);
    // Entering learn mode starts a new chord with polyphony 0. Turning OnOff off sets ModeOff, and
    // turning it back on sets ModePlay.
    EXPECT_EQ(cm.getParaVal(0, C::Polyphony), 0); // a new chord
    EXPECT_TRUE(cm.getParaOn(0, C::OnOff));
    cm.setParaOn(0, C::OnOff, false);
    EXPECT_EQ(cm.getParaVal(0, C::OpMode), C::ModeOff);
    cm.setParaOn(0, C::OnOff, true);
    EXPECT_EQ(cm.getParaVal(0, C::OpMode), C::ModePlay);

    // A program saved while learning, with a repeated note, comes up off.
    ParaSet_c* t = cm.getParaSet();
    t->setParaVal(0, C::OpMode, C::ModeLearn);
    t->setParaVal(0, C::Polyphony, 3);
    t->setParaVal(0, C::noteColumn(2), 60);
    // The direct table writes bypass the part, so postprocessParaChange runs the load-time checks:
    // the learn mode turns off and the repeated note is removed from the count.
    cm.postprocessParaChange(0, -1);
    EXPECT_EQ(cm.getParaVal(0, C::OpMode), C::ModeOff);
    EXPECT_FALSE(cm.getParaOn(0, C::OnOff));
    EXPECT_EQ(cm.getParaVal(0, C::Polyphony), 2);
    EXPECT_EQ(cm.getOpMode(), C::ModeOff);
}

TEST(ChordMem, WithoutParametersYieldsNothing)
{
    ChordMem_c cm;
    bool first = true;
    NoteC_c out;
    EXPECT_FALSE(cm.getNextOnNote(&first, NoteC_c(60, 100, 0), &out));
    EXPECT_FALSE(cm.getNextOffNote(&first, NoteC_c(60, 0, 0), &out));
    cm.rememberNote(NoteC_c(60, 100, 0));
    // Wild numbers are clamped before they index anything.
    InsRig rig;
    // Notes and channels far outside MIDI range must not index past the chord memory's tables;
    // every recorded note stays within 0 to 127.
    rig.play(100000, 100, 99);
    rig.play(-100000, 100, -5);
    rig.stop(100000, 99);
    for (const auto& n : rig.host.notes) {
        EXPECT_GE(n.note, 0);
        EXPECT_LE(n.note, 127);
    }
}

TEST(InstrumentWithSeq, WithoutSequencersNothingPlaysOrRenders)
{
    // An empty slot list leaves every slot null: a note goes nowhere, rendering does not move the
    // block position, and the sync answer is 0.
    InsRig rig(std::vector<int> {});
    rig.play(60);
    rig.ins.renderBSL(100);
    EXPECT_TRUE(rig.host.notes.empty());
    EXPECT_EQ(rig.ins.getBlockPos(), 0);
    EXPECT_DOUBLE_EQ(rig.ins.getStepSeqSync(false, 13), 0.0);
}

TEST(InstrumentWithSeq, ArpeggiatesTheChord)
{
    InsRig rig;
    rig.chord().setParaVal(0, C::OpMode, C::ModePlay);
    rig.chord().setParaVal(0, C::Polyphony, 3);
    rig.ins.getSeq(0)->setParaVal(0, S::OpMode, S::ModeUp);
    rig.play(50);
    EXPECT_TRUE(rig.host.notes.empty()); // the sequencer holds them
    // Sixteenths of 5512.5 frames: the fifth step starts at 22050.
    for (int i = 0; i < 4; ++i)
        rig.ins.renderBSL(5512);
    EXPECT_EQ(rig.notes(true), std::vector<int>({ 50, 54, 57, 50 }));
    EXPECT_EQ(rig.ins.getBlockPos(), 4 * 5512);
    EXPECT_EQ(rig.ins.getSeq(0)->getHeldCount(), 3);
    // A running sequencer answers the other instruments.
    rig.ins.renderBSL(102);
    EXPECT_DOUBLE_EQ(rig.ins.getStepSeqSync(false, 13), -100.0);
    rig.stop(50);
    EXPECT_EQ(rig.ins.getSeq(0)->getHeldCount(), 0);
}

TEST(InstrumentWithSeq, SustainedNotesEndWithThePedal)
{
    InsRig rig;
    rig.ins.getSeq(0)->setParaVal(0, S::OpMode, S::ModeUp);
    // With the pedal down, released notes stay held in the sequencer until the pedal comes up, on
    // any channel, and then the sustain count is 0.
    rig.ins.handleSustainPedal(0, true);
    rig.play(60);
    rig.play(64, 100, 1);
    rig.stop(60);
    EXPECT_EQ(rig.ins.getSeq(0)->getHeldCount(), 2);
    rig.stop(64, 1); // the pedal keeps it too: the sustain list is per instrument
    EXPECT_EQ(rig.ins.getSeq(0)->getHeldCount(), 1);
    rig.ins.handleSustainPedal(0, false);
    EXPECT_EQ(rig.ins.getSeq(0)->getHeldCount(), 0);
    EXPECT_EQ(rig.ins.getSustainCount(), 0);
}

TEST(InstrumentWithSeq, SlotsFeedTheirModulationSources)
{
    InsRig rig({ 0, 2 });
    StepSeq_c* mod = rig.ins.getSeq(2);
    EXPECT_EQ(mod->getSlot(), 2);
    EXPECT_EQ(mod->getMaxLength(), InstrumentWithSeq_c::SeqMaxLength);
    // A mod-only sequencer in slot 2 feeds its modulation source and plays no note. Its source
    // value after one block is the velocity of 100 over 127.
    mod->setParaVal(0, S::OpMode, S::ModeModOnly);
    rig.play(60);
    rig.ins.renderBSL(64);
    EXPECT_NEAR(rig.ins.getArpModSource(2), 100 / 127.0f, 1e-5f);
    EXPECT_EQ(rig.ins.getArpModSource(0), 0.0f);
    // Slot 0 is off: the note reached the voices straight, once.
    EXPECT_EQ(rig.notes(true), std::vector<int>({ 60 }));
    EXPECT_EQ(mod->getHeldCount(), 1);
    // ReceiveMIDI(false) empties the sequencer's held notes and resets its position to -1.
    rig.ins.ReceiveMIDI(false);
    EXPECT_EQ(mod->getHeldCount(), 0);
    EXPECT_EQ(mod->getPosition(), -1);
}

TEST(InstrumentWithSeq, NotesOfferTheSongPositionWhilePlaying)
{
    InsRig rig;
    StepSeq_c* seq = rig.ins.getSeq(0);
    seq->setParaVal(0, S::OpMode, S::ModeUp);
    rig.host.position = 100;
    rig.host.playing = true;
    // Tempo alone is not enough: the sequencer takes the song position only when the position flag
    // is also valid, and then its sync offset is minus the position.
    rig.host.timeFlags = kVstTempoValid; // no position: no offer
    rig.play(60);
    EXPECT_EQ(seq->getSyncOffset(), 0.0f);
    rig.stop(60);
    rig.host.timeFlags = kVstTempoValid | kVstPpqPosValid;
    rig.play(60);
    EXPECT_FLOAT_EQ(seq->getSyncOffset(), -100.0f);
}

TEST(InstrumentWithSeq, StairGenerator)
{
    InsRig rig;
    // A step count of 1 leaves the step at 0. With 5 steps the step is 0.5, and each sixteenth
    // moves the value from -0.5 up to 1, down to -1 and back up.
    rig.ins.setStairGenSteps(1); // ignored
    EXPECT_EQ(rig.ins.getStairStep(), 0.0f);
    rig.ins.setStairGenSteps(5);
    EXPECT_FLOAT_EQ(rig.ins.getStairStep(), 0.5f);
    EXPECT_FLOAT_EQ(rig.ins.getStairValue(), -0.5f);
    const float expected[] = { 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -0.5f };
    for (float v : expected) {
        rig.ins.next16th();
        EXPECT_FLOAT_EQ(rig.ins.getStairValue(), v);
    }
    EXPECT_FLOAT_EQ(rig.ins.getArpNoteLength(), 0.5f);
}

} // namespace instrument_with_seq_test
