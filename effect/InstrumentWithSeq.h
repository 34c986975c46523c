#pragma once

#include "effect/ChordMem.h"
#include "effect/StepSeq.h"
#include "effect/StepSeqHost.h"
#include "framework/Instrument.h"

// An instrument whose notes pass through a chord memory and then through up
// to four step sequencers before they reach the voices. The sequencer in
// slot 0 decides what the voices play and drives the rendering; the others
// keep time and feed the step modulator sources. A subclass creates the
// sequencers with new, puts them into `seqs` and calls create(); this class
// deletes them.
//
// It also keeps a stair generator: a triangle that steps at every sixteenth.
class InstrumentWithSeq_c : public Instrument_c, public StepSeqInstrument_i {
public:
    static constexpr int Slots = 4;
    static constexpr int SeqMaxLength = 32;

    explicit InstrumentWithSeq_c(int outputs);
    ~InstrumentWithSeq_c() override;

    using Instrument_c::create;

    void suspend() override;
    // Binds the sequencers (plug-in object, this instrument's set) and the
    // chord memory (this instrument's set) as well.
    void create(InstrumentHost_i* host, int index, int maxVoices, bool drumMode) override;
    void ReceiveMIDI(bool on) override;
    double getStepSeqSync(bool previous, int resolution) override;
    void noteVanishes(int voice, int note) override;
    void unsustainNotes(int channel) override;
    void AllNotesOff(int channel) override;
    void next16th() override;
    void renderBSL(int n) override;
    void noteOn(NoteC_c n) override;
    void noteOff(NoteC_c n) override;

    virtual void setStairGenSteps(int n);
    virtual float getArpNoteLength() { return 0.5f; }

    // ---- StepSeqInstrument_i ----
    void noteOnCore(NoteC_c n, NoteC_c unfolded) override { Instrument_c::noteOnCore(n, unfolded); }
    void noteOffCore(NoteC_c n) override { Instrument_c::noteOffCore(n); }
    void renderBSLC(int n) override { Instrument_c::renderBSLC(n); }
    void setArpModSource(int slot, float v, bool modOnly) override;
    bool holdStepText(bool wait) override
    {
        return wait ? programLock.getPermission() : programLock.getPermissionNow();
    }
    void releaseStepText() override { programLock.releasePermission(); }

    // Binds every sequencer in a slot to its slot of this instrument.
    void create();

    StepSeq_c* getSeq(int slot) const { return slot >= 0 && slot < Slots ? seqs[slot] : nullptr; }
    ChordMem_c& getChordMem() { return chordMem; }
    float getArpModSource(int slot) const { return slot >= 0 && slot < Slots ? arpModSource[slot] : 0.0f; }
    float getStairValue() const { return stairValue; }
    float getStairStep() const { return stairStep; }

protected:
    // Ends the note in the sequencers now, whatever the sustain pedal says.
    void releaseNote(NoteC_c n);
    StepSeq_c* seqs[Slots] = {};
    ChordMem_c chordMem;
    float arpModSource[Slots] = {};
    float stairValue = 0.0f;
    float stairStep = 0.0f;

private:
    StepSeqHost_i* seqHost = nullptr;
};
