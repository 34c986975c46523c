#pragma once

// What a cycle shaper channel needs from the effect it plays in: the delayed
// modulation values of its destinations and the tuning table's notes. The
// effect object serves it (from its first instrument and its tuning table);
// a channel without one reads every modulation input as 0.
class CycleHost_i {
public:
    virtual ~CycleHost_i() = default;
    // The values of one modulation destination for the current sub-block,
    // one per 8-frame step it touches (framework/ModGrid.h), delayed to line
    // up with the delayed playback; null when the instrument keeps no values
    // for that destination.
    virtual const float* getModSamplesDelayed(int destination) = 0;
    // Those of count destinations from first on, into values[0 .. count - 1],
    // at one call for all.
    virtual void getModSamplesDelayedRange(int first, int count, const float* values[])
    {
        for (int i = 0; i < count; ++i)
            values[i] = getModSamplesDelayed(first + i);
    }
    // How many frames into the step of value 0 the sub-block starts.
    virtual int getModPhase() { return 0; }
    // The tuning table's note for a frequency in Hz.
    virtual int getNoteNr(float hz) = 0;
};

// The wave source of the one-shot oscillators: the band-limited table of
// 1024 samples for one instrument and note, and the speed factor at which a
// player reads it. False when no table is to be had.
class CycleWaves_i {
public:
    virtual ~CycleWaves_i() = default;
    virtual bool getWaveform(int instrument, int note, const float** table, float* factor) = 0;
};
