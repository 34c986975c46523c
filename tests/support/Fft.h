#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <utility>
#include <vector>

// An in-place radix-2 FFT in double precision for the tests' measurements;
// the size must be a power of two.
inline void fftInPlace(std::vector<std::complex<double>>& x)
{
    const std::size_t size = x.size();
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (std::size_t len = 2; len <= size; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t s = 0; s < size; s += len) {
            std::complex<double> t = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = x[s + k];
                const std::complex<double> v = x[s + k + len / 2] * t;
                x[s + k] = u + v;
                x[s + k + len / 2] = u - v;
                t *= w;
            }
        }
    }
}

// The loudest line between `nearHz` and `farHz` either side of a tone of
// hz, in dB under the tone's own line, over `size` frames from x (size a
// power of two). The Blackman-Harris window keeps its side lobes under
// -92 dB and its main lobe within 4 bins of the tone; a smooth change of
// level over the window stays near the tone too. What rises further away
// is the ripple of something that moves in steps.
inline double sidebandsUnderToneDb(
    const float* x, std::size_t size, double hz, double rate, double nearHz, double farHz)
{
    std::vector<std::complex<double>> bins(size);
    for (std::size_t i = 0; i < size; ++i) {
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(size);
        const double w
            = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2.0 * t) - 0.01168 * std::cos(3.0 * t);
        bins[i] = w * static_cast<double>(x[i]);
    }
    fftInPlace(bins);
    const double perBin = rate / static_cast<double>(size);
    const long at = std::lround(hz / perBin);
    const long last = static_cast<long>(size / 2) - 1;
    double tone = 0.0;
    for (long k = std::max(at - 4, 0L); k <= std::min(at + 4, last); ++k)
        tone = std::max(tone, std::abs(bins[static_cast<std::size_t>(k)]));
    double side = 0.0;
    for (long k = std::lround(nearHz / perBin); k <= std::lround(farHz / perBin); ++k) {
        if (at - k > 0)
            side = std::max(side, std::abs(bins[static_cast<std::size_t>(at - k)]));
        if (at + k <= last)
            side = std::max(side, std::abs(bins[static_cast<std::size_t>(at + k)]));
    }
    return 20.0 * std::log10(std::max(side, 1e-300) / std::max(tone, 1e-300));
}
