#pragma once

#include <cstdint>

// Readings of the millisecond clock wrap at 32 bits, so two of them are
// compared only through their difference taken as unsigned; -1 marks a time
// that is not set.
namespace Milliseconds {

constexpr int32_t NotSet = -1;

// Milliseconds from then to now, right across the wrap.
inline uint32_t since(int32_t then, int32_t now)
{
    return static_cast<uint32_t>(now) - static_cast<uint32_t>(then);
}

// A reading to store: the one reading that equals the unset mark is taken
// a millisecond early.
inline int32_t stamp(int32_t now)
{
    return now == NotSet ? NotSet - 1 : now;
}

} // namespace Milliseconds
