#pragma once

#include <algorithm>

// The modulation moves in steps of 8 frames on one grid from the start,
// which the host's blocks and the sub-blocks cut anywhere. A sub-block that
// starts `phase` frames into a step (Instrument_c::getModPhase) has one
// modulation value per step it touches: frame f of it reads value
// (phase + f) / 8, and a value takes over only where its step starts.
namespace ModGrid {

constexpr int Frames = 8;

// Calls work(from, to, step, starts) for each stretch [from, to) of a
// sub-block of n frames that lies in one step: step is the index of its
// value, and starts is true where the stretch begins that step (false only
// for a first stretch that goes on with a step begun before the sub-block).
// Any other grid of steps `Length` frames long is walked the same way.
template <int Length = Frames, class Work>
inline void forEach(int phase, int n, Work&& work)
{
    for (int from = 0; from < n;) {
        const int step = (phase + from) / Length;
        const int to = std::min(n, (step + 1) * Length - phase);
        work(from, to, step, (phase + from) % Length == 0);
        from = to;
    }
}

// How many values a sub-block of n frames that starts `phase` frames into
// a step has.
constexpr int count(int phase, int n)
{
    return (phase + n + Frames - 1) / Frames;
}

// The most values a sub-block of n frames can have, wherever it starts.
constexpr int mostCount(int n)
{
    return count(Frames - 1, n);
}

} // namespace ModGrid
