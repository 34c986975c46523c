#pragma once

#include "effect/StepSeqHost.h"
#include "framework/Part.h"

#include <atomic>
#include <cstdint>

// A pattern of up to 128 steps in musical time. As an arpeggiator it keeps
// the held notes and plays one of them (or all, in "Chord") at every note
// step through its instrument for a gate time; as a step modulator it hands
// the current step's mode to its instrument's modulation source of its slot
// at every step start. Only the sequencer in slot 0 plays notes and drives
// the instrument's rendering; the others only keep time.
//
// The step pattern lives in the "StepData" text: character 0 is the current
// step + 1, character 1 the length + 1, then one (value + 1, mode + 1) pair
// per step. A mode is 0 for a rest, 128 for a tie, else the step's velocity
// or modulation value. Characters 0 and 1 are for the step display: the
// text read through the part carries the running step and the length, the
// stored text (what a program or a chunk holds) keeps the ones it was given,
// so the state does not change as the steps go by.
//
// Threads: notes, rendering and resets run on the audio thread, cachePara
// and postprocessParaChange where parameters change. cachePara only
// publishes the parameters (atomics and a serial number); the audio thread
// takes them at its next call and there decides whether a mode change stops
// the sequencer, so the note lists and the instrument's notes are only ever
// touched on the audio thread, which never writes the step text: the
// running step reaches the text's readers through an atomic. The step text
// keeps its address once it has its full length: a text written through the
// part is copied in place (byte by byte, atomically), and one of another
// length is refused, so no thread ever frees a text that another one reads.
class StepSeq_c : public Part_c {
public:
    static constexpr int Columns = 14;
    enum Column_t {
        Version = 0,
        OnOff = 1,
        OpMode = 2,
        Resolution = 3,
        Length = 4,
        Octaves = 5,
        Swing = 6,
        PlayedVeloc = 7,
        FixNote = 8,
        FixVelo = 9,
        StepData = 10,
        NoteLength = 11,
        FileIO = 12,
        Restart = 13,
    };
    enum Mode_t {
        ModeOff = 0,
        ModeModOnly = 1,
        ModeUp = 2,
        ModeDown = 3,
        ModeUpDown = 4,
        ModeUpDownPlus = 5,
        ModeDownUp = 6,
        ModeDownUpPlus = 7,
        ModeRandom = 8,
        ModeChord = 9,
        ModeAsPlayed = 10,
    };
    static constexpr int MaxSteps = 128;
    static constexpr int MaxHeld = 32;
    static constexpr int MaxPlaying = 48;
    static constexpr int TextLength = 2 + 2 * MaxSteps; // 258, without the zero
    static constexpr int ShownChars = 2; // the running step and the length
    static constexpr int Rest = 0;
    static constexpr int Tie = 128;

    struct HeldNote_t {
        int8_t note = -1; // -1: empty
        int8_t velocity = 0;
        int32_t arrival = -1; // -1: empty
        NoteC_c incoming;
    };

    // stepMode: every step's mode at construction (100 for an arpeggiator,
    // 60, the neutral value, for a step modulator).
    explicit StepSeq_c(int stepMode);
    ~StepSeq_c() override;

    using Part_c::create;
    using Part_c::getParaSetPtr;
    using Part_c::prepProc;
    using Part_c::resetPara;

    void suspend() override;
    void resetPara(int first, int end) override;
    void getParaSetPtr(ParaSet_c** slot, int sets) override;
    int getChunkId() override;
    void handlePrgChanged() override { }
    void postprocessParaChange(int set, int column) override;
    void cachePara(CacheReason_t reason, int set, int column) override;
    void prepProc(int idx, Note_c n, bool first) override;
    void setSynthPtr(PartHost_i* s) override;
    int create(PartHost_i* s, NoteFreqTable_c* t) override;
    // The step text written through the part: a text of another length than
    // the pattern's is refused, one of the right length is copied in place.
    void setParaCharPtr(int set, int column, const char* text) override;
    void setParaString(int set, int column, Qua::String_c text) override;
    // The step text as the display reads it: with the running step and the
    // length in characters 0 and 1.
    void getParaCharPtr(int set, int column, char* dst, int size) override;
    void getParaString(int set, int column, Qua::String_c* out) override;
    void getDisplay(int set, int column, Qua::String_c& out) override;

    // Binds the sequencer to its slot of its instrument; the "Length" range
    // ends at maxLength (2..128). Nothing without an instrument.
    virtual void create(int slot, StepSeqInstrument_i* instrument, int maxLength);
    // The offset (frames, <= 0) back to the start of the running step, for a
    // sequencer of another instrument that starts; 0 while off or when its
    // resolution is finer than this one's.
    virtual float getSync(bool previous, int otherResolution);

    // ---- Audio thread ----
    void noteOn(NoteC_c n, NoteC_c incoming);
    void noteOff(NoteC_c n);
    // The instrument's voice of the note ended.
    void noteVanishes(int note);
    // n frames of the clock; in slot 0 the instrument renders in pieces that
    // end at every gate end and step end.
    void renderBSL(int n);
    // A step due to start here starts now, before the frames it modulates
    // render; the frames left in the step under way (INT_MAX while the
    // sequencer stands).
    int startStep();
    // fullReset, back to step 0 only with the restart flag.
    void AllNotesOff();
    void fullReset(bool resetStep);
    // The song position: the coming step start moves to the nearest step
    // boundary (offerSync), and the current step follows the bar (fullSync).
    void offerSync(int samplesPerBar, int position, int bar);
    void fullSync(int samplesPerBar, int position, int bar);
    // A new tempo while the song plays on: a running sequencer goes on from
    // the step the song is at, which ends where the song's steps do.
    void followSong(int samplesPerBar, int position, int bar);

    // The frames of one step at the current tempo, sample rate and "Resolution".
    float getBaseStepLength();

    StepSeqInstrument_i* getInstrument() const { return instrument; }
    int getSlot() const { return slot; }
    int getMaxLength() const { return maxLength; }
    int getLength() const { return length; }
    int getOpMode() const { return opMode; }
    int getCurrentStep() const { return currentStep; }
    int getCurrentOctave() const { return currentOctave; }
    int getPosition() const { return position; }
    float getStepLength() const { return stepLength; }
    int getGateLength() const { return gateLength; }
    int getRestLength() const { return restLength; }
    int getHeldCount() const { return heldCount; }
    const HeldNote_t& getHeld(int i) const { return held[i < 0 ? 0 : (i >= MaxHeld ? MaxHeld - 1 : i)]; }
    const HeldNote_t& getCurrentNote() const { return current; }
    int getPlayingCount() const { return playingCount; }
    int getStepMode(int i) const { return stepModes[i < 0 ? 0 : (i >= MaxSteps ? MaxSteps - 1 : i)].load(); }
    int getStepValue(int i) const
    {
        return stepValues[i < 0 ? 0 : (i >= MaxSteps ? MaxSteps - 1 : i)].load();
    }
    float getSyncOffset() const { return syncOffset; }
    const char* getTextBuffer() const { return textBuffer; }

protected:
    void checkForStart();
    void ArpNoteOn();
    void ArpNoteOnChord(int i);
    void ArpStepOff();
    void ArpNextStep();
    void handleNoteOn(NoteC_c n, NoteC_c incoming);
    bool findNextNote();
    bool findNextNoteUp();
    bool findNextNoteDown();
    bool findNextNoteUpDown(bool skip);
    bool findNextNoteUpDown_Up(bool skip);
    bool findNextNoteUpDown_Down(bool skip);
    bool findNextNoteTime();

private:
    StepSeqHost_i* plugin() const { return seqHost; }
    bool isPlayingMode(int mode) const { return mode >= ModeUp; }
    int stepMode(int i) const { return stepModes[i].load(std::memory_order_relaxed); }
    int resolution() const { return pubResolution.load(std::memory_order_relaxed); }
    // Audio thread: the parameters cachePara published since the last call,
    // with the stop a mode change calls for.
    void takeParameters();
    // The held note nearest above (below) the current one, or -1.
    int lowestAbove() const;
    int highestBelow() const;
    void playNote(const HeldNote_t& h);
    void stopPlaying();
    void removeHeld(int note);
    // The editor's step display, and what the text shows as the running step.
    void showStep();
    // Characters 0 and 1 of a whole step text read for set.
    void showInText(int set, char* text) const;
    void readSteps();
    uint32_t nextRandom();
    // The step of the pattern the song is at, a position into its bar.
    int songStep(int position);
    // The gate and the rest of a step of `frames`.
    void setStepLength(float frames);
    // What the step's length lost to whole frames goes to the next step.
    void keepFraction();
    // The slot's modulation source from the current step (a tie keeps it).
    void announceStep();

    StepSeqInstrument_i* instrument = nullptr;
    int32_t maxLength = -1;
    float stepLength = 11025.0f;
    int32_t gateLength = 5512;
    int32_t restLength = 5513;
    int32_t length = 16;
    float noteLength = 0.5f;
    float swing = 0.0f;
    std::atomic<int8_t> stepValues[MaxSteps];
    std::atomic<uint8_t> stepModes[MaxSteps];
    int32_t slot = -1;
    int32_t octaves = 3;
    int32_t currentOctave = 0;
    int32_t opMode = ModeOff;
    HeldNote_t held[MaxHeld];
    int32_t heldCount = 0;
    int32_t playing[MaxPlaying];
    int32_t playingCount = 0;
    HeldNote_t current;
    int32_t position = -1;
    // checkForStart has run for the step at position 0.
    bool stepStarted = false;
    int32_t previousPosition = -1;
    int32_t arrivalCounter = 0;
    int32_t direction = 0;
    int32_t currentStep = 0;
    std::atomic<int32_t> shownStep { 0 };
    char textBuffer[TextLength + 1];
    bool restart = true;
    float syncOffset = 0.0f;
    bool syncPending = false;
    // The part of a frame the running step's length lost to whole frames,
    // which the next step takes on: at a tempo whose steps are no whole
    // number of frames the steps keep to the song (lost each step, half a
    // frame a step at 174.5 bpm took the step gate 6 ms off it a minute).
    float carried = 0.0f;
    bool allKeysUp = false;
    bool keyUp[128] = {};
    bool voiceEnded[128] = {};

    StepSeqHost_i* seqHost = nullptr;
    uint32_t randomState = 0x2545F491u;

    // Published by cachePara, taken by the audio thread.
    std::atomic<int32_t> pubMode { ModeOff };
    std::atomic<int32_t> pubLength { 16 };
    std::atomic<int32_t> pubOctaves { 1 };
    std::atomic<float> pubNoteLength { 0.5f };
    std::atomic<float> pubSwing { 0.0f };
    std::atomic<bool> pubRestart { true };
    std::atomic<int32_t> pubResolution { 13 };
    std::atomic<int32_t> pubPlayedVeloc { 50 };
    std::atomic<uint32_t> pubSerial { 0 };
    std::atomic<uint32_t> modeSerial { 0 }; // the mode was (re)cached
    uint32_t seenSerial = 0;
    uint32_t seenModeSerial = 0;
};
