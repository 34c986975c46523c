#include "effect/StereoPair.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The pair's flush keeps the states a channel's own flush would keep, bit
// for bit, in either lane: renders must not move when a module keeps its
// two channels' states side by side.
TEST(StereoPair, FlushTinyPairIsFlushTinyInEachLane)
{
    const double values[] = { 0.0, -0.0, 1e-30, -1e-30, 1e-20, -1e-20, 9.999999999999999e-21, 1e-19, -0.5,
        3.0, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN() };
    for (const double a : values) {
        for (const double b : values) {
            const StereoPair got = flushTinyPair(StereoPair { a, b });
            EXPECT_EQ(std::bit_cast<uint64_t>(got[0]), std::bit_cast<uint64_t>(flushTiny(a)))
                << a << ", " << b;
            EXPECT_EQ(std::bit_cast<uint64_t>(got[1]), std::bit_cast<uint64_t>(flushTiny(b)))
                << a << ", " << b;
        }
    }
}

} // namespace
