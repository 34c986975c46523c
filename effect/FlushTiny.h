#pragma once

#include <cmath>

// A filter state, a delay line or a feedback path left with values below this
// is silence: flushing them keeps denormals out of recursive paths even where
// the processor's own flush-to-zero is off.
inline constexpr double FlushTinyBelow = 1e-20;

inline double flushTiny(double v)
{
    return std::fabs(v) < FlushTinyBelow ? 0.0 : v;
}

inline float flushTiny(float v)
{
    return std::fabs(v) < static_cast<float>(FlushTinyBelow) ? 0.0f : v;
}
