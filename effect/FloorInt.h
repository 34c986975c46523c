#pragma once

#include <cstdint>

// floor(x) as an integer, for x well inside the 64-bit range (positions in
// lines and rings): truncation and one step down for negative fractions.
// Without SSE4.1 the library's floor is a call or a long sequence, and the
// modules take several per frame.
inline int64_t floorToInt(double x)
{
    const int64_t t = static_cast<int64_t>(x);
    return static_cast<double>(t) > x ? t - 1 : t;
}
