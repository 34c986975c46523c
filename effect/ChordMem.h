#pragma once

#include "foundation/Flags.h"
#include "framework/Part.h"

#include <cstdint>

// The chord memory in front of an instrument's sequencers. In "Learn" it
// records the incoming notes as a chord of up to eight notes; in "Play"
// every incoming note becomes the learned chord transposed onto it. Each
// incoming note (per channel) remembers the notes it started, so that its
// note-off ends exactly those, even when the chord changed in between.
//
// Threads: the note calls (and learning, which writes the chord into the
// instrument's set directly, without editor refresh) run on the audio
// thread; cachePara and postprocessParaChange where parameters change.
class ChordMem_c : public Part_c {
public:
    static constexpr int Columns = 20;
    static constexpr int MaxNotes = 8;
    enum Column_t { Version = 0, OnOff = 1, OpMode = 2, Polyphony = 3, FirstNote = 4 };
    enum Mode_t { ModeOff = 0, ModeLearn = 1, ModePlay = 2 };

    // Chord entry k: its note and velocity columns.
    static constexpr int noteColumn(int k) { return FirstNote + 2 * k; }
    static constexpr int veloColumn(int k) { return FirstNote + 1 + 2 * k; }

    ChordMem_c() = default;
    ~ChordMem_c() override;

    using Part_c::getParaSetPtr;

    void getParaSetPtr(ParaSet_c** slot, int sets) override;
    int getChunkId() override;
    void postprocessParaChange(int set, int column) override;
    void cachePara(CacheReason_t reason, int set, int column) override;

    // Learns the note into the instrument's chord (nothing once it has eight).
    virtual void rememberNote(NoteC_c n);
    // The notes to play for an incoming note-on, one per call: *first is
    // set for the first call of a note. False once there is none (and
    // always without parameters).
    virtual bool getNextOnNote(bool* first, NoteC_c incoming, NoteC_c* out);
    // The notes to end for an incoming note-off, one per call, likewise.
    virtual bool getNextOffNote(bool* first, NoteC_c incoming, NoteC_c* out);
    // Later entries repeating an earlier entry's note go; "Polyphony" counts
    // the rest.
    void removeDoubleNotes();

    int getOpMode() const { return opMode; }

private:
    void removeDoubleNotes(int set);

    int32_t opMode = ModeOff;
    int32_t previousOpMode = ModeOff;
    int32_t iterator = 0;
    Flags128_c started[128][16];
};
