#pragma once

#include "platform/vst2/VstRecords.h"

#include <atomic>

// The host's tempo, shared by every plug-in object of the process: written
// by the audio thread of whichever object sees a change, read anywhere.
extern std::atomic<double> Bpm; // beats per minute
extern std::atomic<double> RecBpm; // 1 / Bpm

// Sets Bpm and RecBpm together.
void setBpm(double bpm);

// The time information the plug-in asks the host for once per block, and
// with the ppq position for the bar position.
constexpr int TimeInfoFilterBlock
    = kVstTempoValid | kVstTimeSigValid | kVstTransportChanged | kVstTransportPlaying;
constexpr int TimeInfoFilterPosition = TimeInfoFilterBlock | kVstPpqPosValid;

// What changed since the previous block, as the block's tempo and transport
// tracking saw it. A plug-in object keeps one and feeds it the host time
// copy once per block, then tells its parts and hooks.
class HostTransport_c {
public:
    struct Change_t {
        bool tempo = false; // Bpm took a new value: notify the parts
        bool started = false; // run the playback-started hook
        bool stopped = false; // run the playback-stopped hook
    };

    // A tempo of 1 or below is not taken; a tempo equal to Bpm is taken only
    // the first time. The transport-changed bit repeats the hook of the
    // current playing state.
    Change_t update(const VstTimeInfo& time);

    bool isTempoSeen() const { return tempoSeen; }
    bool wasPlaying() const { return lastPlaying; }
    // The next block that plays is a start (a switch-on: what played before
    // it is no guide to where the song is now).
    void forgetPlaying() { lastPlaying = false; }

private:
    bool tempoSeen = false;
    bool lastPlaying = false;
};

// The transport position in the bar, from the host time copy.
struct PosInBar_t {
    int barFrames = 0; // length of one bar in frames
    int posFrames = 0; // frames since the bar's start
    int numerator = 4;
    int denominator = 4;
    int bar = 0; // bar number, from 0; negative before the song's start

    // The position `frames` later in the song, into the next bar when it
    // passes this one's end.
    void advance(int frames);
    // Hands the position out through the five out-parameters the
    // instruments and the effect ask with; a null one is passed over.
    void copyTo(int* barFramesOut, int* posFramesOut, int* numeratorOut, int* denominatorOut, int* barOut) const;
};

// Fills pos from the time copy at the given sample rate; while the host's
// transport is stopped the bar is placed by framesSinceNote. Without a valid
// tempo above 0 it gives a 4/4 bar of two seconds at position 0. Returns the
// transport-playing bit (false without a valid tempo).
bool getPosInBar(const VstTimeInfo& time, double sampleRate, int framesSinceNote, PosInBar_t* pos);
