#pragma once

#include "tests/support/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

// The power in `bands` octave bands from `lowestHz` up, of one channel or of
// two together: the mean of Hann-windowed frames of 0.16 s (the same times
// at every rate), half overlapping, each bin counted for the share of its
// width inside the band. For comparing sounds with each other, at one rate
// or at several: only ratios of these mean anything.
inline std::vector<double> octaveBandPowers(
    const std::vector<float>& x, const std::vector<float>* y, double rate, int bands, double lowestHz)
{
    const auto window = static_cast<std::size_t>(std::lround(rate * 0.16));
    std::size_t size = 1;
    while (size < window)
        size <<= 1;
    std::vector<double> hann(window);
    for (std::size_t i = 0; i < window; ++i)
        hann[i] = 0.5
            - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(window));
    std::vector<double> power(size / 2, 0.0);
    std::vector<std::complex<double>> bins(size);
    for (std::size_t from = 0; from + window <= x.size(); from += window / 2) {
        // A second channel rides as the imaginary part: bin k and bin
        // size - k together hold both channels' powers.
        std::fill(bins.begin(), bins.end(), 0.0);
        for (std::size_t i = 0; i < window; ++i)
            bins[i] = { hann[i] * x[from + i], y != nullptr ? hann[i] * (*y)[from + i] : 0.0 };
        fftInPlace(bins);
        for (std::size_t i = 1; i < power.size(); ++i)
            power[i]
                += y != nullptr ? 0.5 * (std::norm(bins[i]) + std::norm(bins[size - i])) : std::norm(bins[i]);
    }
    const double binHz = rate / static_cast<double>(size);
    std::vector<double> result(static_cast<std::size_t>(bands), 1e-30);
    for (int b = 0; b < bands; ++b) {
        const double low = lowestHz * std::exp2(b), high = 2.0 * low;
        for (std::size_t i = 1; i < power.size(); ++i) {
            const double from = (static_cast<double>(i) - 0.5) * binHz, to = from + binHz;
            result[static_cast<std::size_t>(b)]
                += std::clamp((std::min(to, high) - std::max(from, low)) / binHz, 0.0, 1.0) * power[i];
        }
    }
    return result;
}
