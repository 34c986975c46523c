/*
 * Test doubles for instrument code: a fake plug-in object that records every note-on, note-off and
 * GUI command an instrument sends, and answers the other calls with fixed values. It reports a bar
 * of 88200 frames in 4/4, a millisecond clock that counts up by one on each call, and per-source
 * modulation arrays. The recording instrument keeps the size of each render call and the block
 * position, status and first data byte of each MIDI message, and passes both on to the base class.
 * The fixture calls create on the fake host first, then sets 44.1 kHz and the always-render flag.
 * sendMidi queues one three-byte message at a delta.
 */
#pragma once

#include "framework/Instrument.h"
#include "framework/InstrumentHost.h"

#include <gtest/gtest.h>

#include <vector>

// Stands in for the plug-in object: records the note calls and commands an
// instrument makes, keeps a settable clock and the modulation value arrays.
class FakeInstrumentHost : public InstrumentHost_i {
public:
    // One noteOn or noteOff call; on tells which, and velocity and channel are copied from the
    // note in both cases.
    struct NoteCall {
        bool on;
        int note;
        int velocity;
        int channel;
    };
    struct Command {
        int command;
        int a;
        int b;
    };

    // Ignores the first and third arguments and returns -1 for every note.
    int noteOn(int, NoteC_c note, NoteC_c) override
    {
        notes.push_back({ true, note.note, note.velocity, note.channel });
        return -1;
    }
    void noteOff(int, NoteC_c note) override
    {
        notes.push_back({ false, note.note, note.velocity, note.channel });
    }
    void DrumNoteOn(int, NoteC_c, NoteC_c) override { }
    // Only counts calls, so a test can check how many all-notes-off and hard note-offs happened.
    void AllNotesOff(int) override { ++allNotesOff; }
    void hardNoteOff(int) override { ++hardNoteOffs; }
    // The single wants field answers for every note.
    bool InstrumentWants(int, NoteC_c) override { return wants; }
    void semifinishVoice(int) override { }
    void finishVoice(int) override { }
    void quickFadeOutVoice(int) override { }
    void processMidiCC(unsigned char*) override { }
    void processMidiFx(unsigned char*) override { }
    void showActivity(int) override { }
    // Every command is recorded with both arguments, and the call always reports true.
    bool holdCmdtoGUI(int command, int a, int b) override
    {
        commands.push_back({ command, a, b });
        return true;
    }
    // Fills in a fixed position, which is bar 0, frame 0 of a 4/4 bar of 88200 frames (two seconds
    // at 44.1 kHz), yet still returns false.
    bool getPosInBar(int* barFrames, int* posFrames, int* numerator, int* denominator, int* bar) override
    {
        *barFrames = 88200;
        *posFrames = 0;
        *numerator = 4;
        *denominator = 4;
        *bar = 0;
        return false;
    }
    double getRecBpm() override { return recBpm; }
    // Every note-on is a millisecond later than the one before.
    int getMilliseconds() override { return ++clock; }
    int getLastTriggered() override { return -1; }
    // The first-active-note query answers -3 and the next-active-note query answers -1, both
    // without touching the pointer argument.
    int getFirstActiveNote(int, int*) override { return -3; }
    int getNextActiveNote(int, int*) override { return -1; }
    int findPolyNoteEntry(int, int, int) override { return -1; }
    int getNoteState(int) override { return NoteFree; }
    int getVoiceCount() override { return 0; }
    InstrumentVoice_i* getToneVoice(int) override { return nullptr; }
    Tone_c* getTone(int) override { return nullptr; }
    void prepCycleBuffers(int, bool) override { }
    // Only channel 0 has a read position, the address of readPos into input; every other channel
    // gets nullptr.
    float** getInputReadPos(int channel) override { return channel == 0 ? &readPos : nullptr; }
    void incOffs(InBuffer2_c*, int) override { }
    void resetOffs(InBuffer2_c*) override { }
    float* getModValues(int source) override
    {
        // The bounds check turns a negative or too-large source into nullptr instead of indexing
        // past mod.
        return source >= 0 && source < ModSources ? mod[source] : nullptr;
    }
    SynGloIns_c* getSynGloIns() override { return synGloIns; }
    SysGlo_c* getSysGlo() override { return nullptr; }

    std::vector<NoteCall> notes;
    std::vector<Command> commands;
    int allNotesOff = 0;
    int hardNoteOffs = 0;
    bool wants = true;
    // Returned unchanged by getRecBpm, so tests that depend on it set it themselves.
    double recBpm = 1.0 / 120.0;
    // Starts at 1000, so the first getMilliseconds call returns 1001.
    int clock = 1000;
    // 4096 zeroed input samples; readPos starts at the first one.
    float input[4096] = {};
    float* readPos = input;
    // ModSources rows of ModSteps values, all zero until a test writes them.
    float mod[ModSources][ModSteps] = {};
    SynGloIns_c* synGloIns = nullptr;
};

// An instrument that records what it renders and runs, with its sixteenth
// clock and raw controllers reachable.
class RecordingInstrument : public Instrument_c {
public:
    struct Run {
        int pos;
        unsigned char status;
        unsigned char data1;
    };

    RecordingInstrument()
        : Instrument_c(2, false)
    {
    }

    void renderAll(int n) override
    {
        // Records n first, then renders through the base class, so the sound output is unchanged.
        rendered.push_back(n);
        Instrument_c::renderAll(n);
    }
    void processMidi(const unsigned char* bytes, bool checkWanted) override
    {
        // Keeps blockPos as it stands when the message arrives, together with the first two bytes,
        // so bytes must hold at least two. The base class then processes the message as usual.
        runs.push_back({ blockPos, bytes[0], bytes[1] });
        Instrument_c::processMidi(bytes, checkWanted);
    }
    // Only counts the calls and does not call the base class.
    void next16th() override { ++sixteenths; }
    // Writes the protected sixteenth fields directly, so a test can place the clock just before a
    // sixteenth boundary.
    void setSixteenth(double samples, double pos)
    {
        samplesPer16th = samples;
        posIn16th = pos;
    }
    float getRawPitchWheel() const { return rawPitchWheel; }

    std::vector<int> rendered;
    std::vector<Run> runs;
    int sixteenths = 0;
};

// A recording instrument on the fake plug-in object at 44.1 kHz, rendering
// even without notes.
class InstrumentFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ins.create(&host, 0, 4, false);
        ins.setSampleRate(44100.0f);
        ins.setFlagAlwaysRender(true);
    }

    FakeInstrumentHost host;
    RecordingInstrument ins;
};

// Packs status and both data bytes into a local array and hands its address and the delta to
// rememberEvent.
inline void sendMidi(Instrument_c& ins, int delta, unsigned char status, unsigned char d1, unsigned char d2)
{
    const unsigned char bytes[3] = { status, d1, d2 };
    ins.rememberEvent(delta, bytes);
}
