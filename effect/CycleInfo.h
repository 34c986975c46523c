#pragma once

#include <cstdint>

// One waveform cycle found in a channel's input: two half-waves between three
// zero crossings. Frames are absolute frame numbers of the channel; crossings
// carry the fraction of a frame at which the signal passed zero.
class CycleInfo_c {
public:
    CycleInfo_c() { init(); }

    // Every field empty: no cycle.
    void init();
    // Empties the record and starts cycle number at frame + fraction.
    void setStart(int32_t number, int32_t frame, double fraction);
    // The signal passed zero between frame (value before) and frame + 1
    // (value after). The first call places the middle crossing and answers
    // false; the second closes the cycle and answers true.
    bool setNextZeroCross(int32_t frame, float before, float after);
    // The signed peak of the half-wave that just ended.
    void setMax(float signedPeak);

    bool isComplete() const { return endFrame != -1; }
    // Whole frames from the first to the last frame of the cycle.
    int32_t getLength() const { return endFrame + 1 - startFrame; }
    // The distance between the opening and the closing crossing.
    double getExactLength() const { return endCross - startCross; }
    float getPeak() const;

    int32_t startFrame;
    int32_t endFrame;
    double middleCross;
    double endCross;
    float firstPeak;
    float secondPeak;
    float gain;
    int32_t number;
    double startCross;
};
