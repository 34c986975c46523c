#pragma once

#include "framework/Note.h"
#include "framework/NoteTableHost.h"

#include <cstdint>

// State of a note-table entry, and so of the voice with the same number.
enum class NoteState_t : int32_t {
    Free = 0,
    Held = 1, // key down
    Off = 2, // key up, the voice still sounds
    Kept = 3, // the voice finished but the instrument keeps it reserved
    QuickFade = 4, // fading out quickly
};

// One entry of the note table.
class PolyNote_c {
public:
    NoteState_t state = NoteState_t::Free;
    int32_t instrument = -1;
    NoteOwner_i* owner = nullptr; // the instrument whose counts this entry adds to
    int32_t note = -1;
    int32_t velocity = -1; // the note-on velocity, then the note-off velocity
    int32_t channel = -1;
    // Another held note of the same instrument and channel started more
    // than LateMs before this one.
    bool late = false;
    int32_t onTime = -1;
    int32_t offTime = -1;
};

// Which voice sounds which note: entry n of the table is voice n. The table
// picks the voice for a new note and the voice that is taken away when too
// many sound, and keeps the sounding and held counts of the table and of the
// owning instruments. It has no lock of its own: note calls change it on the
// audio thread, resets on the host's thread while the audio thread is out.
class PolyNoteTable_c {
public:
    static constexpr int MaxEntries = 128;
    static constexpr int LateMs = 30;
    // Channel that matches every channel in the look-ups.
    static constexpr int AnyChannel = 16;

    // count: the number of voices (1..MaxEntries); singleVoice: count is 1.
    PolyNoteTable_c(int count, bool singleVoice, NoteTableHost_i* host);

    // Every entry free; withOwners also zeroes the counts of every owner.
    void reset(bool withOwners);

    // The entry the new note sounds on, or -1; reused tells whether it took
    // over an entry that still sounded. reuseOff is accepted for callers that
    // pass it and has no effect.
    int noteOn(int instrument, NoteOwner_i* owner, const NoteC_c& note, bool* reused, bool reuseOff);
    // The first held entry of the instrument with this note and channel goes
    // to the off state with the note-off velocity; the entry or -1.
    int noteOff(int instrument, const NoteC_c& note);

    void setStateNoteOn(int instrument, NoteOwner_i* owner, int entry, const NoteC_c& note);
    void switchState(int entry, NoteState_t state, NoteOwner_i* owner);
    int reusePolyNote(int instrument, int note, int channel);
    // The instrument's off entry that went off first, else its held entry
    // that started first; with free it is freed at once.
    int findNoteToShutdown(int instrument, bool free);
    void quickFadeOut(int entry);
    void setNoteStatusUnused(int entry);
    void setNoteStatusInst(int entry);

    // Queries. Entry arguments are clamped to the entries in use.
    // The entry's note; false when the entry is free.
    bool getNote(int entry, NoteC_c* note) const;
    // Held, with its instrument and note.
    bool isOn(int entry, int* instrument, int* note) const;
    // Sounds (held, off or fading) and belongs to the instrument.
    bool isNoteToSwitchOff(int entry, int instrument, int* note) const;
    int findPolyNoteEntry(int instrument, int note, int channel) const;
    int findPolyNoteEntryQuickFadeOut(int instrument) const;
    // The entry in use whose note started last, or -1.
    int getLastTriggered() const;
    // Iteration over the entries in use of an instrument: -3 when nothing
    // sounds, -2 (first) or -1 (next) at the end, else the entry.
    int getFirstActiveNote(int instrument, int* note);
    int getNextActiveNote(int instrument, int* note);

    NoteState_t getState(int entry) const { return entries[clampEntry(entry)].state; }
    const PolyNote_c& getEntry(int entry) const { return entries[clampEntry(entry)]; }
    int getEntryCount() const { return entryCount; }
    int getSoundingCount() const { return soundingCount; }
    int getHeldCount() const { return heldCount; }

private:
    int clampEntry(int entry) const;
    int now() const;
    int firstFree() const;
    int scanActive(int instrument, int* note, int endResult);
    // The oldest among the entries that pass: by note-off time for off
    // entries, else by note-on time.
    template <typename Pass> int oldest(NoteState_t state, Pass pass) const;
    bool otherHeldOnChannel(int entry, int channel) const;

    NoteTableHost_i* host;
    int32_t iterator = -2;
    PolyNote_c entries[MaxEntries];
    int32_t entryCount;
    int32_t soundingCount = 0;
    int32_t heldCount = 0;
    bool singleVoice;
};
