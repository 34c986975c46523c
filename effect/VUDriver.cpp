#include "effect/VUDriver.h"

#include "effect/VUHost.h"
#include "foundation/SafeDivision.h"

#include <algorithm>
#include <cmath>

namespace {

// Countdowns stop falling here, so that a meter left alone for hours never
// wraps its counters around; every value at or below 0 means the same.
constexpr int CountdownFloor = -(1 << 24);

// Below this the decayed peak is silence: no denormal peaks.
constexpr float PeakFloor = 1e-20f;

int framesOf(VUHost_i* plugin)
{
    const double frames = static_cast<double>(plugin->getVUSampleRate()) * VUDriver_c::SendPeriod;
    if (!(frames > 0.0))
        return 0;
    return frames < 1e9 ? static_cast<int>(frames) : 1000000000;
}

} // namespace

VUDriver_c::VUDriver_c(VUHost_i* plugin_, Part_c* part_, int paraIdx_, int steps_)
    : plugin(plugin_)
    , part(part_)
    , paraIdx(std::max(0, paraIdx_))
    , steps(std::max(1, steps_))
    , stepSize(so_ddiv(1.0, static_cast<double>(std::max(1, steps_))))
{
}

void VUDriver_c::clear()
{
    peak = 0.0f;
    holdCountdown = 0;
    sendCountdown = 0;
}

double VUDriver_c::getMaxAudioTransmit(float level) const
{
    static const float Limits[MaxSteps] = { 1.0f, 0.71f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f };
    const int used = std::min(steps, MaxSteps);
    for (int i = 0; i < used; ++i)
        if (level >= Limits[i])
            return (steps - i) * stepSize;
    return 0.0;
}

void VUDriver_c::updateVU(float level, int n)
{
    if (plugin == nullptr)
        return;
    // NaN counts as silence, as a negative level does.
    if (!(level > 0.0f))
        level = 0.0f;
    if (level > peak) {
        peak = level;
        holdCountdown = framesOf(plugin);
        sendCountdown = 0;
    }
    idleVU(n);
}

void VUDriver_c::idleVU(int n)
{
    if (plugin == nullptr)
        return;
    n = std::max(0, n);
    if (sendCountdown < 1) {
        meterValue = getMaxAudioTransmit(peak);
        plugin->holdVUCmdtoGUI(MeterCommand, 0, paraIdx, part, static_cast<float>(meterValue), HD_RemoveEqual);
        sendCountdown = framesOf(plugin);
    }
    if (holdCountdown <= 0) {
        peak = static_cast<float>(peak * Decay);
        if (peak < PeakFloor)
            peak = 0.0f;
    }
    holdCountdown = std::max(CountdownFloor, holdCountdown - n);
    sendCountdown = std::max(CountdownFloor, sendCountdown - n);
}
