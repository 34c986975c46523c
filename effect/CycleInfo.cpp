/*
 * Records one cycle as the analysis finds it: setStart empties the record and opens the cycle, the
 * first setNextZeroCross places the middle crossing and the second closes it, and setMax stores
 * each half-wave's peak, setting the gain once the second arrives.
 */
#include "effect/CycleInfo.h"

#include "foundation/SafeDivision.h"

#include <cmath>

void CycleInfo_c::init()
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

void CycleInfo_c::setStart(int32_t n, int32_t frame, double fraction)
{
    init();
    number = n;
    startFrame = frame;
    startCross = frame + fraction;
}

bool CycleInfo_c::setNextZeroCross(int32_t frame, float before, float after)
{
    float a = std::fabs(before);
    float sum = a + std::fabs(after);
    // The crossing never lands on the second sample itself, so that a cycle
    // always ends inside the frame it closes.
    double fraction = sum == 0.0f ? 0.0 : a / sum;
    // Written as a negation so that a fraction that is not a number is also held at 0.99.
    if (!(fraction <= 0.99))
        fraction = 0.99;
    // A middle crossing of -1.0 means none yet, so this call places it.
    if (middleCross == -1.0) {
        middleCross = frame + fraction;
        return false;
    }
    endFrame = frame;
    endCross = frame + fraction;
    return true;
}

void CycleInfo_c::setMax(float signedPeak)
{
    if (middleCross == -1.0) {
        firstPeak = signedPeak;
        return;
    }
    secondPeak = signedPeak;
    // The gain brings the larger half-wave peak to 1: peaks 0.5 and -0.25 give 2.
    gain = so_fdiv(1.0f, std::fmax(std::fabs(signedPeak), std::fabs(firstPeak)));
}

float CycleInfo_c::getPeak() const
{
    return std::fmax(std::fabs(firstPeak), std::fabs(secondPeak));
}
