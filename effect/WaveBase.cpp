/*
 * Utilities on float sample tables for WaveBase_c. makeSym removes a DC offset with tapered ends,
 * changeToJ and changeFromJ form running sums and differences, the norm0dBPeak overloads scale one
 * or two buffers to a peak of 1, and wrapPhase brings readTable's phase back into the table.
 */
#include "effect/WaveBase.h"

#include "foundation/SafeDivision.h"

#include <cmath>

void WaveBase_c::makeSym(float buf[], int n)
{
    if (buf == nullptr || n < 1)
        return;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += buf[i];
    makeSym(buf, n, sum);
}

void WaveBase_c::makeSym(float buf[], int n, double sum)
{
    if (buf == nullptr || n <= 40 || !std::isfinite(sum))
        return;
    // Shorter buffers taper over a larger share. For example, n = 512 uses 0.1, so r = (int)(51.2
    // + 0.5) = 51 samples of ramp at each end.
    const double share = n <= 127 ? 0.25 : (n <= 255 ? 0.2 : (n <= 1023 ? 0.1 : 0.05));
    const int r = static_cast<int>(n * share + 0.5);
    const int ramp = r > 1 ? r : 1;
    // The divisor is n - ramp because each ramp removes about half of k per sample. Together the
    // two ramps remove ramp × k, and the flat middle removes (n - 2 × ramp) × k, so the total
    // removed equals sum.
    const float k = static_cast<float>(sum / (n - ramp));
    const float s = so_fdiv(1.0f, std::fabs(k) + 1.0f);
    // With this step, the first ramp subtracts 0 at i = 0 and k at i = ramp - 1. The last ramp
    // mirrors this, ending at 0 for i = n - 1.
    const float step = ramp > 1 ? 1.0f / static_cast<float>(ramp - 1) : 0.0f;
    for (int i = 0; i < ramp; ++i)
        buf[i] = (buf[i] - static_cast<float>(i) * step * k) * s;
    for (int i = ramp; i < n - ramp; ++i)
        buf[i] = (buf[i] - k) * s;
    for (int i = n - ramp; i < n; ++i)
        buf[i] = (buf[i] - (1.0f - static_cast<float>(ramp + i - n) * step) * k) * s;
}

void WaveBase_c::changeToJ(float buf[], int n)
{
    if (buf == nullptr || n <= 1)
        return;
    // Each sample becomes the sum of itself and all earlier ones. For example, {1, 2, 3} becomes
    // {1, 3, 6}.
    for (int i = 1; i < n; ++i)
        buf[i] += buf[i - 1];
}

void WaveBase_c::changeFromJ(float buf[], int n)
{
    if (buf == nullptr || n <= 1)
        return;
    // From the end, so that every difference uses the old left neighbour.
    for (int i = n - 1; i >= 1; --i)
        buf[i] -= buf[i - 1];
}

float WaveBase_c::norm0dBPeak(float buf[], int n)
{
    if (buf == nullptr)
        return 0.0f;
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float v = std::fabs(buf[i]);
        if (v > peak)
            peak = v;
    }
    // For example, a peak of 0.5 gives a factor of 2.
    float factor = (n < 1 || peak <= 0.000001f) ? 1000000.0f : 1.0f / peak;
    // A factor from 1.0 to 1.01 leaves the buffer unscaled and is reported as 1.
    if (factor > 1.01f || factor < 1.0f) {
        for (int i = 0; i < n; ++i)
            buf[i] *= factor;
    } else {
        factor = 1.0f;
    }
    return factor;
}

void WaveBase_c::norm0dBPeak(float a[], float b[], int n)
{
    if (a == nullptr || b == nullptr || n < 1)
        return;
    float positive = 0.0f;
    float negative = 0.0f;
    for (int i = 0; i < n; ++i) {
        for (float v : { a[i], b[i] }) {
            if (v > positive)
                positive = v;
            if (v < negative)
                negative = v;
        }
    }
    const float up = positive > 0.0f ? 1.0f / positive : 1000.0f;
    const float down = negative < 0.0f ? -1.0f / negative : 1000.0f;
    // The smaller gain belongs to the larger peak. For example, peaks of 0.5 and -0.8 give up = 2
    // and down = 1.25, so the gain is 1.25.
    const float gain = up < down ? up : down;
    for (int i = 0; i < n; ++i) {
        a[i] *= gain;
        b[i] *= gain;
    }
}

double WaveBase_c::wrapPhase(double phase)
{
    if (!std::isfinite(phase))
        return 0.0;
    double p = std::fmod(phase, static_cast<double>(TableSize));
    // fmod keeps the sign of the phase. For example, -1 becomes -1 + 1024 = 1023.
    if (p < 0.0)
        p += TableSize;
    // fmod of a tiny negative phase can round up to exactly TableSize.
    return p < TableSize ? p : 0.0;
}
