#pragma once

#include "framework/Part.h"

// The base of the modulation sources. A modulator computes one value every
// 8 audio samples, so its sample rate, and every time constant taken from
// it, is one eighth of the host's. It describes its output as linear
// segments through three cells its caller owns: the current value, the
// increment per tick, and the ticks left in the segment; when they run out
// the caller asks for the next phase.
class Modulator_c : public Part_c {
public:
    static constexpr int FadePhase = 99;
    // Ticks left before the first preparation: nothing happens until then.
    static constexpr int IdleCountdown = 2147482623;

    // Part_c's with an eighth of sr.
    void setSampleRate(float sr) override;
    // Glides the value to 0 in 10 ms, at least one tick.
    void quickFadeOut() override;
    // Binds the three cells when all are given: value and step 0, the
    // countdown idle.
    virtual void setPtr(float* value, float* step, int* countdown);
    virtual void goNextPhase() { }

    bool hasPtr() const { return ptrSet; }
    int getPhase() const { return phase; }
    float getPhaseTarget() const { return phaseTarget; }

protected:
    float* valuePtr = nullptr;
    float* stepPtr = nullptr;
    int* countdownPtr = nullptr;
    bool enabled = true;
    float curve = 0.0f;
    float timeFactor[2] = { 1.0f, 1.0f };
    int32_t phase = 0;
    float phaseTarget = 0.0f;
    bool ptrSet = false;
};
