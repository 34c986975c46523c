#pragma once

#include "foundation/SafeDivision.h"

#include <cmath>
#include <cstdint>

// One waveform cycle found in a channel's input: two half-waves between three
// zero crossings. Frames are absolute frame numbers of the channel; crossings
// carry the fraction of a frame at which the signal passed zero. The analysis
// calls the setters at every crossing, so they are kept inline.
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

inline void CycleInfo_c::init()
{
    startFrame = -1;
    endFrame = -1;
    middleCross = -1.0;
    endCross = -1.0;
    firstPeak = 0.0f;
    secondPeak = 0.0f;
    gain = 1.0f;
    number = -1;
    startCross = -1.0;
}

inline void CycleInfo_c::setStart(int32_t n, int32_t frame, double fraction)
{
    init();
    number = n;
    startFrame = frame;
    startCross = frame + fraction;
}

inline bool CycleInfo_c::setNextZeroCross(int32_t frame, float before, float after)
{
    float a = std::fabs(before);
    float sum = a + std::fabs(after);
    // The crossing never lands on the second sample itself, so that a cycle
    // always ends inside the frame it closes.
    double fraction = sum == 0.0f ? 0.0 : a / sum;
    if (!(fraction <= 0.99))
        fraction = 0.99;
    if (middleCross == -1.0) {
        middleCross = frame + fraction;
        return false;
    }
    endFrame = frame;
    endCross = frame + fraction;
    return true;
}

inline void CycleInfo_c::setMax(float signedPeak)
{
    if (middleCross == -1.0) {
        firstPeak = signedPeak;
        return;
    }
    secondPeak = signedPeak;
    gain = so_fdiv(1.0f, std::fmax(std::fabs(signedPeak), std::fabs(firstPeak)));
}

inline float CycleInfo_c::getPeak() const
{
    return std::fmax(std::fabs(firstPeak), std::fabs(secondPeak));
}
