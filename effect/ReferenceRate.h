#pragma once

#include <cmath>

// The rate at which the chain's constants counted in frames or in
// modulation steps were set: the paces at which smoothed values move once a
// step, the filters' one-frame terms. A program is to sound the same at
// every rate, so at another rate such a constant is taken for the time it
// stands for at this one.
inline constexpr double ReferenceRate = 48000.0;

// Frames at a rate that last as long as one frame at the reference rate.
inline double referenceFrames(double rate)
{
    return rate / ReferenceRate;
}

// The whole number of frames nearest to one reference frame's time, from
// 1 up to `most`: the frames a step once a frame at the reference rate
// spans at a rate near a multiple of it.
inline int wholeReferenceFrames(double rate, int most)
{
    const double frames = referenceFrames(rate);
    return frames < 1.5 ? 1 : frames >= most ? most : static_cast<int>(std::lround(frames));
}

// A value that keeps `keep` of its way to a target once a step at the
// reference rate keeps this share once a step at `rate`: the same share per
// second. At the reference rate it is `keep` to the bit.
inline double keepPerStep(double keep, double rate)
{
    return rate == ReferenceRate ? keep : std::pow(keep, ReferenceRate / rate);
}
