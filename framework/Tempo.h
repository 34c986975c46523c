#pragma once

#include "platform/vst2/VstRecords.h"

#include <atomic>

// The host's tempo, shared by every plug-in object of the process: written
// by the audio thread of whichever object sees a change, read anywhere.
extern std::atomic<double> Bpm; // beats per minute
extern std::atomic<double> RecBpm; // 1 / Bpm

// Sets Bpm and RecBpm together.
void setBpm(double bpm);

// The time information the plug-in asks the host for, once per block and
// for the bar position: the position too in every block, so that a host that
// loops without saying so is known by it.
constexpr int TimeInfoFilter
    = kVstTempoValid | kVstTimeSigValid | kVstTransportChanged | kVstTransportPlaying | kVstPpqPosValid;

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

    // Whether the song position of a host block that plays on (frames
    // long, at the sample rate) is not where the previous block's left it:
    // the host looped or moved it without the transport-changed bit. Called
    // once per host block, before update; the first block that plays, or
    // one without a song position, has nothing to be measured against.
    bool songJumped(const VstTimeInfo& time, double sampleRate, int frames);

    bool isTempoSeen() const { return tempoSeen; }
    bool wasPlaying() const { return lastPlaying; }
    // The next block that plays is a start (a switch-on: what played before
    // it is no guide to where the song is now).
    void forgetPlaying()
    {
        lastPlaying = false;
        songKnown = false;
    }

private:
    // A position further than this from where the song should be is a
    // jump: well above the rounding of a host's own count, well below
    // anything a musician would hear as on the beat.
    static constexpr double JumpSeconds = 0.002;

    bool tempoSeen = false;
    bool lastPlaying = false;
    // The previous host block that played, for songJumped.
    bool songKnown = false;
    double songPpq = 0.0;
    double songTempo = 0.0;
    double songSeconds = 0.0;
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
