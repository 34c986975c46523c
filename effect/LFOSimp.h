#pragma once

#include "framework/Modulator.h"

#include <cstdint>

class Parameter_c;

// The effect's low-frequency oscillator. It renders no samples: it hands its
// caller one linear segment at a time through the three cells that setPtr
// bound (value, increment per step, steps left), at one step per 8 frames,
// and is asked for the next segment when the steps run out.
//
// Sine, triangle, sawtooth and square are tables of breakpoints whose two
// half-waves the symmetry stretches against each other; noise and
// sample-and-hold walk through 256 random values drawn once per instance.
// The rate is free in Hz or one cycle per note value of the host tempo.
//
// Threads: everything but postprocessParaChange runs on the audio thread
// inside the voice that owns the LFO, and none of it allocates or locks.
class LFOSimp_c : public Modulator_c {
public:
    static constexpr int Columns = 11;
    enum Column_t {
        Version = 0,
        OnOff = 1,
        Waveform = 2,
        Frequency = 3,
        Sync = 4,
        SyncFrequency = 5,
        Unused6 = 6,
        Reserve7 = 7,
        Reserve8 = 8,
        Unused9 = 9,
        Symmetry = 10,
    };
    enum Shape_t {
        Sine = 0,
        Triangle = 1,
        Sawtooth = 2,
        Square = 3,
        Noise = 4,
        SampleHold = 5,
    };
    static constexpr int BreakpointShapes = 4;
    static constexpr int MaxSegments = 16;
    static constexpr int RandomSize = 256;
    // The longest segment, as the caller's idle countdown.
    static constexpr int32_t MaxSteps = IdleCountdown;
    // The lowest note value: the free rate applies.
    static constexpr int SyncOff = -13;

    LFOSimp_c();

    using Modulator_c::getParaSetPtr;
    using Modulator_c::prepProc;

    // Writes the breakpoint tables and draws the random table.
    void initWaveforms();
    int getChunkId() override;
    void getParaSetPtr(ParaSet_c** slot, int sets) override;
    // "Sync" is a button: switching it off sets the note value to "Off" and
    // switches it back on.
    void postprocessParaChange(int set, int column) override;
    // prepProcLoc, then the cells take the start unless the value is kept.
    void prepProc(int voice, Note_c n, bool keepValue, bool keepPhase) override;
    virtual void prepProcLoc(int voice, Note_c n, bool keepValue, bool keepPhase);
    // The cells ran out: the next segment, at least one step long.
    void goNextPhase() override;
    // The share of a tempo-synchronised cycle per step, for the instrument's
    // parameters; 0 without them or without a rate.
    float getSyncStepUp(int instrument);
    // Whether the rate is a note value of the tempo (not the free rate in
    // Hz), for the parameters the LFO runs on.
    bool followsTempo() const;
    // Places the shape at phase (0..1) of its cycle and writes the cells.
    void setSyncPhase(double phase);
    // Segment k of the current breakpoint shape in whole steps; the fraction
    // left over is carried into the next segment.
    int32_t getPhaseSteps(int segment);

    // The cycles per second the parameters ask for.
    float getRate(const Parameter_c* p) const;
    int getShape() const;
    int getSegmentCount(int shape) const;
    int getRandom(int i) const { return randomTable[i & (RandomSize - 1)]; }
    float getStepCarry() const { return stepCarry; }

private:
    struct Segment_t {
        int32_t duration; // per cent of a cycle, 0 for a jump
        int32_t level; // per cent, -50..50
        int32_t half; // 0 first half-wave, 1 second
    };

    void prepareLFOvelope(int segment);
    void prepareSH();
    void prepareNoise();
    // Steps of one random value: an eighth of a cycle.
    int32_t randomSteps() const;
    // Segment k's share of a cycle after the symmetry.
    float segmentShare(int shape, int k) const;
    float randomLevel(int i) const;
    void writeOutputs();
    // Whether a "Frequency" note value stands for a note value of the tempo
    // rather than for the free rate.
    static bool isNoteValue(const Parameter_c& note, int value);
    // Without a usable rate the value stays: no increment may run on.
    void hold();
    // The lengths' factor from the rate factors and the rate modulation.
    float lengthFactor() const;
    int32_t nextStartIndex();

    Segment_t segments[BreakpointShapes][MaxSegments] = {};
    int32_t segmentCount[BreakpointShapes] = {};
    uint8_t randomTable[RandomSize] = {};
    int32_t steps = 0;
    float value = 0.0f;
    float increment = 0.0f;
    float stepCarry = 0.0f;
    // Picks the random start index on the audio thread, where the C
    // library's generator would take its lock.
    uint32_t startState = 1;
};
