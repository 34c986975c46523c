/*
 * Tests the buffer and table helpers of WaveBase_c through a subclass that adds nothing. The
 * helpers are peak normalisation of one or two buffers, a running sum with its inverse, offset
 * removal by makeSym, and linear reads from a 1024-sample table. Each test feeds small hand-made
 * buffers and checks exact values or error bounds, including null, empty and non-finite input.
 */
#include "effect/WaveBase.h"

#include "WaveMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Adds nothing, so the tests can call the base's members through an instance.
class Utilities : public WaveBase_c { };

// A buffer's peak magnitude, and the gain that norm0dBPeak is expected to return and apply.
struct PeakCase {
    float peak;
    float factor;
};

class NormPeak : public ::testing::TestWithParam<PeakCase> { };

TEST_P(NormPeak, ScalesToFullScaleUnlessAlreadyWithinOnePercent)
{
    Utilities u;
    const PeakCase c = GetParam();
    // The largest magnitude is the negative sample, so the peak must be found from absolute
    // values; the zero sample stays zero under any gain.
    std::vector<float> buf = { 0.1f * c.peak, -c.peak, 0.5f * c.peak, 0.0f };
    const std::vector<float> before = buf;
    EXPECT_FLOAT_EQ(u.norm0dBPeak(buf.data(), 4), c.factor);
    for (size_t i = 0; i < buf.size(); ++i)
        EXPECT_FLOAT_EQ(buf[i], before[i] * c.factor);
}

// 0.5 doubles and 2 halves; 1.005 is still scaled down, while 0.995 is left alone; 1/1.011 lies
// just over 1 % below full scale and is raised.
INSTANTIATE_TEST_SUITE_P(WaveBase, NormPeak,
    ::testing::Values(PeakCase { 0.5f, 2.0f }, PeakCase { 2.0f, 0.5f }, PeakCase { 1.005f, 1.0f / 1.005f },
        PeakCase { 0.995f, 1.0f }, PeakCase { 1.0f / 1.011f, 1.011f }, PeakCase { 1.0f, 1.0f }));

TEST(WaveBase, NormPeakOfSilenceEmptinessAndNothing)
{
    Utilities u;
    float zeros[8] = {};
    // Silence cannot be scaled, yet the returned gain is 1e6 and the samples stay zero; a count of
    // zero gives the same gain without touching the sample.
    EXPECT_FLOAT_EQ(u.norm0dBPeak(zeros, 8), 1000000.0f);
    for (float v : zeros)
        EXPECT_EQ(v, 0.0f);
    float one = 0.5f;
    EXPECT_FLOAT_EQ(u.norm0dBPeak(&one, 0), 1000000.0f);
    EXPECT_EQ(one, 0.5f);
    EXPECT_EQ(u.norm0dBPeak(nullptr, 8), 0.0f);
}

TEST(WaveBase, NormPeakOfTwoBuffersTakesTheHigherPolarity)
{
    Utilities u;
    float a[3] = { 0.25f, -0.1f, 0.0f };
    float b[3] = { 0.0f, -0.5f, 0.2f };
    // The larger magnitude across both buffers is b's -0.5, so the gain of 2 goes to both: b[1]
    // becomes -1 and a[0] becomes 0.5.
    u.norm0dBPeak(a, b, 3);
    EXPECT_FLOAT_EQ(b[1], -1.0f);
    EXPECT_FLOAT_EQ(a[0], 0.5f);
    // Only positive samples: the gain comes from the positive peak.
    float c[2] = { 0.5f, 0.25f };
    float d[2] = { 0.1f, 0.0f };
    u.norm0dBPeak(c, d, 2);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    // d[0] is already 0.2 from the gain of 2 just above; a null first buffer leaves d as it was.
    u.norm0dBPeak(nullptr, d, 2);
    EXPECT_FLOAT_EQ(d[0], 0.2f);
}

TEST(WaveBase, RunningSumAndDifferencesUndoEachOther)
{
    Utilities u;
    std::vector<float> buf = { 1.0f, 2.0f, -3.0f, 0.5f };
    // Running sum: 1, 1 + 2 = 3, 3 - 3 = 0, 0 + 0.5 = 0.5.
    u.changeToJ(buf.data(), 4);
    EXPECT_EQ(buf, (std::vector<float> { 1.0f, 3.0f, 0.0f, 0.5f }));
    u.changeFromJ(buf.data(), 4);
    EXPECT_EQ(buf, (std::vector<float> { 1.0f, 2.0f, -3.0f, 0.5f }));
    // A one-sample sum leaves the sample as it is, and a null buffer is ignored.
    u.changeToJ(buf.data(), 1);
    u.changeFromJ(nullptr, 4);
    EXPECT_EQ(buf[0], 1.0f);
}

TEST(WaveBase, MakeSymRemovesTheOffsetAndKeepsTheEnds)
{
    Utilities u;
    for (int n : { 41, 127, 200, 1000, 1024, 4000 }) {
        std::vector<float> buf(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            buf[i] = 0.3f + 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * i / n));
        const float first = buf[0];
        const float last = buf[n - 1];
        u.makeSym(buf.data(), n);
        double sum = 0.0;
        for (float v : buf)
            sum += v;
        // Against an offset total of 0.3 n: what is left is a rounding.
        EXPECT_NEAR(sum / n, 0.0, 0.01) << n;
        // Both ends keep their value, scaled alike by 1 / (|offset| + 1).
        const double scale = buf[0] / first;
        // With an offset of 0.3 the scale is 1 / 1.3, about 0.77.
        EXPECT_GT(scale, 0.5) << n;
        EXPECT_LT(scale, 1.0) << n;
        EXPECT_NEAR(buf[n - 1], last * scale, 1e-5) << n;
    }
    // A 40-sample buffer comes back unchanged, while the loop above shows 41 samples being
    // processed.
    std::vector<float> small(40, 1.0f);
    u.makeSym(small.data(), 40);
    EXPECT_EQ(small, std::vector<float>(40, 1.0f));
    u.makeSym(nullptr, 100);
}

TEST(WaveBase, LinearReadStaysWithinTheInterpolationErrorOfASine)
{
    std::vector<float> sine(wave_measure::Size);
    for (int i = 0; i < wave_measure::Size; ++i)
        sine[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / wave_measure::Size));
    // Linear interpolation of sin misses by at most (step^2 / 8) x peak.
    const double step = 2.0 * std::numbers::pi / wave_measure::Size;
    // One step is 2 pi / 1024, about 0.00614, so the bound is about 4.7e-6 plus 1e-6 of slack.
    const double bound = step * step / 8.0 + 1e-6;
    std::mt19937 rng(7);
    // Phases are in samples and range far outside 0 .. 1024, so every read also tests the wrap.
    std::uniform_real_distribution<double> phase(-3000.0, 3000.0);
    double worst = 0.0;
    for (int k = 0; k < 20000; ++k) {
        const double p = phase(rng);
        const double want = std::sin(step * p);
        worst = std::fmax(worst, std::fabs(WaveBase_c::readTable(sine.data(), p) - want));
    }
    EXPECT_LT(worst, bound);
    // An error of at least half the bound shows the read interpolates linearly rather than more
    // accurately.
    EXPECT_GT(worst, bound * 0.5);
    // Whole phases read the samples themselves, the wrap included.
    EXPECT_EQ(WaveBase_c::readTable(sine.data(), 256.0), sine[256]);
    // 1023.5 lies halfway between the last sample and sample 0, where the sine is 0.
    EXPECT_FLOAT_EQ(WaveBase_c::readTable(sine.data(), 1023.5), 0.5f * sine[1023]);
}

TEST(WaveBase, HostilePhasesReadAFiniteSampleOfTheTable)
{
    std::vector<float> ramp(wave_measure::Size);
    for (int i = 0; i < wave_measure::Size; ++i)
        ramp[i] = static_cast<float>(i) / wave_measure::Size;
    const double inf = std::numeric_limits<double>::infinity();
    // NaN, both infinities, magnitudes far beyond the table, a tiny negative, a value past
    // double's integer precision and an exact negative multiple of the size.
    for (double p : { std::nan(""), inf, -inf, 1e300, -1e300, -1e-300, 1e18 + 0.5, -1024.0 }) {
        const float v = WaveBase_c::readTable(ramp.data(), p);
        EXPECT_TRUE(std::isfinite(v)) << p;
        EXPECT_GE(v, 0.0f) << p;
        EXPECT_LE(v, 1.0f) << p;
    }
    // NaN reads the ramp's first sample, 0.
    EXPECT_EQ(WaveBase_c::readTable(ramp.data(), std::nan("")), 0.0f);
    EXPECT_EQ(WaveBase_c::readTable(nullptr, 3.0), 0.0f);
}

} // namespace
