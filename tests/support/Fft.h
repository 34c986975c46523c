#pragma once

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
