#pragma once

#include "platform/vst2/VstRecords.h"

#include <atomic>

// The tempo one plug-in object took from its host, which its parts read.
// Each object keeps its own: another instance of the process may play at
// another tempo, or be made, loaded or closed meanwhile, and must change
// nothing here. Written by the object's audio thread, read on any thread
// (a load on the host's thread makes its caches from it).
class SongTempo_c {
public:
    static constexpr double Initial = 120.0;

    double bpm() const { return beats.load(std::memory_order_relaxed); } // beats per minute
    double recBpm() const { return reciprocal.load(std::memory_order_relaxed); } // 1 / bpm
    void set(double bpm)
    {
        beats.store(bpm, std::memory_order_relaxed);
        reciprocal.store(1.0 / bpm, std::memory_order_relaxed);
    }
    // The tempo of a part no plug-in object holds: the initial one, for good.
    static const SongTempo_c& unbound();

private:
    std::atomic<double> beats { Initial };
    std::atomic<double> reciprocal { 1.0 / Initial };
};

// The time information the plug-in asks the host for, once per block and
// for the bar position: the position too in every block, so that a host that
// loops without saying so is known by it.
constexpr int TimeInfoFilter
    = kVstTempoValid | kVstTimeSigValid | kVstTransportChanged | kVstTransportPlaying | kVstPpqPosValid;

// What changed since the previous block, as the block's tempo and transport
// tracking saw it, and the tempo the object took. A plug-in object keeps one
// and feeds it the host time copy once per block, then tells its parts and
// hooks.
class HostTransport_c {
public:
    struct Change_t {
        bool tempo = false; // a new tempo (the one in the time copy): notify the parts
        bool started = false; // run the playback-started hook
        bool stopped = false; // run the playback-stopped hook
    };

    // A tempo of 1 or below is not taken; a tempo is news the first time and
    // whenever it is not the one this object took last. The transport-changed bit
    // repeats the hook of the current playing state.
    Change_t update(const VstTimeInfo& time);

    // How the song position of a host block (frames long, at the sample
    // rate) stands against where the modulators' own count has the song:
    // nowhere else; jumped (the host looped or moved it without the
    // transport-changed bit: a start); drifted a little for good (the host
    // corrected its clock: followed, the running steps kept); or the start
    // just made told again, the bit and all, for a later slice of the
    // host's buffer (no new start). A clock's noise, a position told again
    // or one that stands still are none of these: the modulators run on
    // from their own count. Called once per host block, before update.
    enum class SongMove_t { None, Jumped, Drifted, ToldAgain };
    SongMove_t songMoved(const VstTimeInfo& time, double sampleRate, int frames);

    bool isTempoSeen() const { return tempoSeen; }
    // The tempo taken last (the initial one until the first is taken).
    const SongTempo_c& tempo() const { return taken; }
    bool wasPlaying() const { return lastPlaying; }
    // The next block that plays is a start (a switch-on: what played before
    // it is no guide to where the song is now).
    void forgetPlaying()
    {
        lastPlaying = false;
        songKnown = false;
    }
    // The modulators were placed at the song position the last block was
    // told (a load, a start): their count starts there.
    void songPlaced()
    {
        songPpq = toldPpq + toldBeats;
        driftBlocks = 0;
    }

private:
    // A position further than this from the modulators' count is a jump:
    // a sixty-fourth note, beyond a host's ticks of 1/24 beat, or 10 ms at
    // fast tempos, beyond a clock's jitter.
    static constexpr double JumpBeats = 1.0 / 16.0;
    static constexpr double JumpSeconds = 0.010;
    // A drift is followed once the position has stood this far off the
    // count, within this much, for this long and this many blocks: a
    // correction, where a clock's noise comes and goes.
    static constexpr double DriftSeconds = 0.001;
    static constexpr double DriftSpreadSeconds = 0.0005;
    static constexpr double DriftForSeconds = 0.2;
    static constexpr int DriftForBlocks = 4;

    bool tempoSeen = false;
    SongTempo_c taken;
    bool lastPlaying = false;
    // Whether the position, off by `off` seconds, has stood off the count
    // long enough to be followed.
    bool drifted(double off);

    // The modulators' own count of the song: where it has the next block
    // start, at the tempo of the last block; the position the host told
    // last, and that block's length in beats.
    bool songKnown = false;
    double songPpq = 0.0;
    double songTempo = 0.0;
    double toldPpq = 0.0;
    double toldBeats = 0.0;
    // The blocks whose positions stood off the count on one side, by how
    // much at least and at most in seconds, and the time since the first.
    int driftBlocks = 0;
    double driftSeconds = 0.0;
    double driftLeast = 0.0;
    double driftMost = 0.0;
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
