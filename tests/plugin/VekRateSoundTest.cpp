// The default program at the rates a host may run, measured on the signal:
// a sine as a generator makes it, from phase 0, so that some of its zero
// crossings fall on samples.
#include "tests/plugin/VekHost.h"

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

namespace {

using namespace vek_test;

constexpr int Hz = 440;

std::vector<float> generatorSine(int frames, int rate)
{
    std::vector<float> x(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n)
        x[static_cast<size_t>(n)]
            = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * Hz * (static_cast<double>(n) / rate)));
    return x;
}

// Over the last frames of x that hold a whole number of periods of the sine
// (so that every harmonic falls on a bin of their spectrum): the power of
// the fundamental, and the power of all that is neither a harmonic nor DC
// relative to it, in dB.
struct Spectrum {
    double fundamental;
    double betweenDb;
};
Spectrum measure(const std::vector<float>& x, int rate)
{
    const int periodFrames = rate / std::gcd(rate, Hz);
    const int n = periodFrames * std::max(1, rate / 4 / periodFrames);
    const float* s = x.data() + x.size() - static_cast<size_t>(n);
    double total = 0.0, mean = 0.0;
    for (int i = 0; i < n; ++i) {
        total += static_cast<double>(s[i]) * s[i];
        mean += s[i];
    }
    double harmonics = mean * mean / n;
    double fundamental = 0.0;
    for (int h = 1; static_cast<double>(h) * Hz < rate / 2.0; ++h) {
        // Goertzel at the harmonic: its bin's power, both sides of the
        // spectrum.
        const double w = 2.0 * std::numbers::pi * h * Hz / rate;
        const double k = 2.0 * std::cos(w);
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < n; ++i) {
            const double s0 = s[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = 2.0 * (s1 * s1 + s2 * s2 - k * s1 * s2) / n;
        harmonics += power;
        if (h == 1)
            fundamental = power;
    }
    return { fundamental / n, 10.0 * std::log10(std::max(total - harmonics, 1e-30) / fundamental) };
}

// The cycle shaper renders above 22 kHz only; below, its stage passes the
// input on, and the sine comes through the rest of the chain as loud as at
// 48 kHz.
TEST_F(VekPlugin, TheDefaultProgramPassesASineAtLowRates)
{
    const auto level = [&](int rate) {
        AEffect* e = start(static_cast<float>(rate));
        const std::vector<float> in = generatorSine(rate / 2, rate);
        return measure(run(e, in, in), rate).fundamental;
    };
    const double at48 = level(48000);
    for (int rate : { 8000, 11025, 16000, 22000 })
        EXPECT_NEAR(10.0 * std::log10(level(rate) / at48), 0.0, 1.0) << rate << " Hz";
}

// A steady sine gains nothing between its harmonics at any rate: a zero
// crossing on a sample (where the rate lets the input through the splitter's
// open low-pass unchanged) plays back as exactly as any other.
TEST_F(VekPlugin, ASineGainsNothingBetweenItsHarmonics)
{
    for (int rate : { 22050, 32000, 44100 }) {
        AEffect* e = start(static_cast<float>(rate));
        const std::vector<float> in = generatorSine(rate, rate);
        const std::vector<float> out = run(e, in, in);
        const std::vector<float> left(out.begin(), out.begin() + static_cast<long>(in.size()));
        EXPECT_LT(measure(left, rate).betweenDb, -90.0) << rate << " Hz";
    }
}

} // namespace
