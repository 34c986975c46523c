#pragma once

// The controllers of an instrument that a voice can route into its
// modulation matrix.
enum class ToneController_t {
    ModWheel,
    Breath,
    Expression,
    Foot,
    SourceA, // the controller chosen by "MW Source" among CC 16..19
    SourceB, // the controller chosen by "AT Source" among CC 16..19
};

// What a voice needs of the instrument that plays it. The instrument
// implements this; every call comes from the audio thread and must neither
// wait nor allocate.
class ToneSource_i {
public:
    virtual ~ToneSource_i() { }

    // The current channel pressure, 0..1.
    virtual float getToneAftertouch() = 0;
    // The sign that flips at every note-on, +1 or -1.
    virtual float getToneAlternate() = 0;
    // The smoothed value of c (or, with minusOne, its value - 1); the
    // address stays valid for the instrument's lifetime. Null for a
    // controller the instrument does not keep.
    virtual float* getToneControllerPtr(ToneController_t c, bool minusOne) = 0;
    // Moves the smoothed controllers on by one sub-step.
    virtual void updateMIDICCValues() = 0;
};
