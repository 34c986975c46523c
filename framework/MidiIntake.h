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
