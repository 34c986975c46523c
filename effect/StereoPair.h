#pragma once

#include "effect/FlushTiny.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Two doubles side by side, one per channel, for the loops that run the same
// arithmetic on both channels. Each lane rounds as a double of its own, so a
// pair gives bit for bit what the channels give one after the other; only
// element-wise operations are used, nothing a compiler could re-associate.
using StereoPair = double __attribute__((vector_size(16)));

inline StereoPair absPair(StereoPair x)
{
#if defined(__SSE2__)
    return _mm_andnot_pd(_mm_set1_pd(-0.0), x);
#else
    return StereoPair { std::fabs(x[0]), std::fabs(x[1]) };
#endif
}

// std::clamp(x, lo, hi) in each lane, a NaN passing through as there.
inline StereoPair clampPair(StereoPair x, double lo, double hi)
{
#if defined(__SSE2__)
    // The processor's max and min compare as std::clamp does, in one
    // instruction each where the compiler writes a blend.
    return _mm_min_pd(_mm_set1_pd(hi), _mm_max_pd(_mm_set1_pd(lo), x));
#else
    return StereoPair { x[0] < lo ? lo : (hi < x[0] ? hi : x[0]), x[1] < lo ? lo : (hi < x[1] ? hi : x[1]) };
#endif
}

// Each lane rounded to float and back, as static_cast<float> does.
inline StereoPair roundToFloat(StereoPair x)
{
#if defined(__SSE2__)
    return _mm_cvtps_pd(_mm_cvtpd_ps(x));
#else
    return StereoPair { static_cast<float>(x[0]), static_cast<float>(x[1]) };
#endif
}

// Both lanes finite.
inline bool finitePair(StereoPair x)
{
#if defined(__SSE2__)
    // x - x is 0 for a finite x and not a number for an infinite one or NaN.
    return _mm_movemask_pd(_mm_cmpeq_pd(_mm_sub_pd(x, x), _mm_setzero_pd())) == 3;
#else
    return std::isfinite(x[0]) && std::isfinite(x[1]);
#endif
}

// flushTiny in each lane, a NaN passing through as there.
inline StereoPair flushTinyPair(StereoPair x)
{
#if defined(__SSE2__)
    return _mm_andnot_pd(_mm_cmplt_pd(absPair(x), _mm_set1_pd(FlushTinyBelow)), x);
#else
    return StereoPair { flushTiny(x[0]), flushTiny(x[1]) };
#endif
}
