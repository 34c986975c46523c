#pragma once

#include "tests/support/Fft.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

// Measurements of single-cycle tables of 1024 samples.
namespace wave_measure {

constexpr int Size = 1024;

// Amplitudes of harmonics 0 .. 512 of one cycle (a sine of peak a at
// harmonic h shows as a), by a radix-2 FFT in double precision.
inline std::vector<double> spectrum(const float* table)
{
    std::vector<std::complex<double>> x(table, table + Size);
    fftInPlace(x);
    std::vector<double> a(Size / 2 + 1);
    for (int h = 0; h <= Size / 2; ++h)
        a[h] = std::abs(x[h]) * (h == 0 || h == Size / 2 ? 1.0 : 2.0) / Size;
    return a;
}

// The highest harmonic whose amplitude exceeds floor; 0 for none.
inline int highestHarmonic(const std::vector<double>& a, double floor)
{
    for (int h = static_cast<int>(a.size()) - 1; h > 0; --h)
        if (a[h] > floor)
            return h;
    return 0;
}

inline float peak(const float* t)
{
    float p = 0.0f;
    for (int i = 0; i < Size; ++i)
        p = std::fmax(p, std::fabs(t[i]));
    return p;
}

inline double rms(const float* t)
{
    double s = 0.0;
    for (int i = 0; i < Size; ++i)
        s += double(t[i]) * t[i];
    return std::sqrt(s / Size);
}

inline bool allFinite(const float* t, int n = Size)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(t[i]))
            return false;
    return true;
}

inline double noteHz(int note)
{
    return std::exp2(note / 12.0) * 8.175798915643707;
}

} // namespace wave_measure
