#pragma once

#include "framework/Note.h"

// The decisions of MIDI intake that need nothing of the plug-in object:
// which bytes of a host event make a message, and which notes an
// instrument takes.
class MidiIntake_c {
public:
    MidiIntake_c() = delete;

    static constexpr int AllChannels = 16;

    // The status and data bytes of one short MIDI message as a host hands it
    // over (four bytes). True with out[0..2] = status, data 1, data 2 when the
    // message is well formed: a status byte first and no status byte where
    // the message has data. Data positions the message does not use come
    // out as 0, every data byte within 7 bits. Running status, system
    // exclusive and end-of-exclusive inside a short message are refused.
    static bool decode(const unsigned char* bytes, unsigned char* out);
    // The number of data bytes that follow this status (0..2), -1 for a byte
    // that cannot start a short message.
    static int dataCount(unsigned char status);

    // An instrument listening on insChIdx (0..15, or AllChannels) hears the
    // channel; the channel is pulled into 0..15 first.
    static bool insOnCh(int insChIdx, int channel);

    // The instruments a drum note of instrument fades out quickly, by its
    // "Choke" value, into out (room for count); their number. before: they
    // fade before the note starts (the instrument chokes itself), else after.
    static int chokeTargets(int instrument, const int* chokes, int count, int* out, bool* before);

    // The MIDI bytes of a note the editor plays. The note is pulled into
    // range first (note and velocity 0..127, channel 0..15) and written back;
    // the velocity sent is its own with padVelocity, else 127, and 0 stays 0,
    // which makes a note-off.
    static void editorNoteBytes(NoteC_c* note, bool padVelocity, unsigned char* out);
};

// A key or velocity range of an instrument, for the zone look-ups.
class ZoneRange_c {
public:
    int lo = 0;
    int hi = 127;
    bool muted = false;
};

// Where an instrument's zone would run into the others' zones: ranges of
// the other instruments that are not muted and not the full range
// fullLo..fullHi.
class Zones_c {
public:
    Zones_c() = delete;

    // The smallest low end among the ranges with lo <= v < hi, else v + 1.
    static int overlapHi(const ZoneRange_c* ranges, int count, int instrument, int v, int fullLo, int fullHi);
    // The greatest high end among the ranges with lo < v <= hi, else v - 1.
    static int overlapLo(const ZoneRange_c* ranges, int count, int instrument, int v, int fullLo, int fullHi);
};

// An instrument's note filter: its channel, key range and velocity range,
// all inclusive.
class NoteFilter_c {
public:
    int insChIdx = MidiIntake_c::AllChannels;
    int keyLo = 0;
    int keyHi = 127;
    int veloLo = 1;
    int veloHi = 127;

    bool wants(const NoteC_c& note) const;
};
