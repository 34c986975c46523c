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

    // The tempo the host tells, in beats per minute, and its reciprocal:
    // the note values of the echoes.
    double bpm() const { return beats.load(std::memory_order_relaxed); }
    double recBpm() const { return reciprocal.load(std::memory_order_relaxed); }
    // The rate the song's position moves at, in beats per minute, and its
    // reciprocal: the host's tempo, unless its position runs at another
    // (a host that follows an outside clock, or plays at another speed).
    // The modulators run at it, to stay with the song.
    double songBpm() const { return songBeats.load(std::memory_order_relaxed); }
    double songRecBpm() const { return songReciprocal.load(std::memory_order_relaxed); }
    void set(double bpm) { set(bpm, bpm); }
    void set(double told, double song)
    {
        beats.store(told, std::memory_order_relaxed);
        reciprocal.store(1.0 / told, std::memory_order_relaxed);
        songBeats.store(song, std::memory_order_relaxed);
        songReciprocal.store(1.0 / song, std::memory_order_relaxed);
    }
    // The tempo of a part no plug-in object holds: the initial one, for good.
    static const SongTempo_c& unbound();

private:
    std::atomic<double> beats { Initial };
    std::atomic<double> reciprocal { 1.0 / Initial };
    std::atomic<double> songBeats { Initial };
    std::atomic<double> songReciprocal { 1.0 / Initial };
};

// The time information the plug-in asks the host for, once per block and
// for the bar position: the position too in every block, so that a host that
// loops without saying so is known by it.
constexpr int TimeInfoFilter
    = kVstTempoValid | kVstTimeSigValid | kVstTransportChanged | kVstTransportPlaying | kVstPpqPosValid;

// The song as the host tells it block by block, and what the modulators
// make of it. A plug-in object keeps one, gives it the host's time
// information at every block and acts on its one answer: the song started
// (everything is placed where it is), it stopped, it plays on to be
// followed (the running modulators are placed where it is, their running
// steps kept), or nothing; and whether the tempo the parts read changed.
//
// The modulators run on their own count of the song, at the rate the song
// moves. The host's position moves that count only where it tells more than
// a clock's noise: the positions since the song was last placed are fitted
// with a line, whose slope is the rate the song moves at (which may differ
// from the tempo told) and whose value now is where the song is. A
// position off that line, and off the level of the positions before it, by
// more than a sixty-fourth note is a jump (a loop, a move), placed as a
// start is, with or without the transport-changed bit; the bit on a block
// that goes on with the song is no start.
// A line the positions keep to exactly gives the song's rate at once; one
// they scatter about (jitter, ticks) moves the count only where it stands
// off the count by more than the scatter and for certain, and gives a rate
// only for certain. A position told again (each slice of a host's buffer
// told the buffer's time), or one that stands still, tells nothing.
//
// Threads: the audio thread, but for forgetPlaying, which runs while the
// audio thread is kept out; tempo() is read on any thread.
class HostTransport_c {
public:
    enum class Move_t { None, Start, Stop, Follow };
    struct Answer_t {
        Move_t move = Move_t::None;
        // The tempo told or the song's rate changed: the parts hear of it
        // before the move.
        bool tempo = false;
    };

    // The block's answer, from its time information. Without a valid tempo
    // nothing is looked at; a tempo of 1 or below is not taken. `frames`:
    // the host block's length at sampleRate; `blockStart`: the block's
    // first slice (a later slice of the same block is told the same).
    Answer_t hear(const VstTimeInfo& time, double sampleRate, int frames, bool blockStart = true);

    bool isPlaying() const { return lastPlaying; }
    // The tempo taken last (the initial one until the first is taken).
    const SongTempo_c& tempo() const { return taken; }
    // The next block that plays is a start (a switch-on: what played before
    // it is no guide to where the song is now).
    void forgetPlaying()
    {
        lastPlaying = false;
        songKnown = false;
    }
    // The modulators were placed at the song position the last block was
    // told (a load): their count goes on from there.
    void songPlaced();
    // The time information of the current block as the modulators follow
    // the song: its position where their count has it, at the song's rate.
    // Time information of another block, or while the song is not known,
    // is left as it is.
    void toSong(VstTimeInfo& time) const;

private:
    // A position off the line by more than this is a jump: a sixty-fourth
    // note, beyond a host's ticks of 1/24 beat, or 10 ms at fast tempos,
    // beyond a clock's jitter.
    static constexpr double JumpBeats = 1.0 / 16.0;
    static constexpr double JumpSeconds = 0.010;
    // The first position after a start may stand this share of the time
    // since off: the song's rate is not known yet (a host playing at 0.5
    // to 1.6 times its tempo).
    static constexpr double FirstRateSpread = 0.6;
    // Positions that keep to their line this closely (in seconds) are a
    // clock that tells the song exactly; the count stands on their line
    // within the second figure.
    static constexpr double ExactSeconds = 1e-5;
    static constexpr double ExactFollowSeconds = 1e-4;
    // A rate this close to the count's is the count's.
    static constexpr double SameRate = 1e-6;
    // The finest tick hosts count their position in: 3840 to a beat, which
    // 24, 96, 480 and 960 divide. Positions on ticks keep to a line exactly
    // over many blocks where a block spans nearly a whole number of ticks,
    // at a rate up to a tick a block off the song's: they tell the song
    // only within a tick (the largest that divides the steps between them),
    // and a line of theirs gives a rate only where it moves further than
    // two ticks over its length.
    static constexpr double TicksPerBeat = 3840.0;
    // A line the positions scatter about is taken from this many positions
    // over this long; its value now moves the count when it stands off it
    // by more than this, twice the scatter and four times its uncertainty;
    // its slope gives a rate where it is six times its uncertainty. A line
    // this long starts anew, so that it follows a clock's slow changes.
    static constexpr int ScatterPositions = 8;
    static constexpr double ScatterSeconds = 0.2;
    static constexpr double FollowSeconds = 0.001;
    static constexpr int RatePositions = 16;
    static constexpr double CertainOffset = 4.0;
    static constexpr double CertainRate = 6.0;
    static constexpr double LineSeconds = 4.0;
    // The rates a host plays at, times its tempo.
    static constexpr double MinRate = 0.25;
    static constexpr double MaxRate = 4.0;

    // The positions since the line began, as offsets (seconds at the tempo
    // told) from the count's own line then: sums for a least-squares line.
    struct Line_t {
        int n = 0;
        double from = 0.0; // the song there (beats), where the count's line starts
        double rate = 0.0; // the count's line's beats per second
        double st = 0.0, so = 0.0, stt = 0.0, sto = 0.0, soo = 0.0;
        double first = 0.0, last = 0.0; // seconds of the first and last position
        bool onTicks = true; // every position on a tick
        long long tick = 0; // the largest tick dividing the steps between them, in 1/3840 beat
        double lastPpq = 0.0;

        void start(double ppq, double beatsPerSecond, double at);
        void add(double at, double ppq, double secondsPerBeat);
        // The line's offset at `at`, its slope and the positions' mean
        // offset; the scatter about it (RMS) and the uncertainty of the
        // offset and of the slope.
        struct Fit_t {
            double offset = 0.0, slope = 0.0, level = 0.0, scatter = 0.0, offsetError = 0.0, slopeError = 0.0;
        };
        Fit_t fit(double at) const;
        // The song at `at`, in beats, where it stands `offset` seconds off
        // the count's line.
        double songAt(double at, double offset, double secondsPerBeat) const;
        // Whether the positions keep to the line exactly, off ticks.
        bool exact(const Fit_t& f) const { return n >= 3 && f.scatter <= ExactSeconds && !onTicks; }
        // How finely the positions tell the song, in seconds: a tick of
        // theirs, or exactly.
        double resolution(double secondsPerBeat) const
        {
            return onTicks ? static_cast<double>(tick) / TicksPerBeat * secondsPerBeat : 0.0;
        }
    };
    static bool onTick(double ppq);

    // A line from the song at `ppq` at `at`, at the count's rate.
    void restart(double ppq, double at, double secondsPerBeat);
    Move_t observe(double ppq, double at, double secondsPerBeat);
    double jumpBeats(double secondsPerBeat) const;
    // Takes the song's rate (times the tempo told) for the count and the
    // parts; whether it was one a host plays at.
    bool takeRate(double songRate);

    bool tempoSeen = false;
    SongTempo_c taken;
    double toldTempo = SongTempo_c::Initial;
    bool lastPlaying = false;

    // The count: where the modulators have the song at the next block's
    // start, moving at `rate` times the tempo told; where it had it at the
    // current block's start, and the position told there.
    bool songKnown = false;
    double songPpq = 0.0;
    double blockPpq = 0.0;
    double toldPpq = 0.0;
    double toldBeats = 0.0; // the block's length in beats at the song's rate
    double rate = 1.0;
    // Seconds of song counted, at the current block's start: the lines' clock.
    double clock = 0.0;
    // The first position after a start is still to come.
    bool acquiring = false;
    // A rate was taken since the block's answer began.
    bool rateTaken = false;
    Line_t line;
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
