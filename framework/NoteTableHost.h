#pragma once

#include "framework/Note.h"

#include <cstdint>

// The voice counts an instrument keeps and the note table maintains.
class NoteCounts_c {
public:
    int32_t sounding = 0; // entries of the instrument that sound (held, off or fading)
    int32_t held = 0; // of those, the entries whose key is down
    bool noteStarted = false; // set by every note start
};

// What the note table needs of the instrument that owns an entry. The
// instrument implements this.
class NoteOwner_i {
public:
    virtual ~NoteOwner_i() { }

    virtual NoteCounts_c& getNoteCounts() = 0;
    virtual void setFlagFirstNoteActive(int channel, bool on) = 0;
    // Voice limit 1 and the mono flag set.
    virtual bool getFlagMonoMode() = 0;
    virtual int getVoiceLimit() = 0;
    // The entry's note was taken away from its voice or ended.
    virtual void noteVanishes(int voice, int note) = 0;
};

// What the note table needs of the plug-in object that holds it. The
// plug-in object implements this.
class NoteTableHost_i {
public:
    virtual ~NoteTableHost_i() { }

    // The millisecond clock the note times are taken from.
    virtual int getMilliseconds() = 0;
    // The voice fades out quickly; its entry goes to the fade-out state.
    virtual void quickFadeOutVoice(int voice) = 0;
};

// What the plug-in object's MIDI intake needs of an instrument besides what
// the note table needs. The instrument implements this.
class MidiInstrument_i : public NoteOwner_i {
public:
    // Queues one message (status and two data bytes) at its frame offset.
    virtual void rememberEvent(int delta, unsigned char* bytes) = 0;
    virtual void MidiReset() = 0;
    // The held-note record of note is gone.
    virtual void clearOneMR(int note) = 0;
    // The finished voice's note is still held.
    virtual bool getFlagMonoLegato() = 0;
};

// What the plug-in object's note calls need of a voice. The voice
// implements this.
class NoteVoice_i {
public:
    virtual ~NoteVoice_i() { }

    // Starts the note; reused: the voice was still sounding; glide: it
    // glides from the note it sounded.
    virtual void prepProc(int instrument, NoteC_c note, bool reused, bool glide) = 0;
    virtual void NoteOff(int instrument, NoteC_c note) = 0;
    virtual void quickFadeOut() = 0;
};
