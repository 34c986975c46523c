#include "framework/ModGrid.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// What the modules size their per-step arrays by holds for a sub-block of
// any length starting anywhere in a step.
TEST(ModGrid, MostCountIsTheMostValuesAnySubBlockHas)
{
    for (int n = 1; n <= 200; ++n) {
        int most = 0;
        for (int phase = 0; phase < ModGrid::Frames; ++phase)
            most = std::max(most, ModGrid::count(phase, n));
        EXPECT_EQ(ModGrid::mostCount(n), most) << n;
    }
}

} // namespace
