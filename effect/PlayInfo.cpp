/*
 * Holds one voice's playback of a detected cycle, the span between its start and end crossings.
 * prepare sets the span, rate, pass length and start position; fixPitch recomputes the rate for a
 * new target pass; start sets the replacement share and prepares the oscillator from the cycle's
 * peaks and middle crossing. finish returns the voice to FreeVoice but keeps longestPass,
 * frameScale and the oscillator's waves.
 */
#include "effect/PlayInfo.h"

#include "effect/CycleInfo.h"
#include "foundation/BlockSize.h"

#include <algorithm>
#include <cmath>

namespace {

// A free voice, made when the library loads: finishing copies it, where a
// fresh one each time would be built and then copied.
constinit const PlayInfo_c FreeVoice {};

} // namespace

void PlayInfo_c::finish()
{
    // These are not set by prepare; without restoring them the next voice would get FreeVoice's
    // values.
    const double keep = longestPass, scale = frameScale;
    CycleWaves_i* waves = osc.waves;
    *this = FreeVoice;
    longestPass = keep;
    frameScale = scale;
    osc.setWaves(waves);
}

// A pass never outlasts the channel's delay: a lower pitch is cut back to it.
void PlayInfo_c::limitPass()
{
    if (longestPass > 0.0 && passLength >= longestPass) {
        // Example: a span of 200 frames, a pass of 500 asked for and longestPass 400 give rate 0.5
        // and a pass of 400.
        rate = (end - begin) / longestPass;
        passLength = longestPass;
    }
}

void PlayInfo_c::prepare(int32_t n, CycleInfo_c* c, int32_t f, double r, float vol, double ph, bool cont)
{
    // Invalid input leaves the voice as it was.
    if (c == nullptr || c->endFrame <= 0 || f < 0 || f >= MaxBlockSize)
        return;
    position = 0.0;
    rate = 1.0;
    passLength = 0.0;
    volume = 1.0f;
    blendVolume = 1.0f;
    replace = 0.0f;
    started = false;
    continues = cont;
    number = n;
    cycle = c;
    startFrame = f;
    begin = c->startCross;
    end = c->endCross;
    ph = std::clamp(ph, 0.0, 1.0);
    if (r > 0.0 && std::isfinite(r)) {
        rate = r;
        passLength = (end - begin) / rate;
        limitPass();
    }
    position = begin + ph * rate;
    // At a rate of about 1, a start within 0.01 of a whole frame is snapped to it.
    if (std::fabs(rate - 1.0) < 0.0001) {
        double whole = std::round(position);
        if (std::fabs(position - whole) < 0.01)
            position = whole;
    }
    double length = c->endCross - c->startCross;
    if (position >= end && length > 0.0) {
        // Wraps the position back inside the span: begin 100, end 300 and position 350 give 350 -
        // 1 x 200 = 150.
        position -= (std::floor((position - end) / length) + 1.0) * length;
        while (position >= end)
            position -= length;
    }
    volume = vol;
}

void PlayInfo_c::fixPitch(double target, double ph)
{
    double r = (end - begin) / target;
    if (cycle != nullptr && r > 0.0 && std::isfinite(r)) {
        rate = r;
        passLength = (end - begin) / r;
        limitPass();
    }
    position = begin + ph * rate;
}

void PlayInfo_c::start(int note, double ph, float rep)
{
    if (cycle == nullptr)
        return;
    float r = std::clamp(rep, 0.0f, 1.0f);
    // std::clamp passes NaN through; the self-comparison turns it into 0.
    if (!(r == r))
        r = 0.0f;
    replace = r;
    // Without replacement the oscillator is never heard.
    if (passLength >= 2.0 && r > 0.0f) {
        float first = cycle->firstPeak;
        float second = cycle->secondPeak;
        float m = std::max(std::fabs(first), std::fabs(second));
        double d = cycle->middleCross - begin;
        // r = 0 keeps the measured symmetry 2d / span, r = 1 gives even halves. Example: span 200,
        // d 80 and r 0.5 give 0.5 + 0.5 x 0.8 = 0.9.
        float symmetry = (float)(r + (1.0 - r) * (2.0 * d / (end - begin)));
        float a, b;
        if (first > 0.0f || second < 0.0f) {
            // As r grows, both gains move towards the larger peak m, with opposite signs.
            a = first * (1.0f - r) + r * m;
            b = second * (1.0f - r) - r * m;
        } else {
            a = first * (1.0f - r) - r * m;
            b = second * (1.0f - r) + r * m;
        }
        osc.prepCycle(0, note, (float)passLength, symmetry, ph, a, -b);
    }
    started = true;
}
