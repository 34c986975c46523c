#pragma once

#include "framework/Note.h"

class InBuffer2_c;
class SynGloIns_c;
class SysGlo_c;
class Tone_c;

// What the instrument needs of a voice while it renders it. Every call comes
// from the audio thread.
class InstrumentVoice_i {
public:
    virtual ~InstrumentVoice_i() { }

    // Renders n frames; false while the voice still sounds.
    virtual bool render(int n) = 0;
    virtual void setAftertouch(float pressure) = 0;
    // Whether the voice stays reserved for the instrument once it has ended.
    virtual void setKeep(bool keep) = 0;
};

// What an instrument needs of the plug-in object that holds it. The plug-in
// object implements this. Calls from rendering and MIDI handling come from
// the audio thread and must neither wait nor allocate.
class InstrumentHost_i {
public:
    // The state of a note-table entry.
    enum NoteState_t {
        NoteFree = 0,
        NoteHeld = 1, // key down
        NoteReleased = 2, // key up, voice still sounding
        NoteKept = 3, // voice finished but reserved for the instrument
        NoteFading = 4, // quick fade-out
    };
    static constexpr int ModSources = 96;
    static constexpr int ModSteps = 10; // one value per 8 frames of a sub-block

    virtual ~InstrumentHost_i() { }

    // ---- Notes (note numbers arrive folded into 0..120; unfolded as played) ----
    // The voice that plays the note, or -1.
    virtual int noteOn(int instrument, NoteC_c note, NoteC_c unfolded) = 0;
    virtual void noteOff(int instrument, NoteC_c note) = 0;
    virtual void DrumNoteOn(int instrument, NoteC_c note, NoteC_c unfolded) = 0;
    virtual void AllNotesOff(int instrument) = 0;
    // Ends every voice of the instrument at once.
    virtual void hardNoteOff(int instrument) = 0;
    // Whether the instrument takes the note (key range, mute, ...).
    virtual bool InstrumentWants(int instrument, NoteC_c note) = 0;
    virtual void semifinishVoice(int voice) = 0;
    virtual void finishVoice(int voice) = 0;
    virtual void quickFadeOutVoice(int voice) = 0;

    // ---- MIDI and commands ----
    // A controller for MIDI learning (3 bytes).
    virtual void processMidiCC(unsigned char* bytes) = 0;
    // A system message (3 bytes).
    virtual void processMidiFx(unsigned char* bytes) = 0;
    virtual void showActivity(int instrument) = 0;
    // Appends a command to the idle side's ring; a full ring drops it.
    virtual bool holdCmdtoGUI(int command, int a, int b) = 0;
    // The transport position in the bar; true while the transport plays.
    virtual bool getPosInBar(int* barFrames, int* posFrames, int* numerator, int* denominator, int* bar) = 0;
    // 1 / the song's tempo in beats per minute: the rate its position
    // moves at, which the instrument's sequencers keep to.
    virtual double getRecBpm() = 0;
    // The clock note-on times are stamped with.
    virtual int getMilliseconds() = 0;

    // ---- Note table ----
    // The entry most recently started, or -1.
    virtual int getLastTriggered() = 0;
    // Walks the instrument's entries that are not free: an entry (>= 0),
    // -2 for an entry without note, -1 at the end, -3 when nothing sounds.
    virtual int getFirstActiveNote(int instrument, int* note) = 0;
    virtual int getNextActiveNote(int instrument, int* note) = 0;
    // The entry holding (instrument, note, channel), or -1.
    virtual int findPolyNoteEntry(int instrument, int note, int channel) = 0;
    // A NoteState_t; NoteFree for an entry outside the table.
    virtual int getNoteState(int entry) = 0;

    // ---- Voices ----
    virtual int getVoiceCount() = 0;
    // The voice of entry `voice`, or null.
    virtual InstrumentVoice_i* getToneVoice(int voice) = 0;
    virtual Tone_c* getTone(int voice) = 0;

    // ---- Buffers ----
    // prepCycle (n) on every registered buffer made to be prepared before
    // each voice (perVoice) or before each pass.
    virtual void prepCycleBuffers(int n, bool perVoice) = 0;
    // The address of input read position 0 (left) or 1 (right); null
    // without one. A null position inside is left alone.
    virtual float** getInputReadPos(int channel) = 0;
    virtual void incOffs(InBuffer2_c* buffer, int n) = 0;
    virtual void resetOffs(InBuffer2_c* buffer) = 0;
    // The ModSteps values of modulation source i of this sub-block, or null.
    virtual float* getModValues(int source) = 0;

    // True while the host's block goes on past the slice being rendered (a
    // block longer than the host announced is rendered in slices): events
    // past the slice wait for the slice they fall in.
    virtual bool hostBlockContinues() { return false; }
    // Frames from the start of the slice being rendered to the end of the
    // host's block; 0 outside a block.
    virtual int hostBlockFramesLeft() { return 0; }
    // ---- Settings (null when there are none) ----
    virtual SynGloIns_c* getSynGloIns() = 0;
    virtual SysGlo_c* getSysGlo() = 0;
};
