#include "framework/Modulator.h"

#include "foundation/SafeDivision.h"
#include "framework/ModGrid.h"

void Modulator_c::setSampleRate(float sr)
{
    Part_c::setSampleRate(sr * (1.0f / ModGrid::Frames));
}

void Modulator_c::quickFadeOut()
{
    Part_c::quickFadeOut();
    if (!ptrSet)
        return;
    phase = FadePhase;
    phaseTarget = 0.0f;
    // An unknown rate (-1) or one below 400 Hz would give no tick at all:
    // the glide would divide by zero and jump.
    const float t = sampleRate * 0.01f + 0.5f;
    const int ticks = !(t >= 1.0f) ? 1 : (t > 1e9f ? 1000000000 : static_cast<int>(t));
    *countdownPtr = ticks;
    *stepPtr = so_fdiv(-*valuePtr, static_cast<float>(ticks));
}

void Modulator_c::setPtr(float* value, float* step, int* countdown)
{
    if (value == nullptr || step == nullptr || countdown == nullptr)
        return;
    valuePtr = value;
    stepPtr = step;
    countdownPtr = countdown;
    *valuePtr = 0.0f;
    *stepPtr = 0.0f;
    *countdownPtr = IdleCountdown;
    ptrSet = true;
}
