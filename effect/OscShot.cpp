/*
 * Plays one cycle of a 1024-sample wavetable with linear interpolation. prepCycle asks the
 * CycleWaves_i for a table, using a zone raised for lopsided cycles, and turns the pass length and
 * symmetry into two phase increments. renderOne then steps through the first half at firstInc and
 * the second at secondInc, each scaled by its own gain.
 */
#include "effect/OscShot.h"

#include "effect/CycleHost.h"
#include "foundation/SafeDivision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

void OscShot_c::prepCycle(
    int instrument, int note, float passLength, float symmetry, double ph, float a, float b)
{
    if (waves == nullptr || !(passLength > 1.99f) || !(ph <= 1.0))
        return;
    // A symmetry above 1 is mirrored: 1.5 becomes 0.5. The floor of 0.0625 bounds how far the zone
    // is raised.
    float s = symmetry > 1.0f ? 2.0f - symmetry : symmetry;
    s = std::max(s, 0.0625f);
    // The faster half-wave sounds higher; the table is chosen for it so that
    // it stays band-limited.
    int zone = note + (int)(std::log10(1.0f / s) * 39.863136291503906 + 0.5);
    const float* t = nullptr;
    float factor = 1.0f;
    if (!waves->getWaveform(instrument, zone, &t, &factor) || t == nullptr || !std::isfinite(factor)) {
        table = nullptr;
        return;
    }
    table = t;
    double inc = so_fdiv((float)TableSize, passLength);
    phase = std::max(ph, 0.0) * inc;
    firstGain = a;
    secondGain = b;
    double s2 = std::clamp((double)symmetry, 0.01, 1.99);
    double q = factor * inc;
    // Example: a 1024-frame pass, factor 1 and symmetry 0.5 give firstInc 2 and secondInc about
    // 0.667, so the halves last 256 and 768 frames.
    firstInc = q / s2;
    secondInc = q / (2.0 - s2);
}

float OscShot_c::renderOne()
{
    if (table == nullptr)
        return 0.0f;
    constexpr double Half = TableSize / 2;
    double old = phase;
    // The phase itself is never wrapped; the mask wraps only the table reads.
    int64_t i = (int64_t)std::floor(old);
    double frac = old - (double)i;
    double v = table[i & (TableSize - 1)] * (1.0 - frac) + table[(i + 1) & (TableSize - 1)] * frac;
    if (old < Half) {
        double next = old + firstInc;
        // The part of the step beyond the middle runs at the second half's
        // speed.
        if (next > Half && firstInc > 0.0)
            next = Half + (next - Half) * secondInc / firstInc;
        phase = next;
        return (float)v * firstGain;
    }
    phase = old + secondInc;
    return (float)v * secondGain;
}
