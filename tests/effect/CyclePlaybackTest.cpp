#include "CycleFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace cycle_playback_test {

constexpr double Rate = 44100.0;
constexpr int Delay = 2205;

// The smallest worst-case error of out against the input sine delayed by
// Delay + lag frames, over lags 0..1.5 frames, and that lag.
struct Fit {
    double error;
    double lag;
};
Fit fitDelayed(const std::vector<float>& out, double hz, double amp, double phase, int from)
{
    Fit best { 1e9, 0.0 };
    for (double lag = 0.0; lag <= 1.5; lag += 0.001) {
        double worst = 0.0;
        for (size_t t = from; t < out.size(); ++t) {
            double want = amp * std::sin(2.0 * Pi * hz * (t - Delay - lag) / Rate + phase);
            worst = std::max(worst, std::fabs(out[t] - want));
        }
        if (worst < best.error)
            best = { worst, lag };
    }
    return best;
}

struct ModeBlock {
    int mode;
    int block;
};
class SteadySine : public ::testing::TestWithParam<ModeBlock> { };

// A steady sine at neutral settings comes out 0.05 s later, shifted by a
// fraction of a frame at most, in every play mode and across block edges
// (a 100-frame cycle often ends on the last frame of a 64-frame block).
TEST_P(SteadySine, IsReproducedBehindTheDelay)
{
    CycleRig rig;
    rig.ch.playMode = GetParam().mode;
    auto out = rig.run(sine(441.0, Rate, 12000), GetParam().block);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
    Fit fit = fitDelayed(out, 441.0, 0.5, 0.3, Delay + 400);
    EXPECT_LT(fit.error, 0.002);
    EXPECT_GE(fit.lag, 0.0);
    EXPECT_LT(fit.lag, 1.0);
    EXPECT_LE(rig.ch.getActiveVoices(), 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, SteadySine,
    ::testing::Values(ModeBlock { 0, 64 }, ModeBlock { 1, 64 }, ModeBlock { 2, 64 }, ModeBlock { 0, 7 },
        ModeBlock { 1, 1 }, ModeBlock { 2, 37 }, ModeBlock { 1, 500 }));

struct OnSampleCase {
    float rate;
    int mode;
};
class CrossingsOnSamples : public ::testing::TestWithParam<OnSampleCase> { };

// A sine whose zero crossings fall on samples, as a generator's from phase 0
// with a period of whole frames, comes out as it went in. The sample on the
// crossing, exactly zero or a quiet value of either sign (a generator's
// rounding error, or a little more), neither ends a cycle as silence would
// nor leaves the crossing's frame to the cycle before, where a pass that
// ends on it would find that cycle again.
TEST_P(CrossingsOnSamples, PlayBackExactly)
{
    const OnSampleCase c = GetParam();
    for (float atZero : { 0.0f, 1e-15f, -1e-15f, 4e-6f, -4e-6f }) {
        CycleRig rig(c.rate);
        rig.ch.playMode = c.mode;
        const int period = 80;
        std::vector<float> in(static_cast<size_t>(c.rate * 0.4f));
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = i % (period / 2) == 0 ? atZero : static_cast<float>(0.5 * std::sin(2.0 * Pi * i / period));
        const std::vector<float> out = rig.run(in);
        const int delay = rig.ch.getDelay();
        double worst = 0.0;
        for (size_t t = delay + 400; t < out.size(); ++t)
            worst = std::max(worst, std::fabs(static_cast<double>(out[t]) - in[t - delay]));
        EXPECT_LT(worst, 1e-7) << c.rate << " Hz, mode " << c.mode << ", " << atZero << " on the crossings";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CrossingsOnSamples,
    ::testing::Values(OnSampleCase { 32000.0f, CycleShaperChannel_c::Blended },
        OnSampleCase { 48000.0f, CycleShaperChannel_c::Blended },
        OnSampleCase { 48000.0f, CycleShaperChannel_c::Filled }));

double zeroShare(const std::vector<float>& out, int from)
{
    int zeros = 0;
    for (size_t t = from; t < out.size(); ++t)
        zeros += out[t] == 0.0f;
    return (double)zeros / (double)(out.size() - from);
}

int upCrossings(const std::vector<float>& out, int from)
{
    int n = 0;
    for (size_t t = from + 1; t < out.size(); ++t)
        n += out[t - 1] <= 0.0f && out[t] > 0.0f;
    return n;
}

TEST(CyclePlayback, OctaveUpLeavesGapsWhenLockedAndFillsThemWhenFilled)
{
    auto in = sine(441.0, Rate, 13000);
    CycleRig locked;
    locked.ch.playMode = CycleShaperChannel_c::Locked;
    locked.ch.pitchRatio = 2.0;
    auto a = locked.run(in);
    EXPECT_NEAR(zeroShare(a, 3000), 0.5, 0.03);

    CycleRig filled;
    filled.ch.playMode = CycleShaperChannel_c::Filled;
    filled.ch.pitchRatio = 2.0;
    auto b = filled.run(in);
    EXPECT_LT(zeroShare(b, 3000), 0.01);
    // 10,000 frames of 50-frame cycles.
    EXPECT_NEAR(upCrossings(b, 3000), 200, 2);
    EXPECT_NEAR(upCrossings(a, 3000), 100, 2);
}

TEST(CyclePlayback, PassesNeverOutlastTheDelay)
{
    CycleRig rig;
    rig.ch.playMode = CycleShaperChannel_c::Filled;
    rig.ch.pitchRatio = 0.5; // 1764-frame cycles would last 3528 frames
    auto out = rig.run(sine(25.0, Rate, 30000));
    bool seen = false;
    for (int i = 0; i < CycleShaperChannel_c::Voices; ++i) {
        PlayInfo_c* v = rig.ch.getVoice(i);
        if (v->isFree())
            continue;
        seen = true;
        EXPECT_DOUBLE_EQ(v->passLength, Delay - 2);
        EXPECT_NEAR(v->rate, (v->end - v->begin) / (Delay - 2), 1e-12);
    }
    EXPECT_TRUE(seen);
    // Each played cycle lasts delay - 2 frames.
    int crossings = upCrossings(out, 8000);
    EXPECT_NEAR(crossings, 22000.0 / (Delay - 2), 1.5);
}

TEST(CyclePlayback, FullCompressionBringsEveryCycleToFullScale)
{
    struct Case {
        double amp;
        double peak;
    } cases[] = { { 0.1, 1.0 }, { 0.8, 1.0 }, { 2e-4, 2e-4 * 1024 } };
    for (const auto& c : cases) {
        CycleRig rig;
        rig.ch.playMode = CycleShaperChannel_c::Locked;
        rig.ch.compressAmount = 1.0;
        auto out = rig.run(sine(441.0, Rate, 8000, c.amp));
        float peak = 0.0f;
        for (size_t t = 3000; t < out.size(); ++t)
            peak = std::max(peak, std::fabs(out[t]));
        EXPECT_NEAR(peak, c.peak, c.peak * 0.002) << c.amp;
    }
}

// The longest run of equal maxima over consecutive 100-frame windows.
int longestEqualRun(const std::vector<float>& out, int from)
{
    int best = 0, run = 0;
    float last = -1.0f;
    for (size_t at = from; at + 100 <= out.size(); at += 100) {
        float m = 0.0f;
        for (size_t t = at; t < at + 100; ++t)
            m = std::max(m, std::fabs(out[t]));
        run = std::fabs(m - last) < 1e-6f ? run + 1 : 1;
        best = std::max(best, run);
        last = m;
    }
    return best;
}

TEST(CyclePlayback, FullRepeatHoldsACycleUntilTheCounterDecays)
{
    auto decaying = sine(441.0, Rate, 30000);
    auto rising = decaying;
    for (size_t t = 0; t < decaying.size(); ++t) {
        decaying[t] *= (float)std::pow(0.995, t / 100.0);
        rising[t] *= (float)std::pow(0.995, (30000.0 - t) / 100.0);
    }
    CycleRig rig;
    rig.ch.playMode = CycleShaperChannel_c::Filled;
    rig.ch.repeatAmount = 1.0f;
    int run = longestEqualRun(rig.run(decaying), Delay);
    // 88 repeats after the first play: 10,000 * 0.9^88 < 1.
    EXPECT_GE(run, 86);
    EXPECT_LE(run, 90);

    // Louder cycles keep replacing the repeated one.
    CycleRig louder;
    louder.ch.playMode = CycleShaperChannel_c::Filled;
    louder.ch.repeatAmount = 1.0f;
    EXPECT_LT(longestEqualRun(louder.run(rising), Delay), 4);
}

// Waves of one sine cycle, or of silence.
class SineWaves : public CycleWaves_i {
public:
    explicit SineWaves(double amp)
    {
        for (int i = 0; i < 1024; ++i)
            table[i] = (float)(amp * std::sin(2.0 * Pi * i / 1024.0));
    }
    bool getWaveform(int, int, const float** t, float* factor) override
    {
        *t = table;
        *factor = 1.0f;
        return true;
    }
    float table[1024];
};

TEST(CyclePlayback, FullWaveReplaceSoundsOnlyThroughTheOscillator)
{
    SineWaves silent(0.0);
    CycleRig mute(44100.0f, &silent);
    mute.ch.playMode = CycleShaperChannel_c::Locked;
    mute.ch.waveReplaceAmount = 1.0f;
    auto out = mute.run(sine(441.0, Rate, 8000));
    for (size_t t = 0; t < out.size(); ++t)
        ASSERT_EQ(out[t], 0.0f) << t;

    // A sine table stands in for a sine input: the same wave comes out.
    SineWaves waves(1.0);
    CycleRig rig(44100.0f, &waves);
    rig.ch.playMode = CycleShaperChannel_c::Locked;
    rig.ch.waveReplaceAmount = 1.0f;
    auto replaced = rig.run(sine(441.0, Rate, 8000));
    Fit fit = fitDelayed(replaced, 441.0, 0.5, 0.3, Delay + 400);
    EXPECT_LT(fit.error, 0.01);
}

TEST(CyclePlayback, ReplaceShareRisesOverFourFramesOfPass)
{
    struct Case {
        double pass, rate;
        float replace, share;
    } cases[] = {
        { 1.999, 1.0, 1.0f, 0.0f },
        { 3.999, 1.0, 1.0f, 0.5f },
        { 5.999, 1.0, 1.0f, 1.0f },
        { 100.0, 1.0, 0.25f, 0.25f },
        { 7.998, 2.0, 1.0f, 1.0f },
        { 3.998, 2.0, 1.0f, 0.0f },
    };
    for (const auto& c : cases) {
        PlayInfo_c v;
        v.passLength = c.pass;
        v.rate = c.rate;
        v.replace = c.replace;
        EXPECT_NEAR(v.getWaveReplacePercent(), c.share, 1e-5) << c.pass << " " << c.rate;
    }
}

TEST(CyclePlayback, BlendSplitsTheVolumeBetweenOldAndNewCycle)
{
    CycleRig rig;
    rig.ch.playMode = CycleShaperChannel_c::Blended;
    rig.ch.pitchRatio = 0.8; // passes of 125 frames, cycles of 100
    rig.run(sine(441.0, Rate, 6400));
    for (int i = 0; i < CycleShaperChannel_c::Voices; ++i)
        rig.ch.getVoice(i)->finish();
    rig.ch.activeVoices = 0;
    int q0 = rig.ch.getDelayedPos(0);
    int n = rig.ch.getCompleteCycleAt(q0);
    ASSERT_GE(n, 0);
    int L = 1;
    while (rig.ch.getCycleAt(q0 + L) == n)
        ++L;
    rig.ch.startCyclePlayback(n, 0, 0.0, true);
    ASSERT_EQ(rig.ch.getActiveVoices(), 2);
    PlayInfo_c* main = rig.ch.getVoice(0);
    PlayInfo_c* partner = rig.ch.getVoice(1);
    ASSERT_EQ(main->number, n);
    ASSERT_EQ(partner->number, rig.ch.getCycleAt(q0 + L));
    double ratio = L / 125.0;
    EXPECT_NEAR(main->blendVolume, ratio, 1e-3);
    EXPECT_NEAR(partner->blendVolume, 1.0 - ratio, 1e-3);
    EXPECT_NEAR(main->passLength, partner->passLength, 1e-9);
    EXPECT_TRUE(main->continues);
    EXPECT_FALSE(partner->continues);

    // Rendering the blend stays at the input's level.
    CycleRig level;
    level.ch.playMode = CycleShaperChannel_c::Blended;
    level.ch.pitchRatio = 0.8;
    auto out = level.run(sine(441.0, Rate, 20000));
    double sum = 0.0;
    for (size_t t = 4000; t < out.size(); ++t)
        sum += out[t] * out[t];
    double rms = std::sqrt(sum / (out.size() - 4000));
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.1);
}

TEST(CyclePlayback, OutputVolumeModulationScalesEveryVoice)
{
    CycleRig rig;
    rig.ch.playMode = CycleShaperChannel_c::Filled;
    rig.host.set(CycleShaperChannel_c::ModVolume, 0.25f);
    auto out = rig.run(sine(441.0, Rate, 8000));
    Fit fit = fitDelayed(out, 441.0, 0.125, 0.3, Delay + 400);
    EXPECT_LT(fit.error, 0.001);
}

// Hostile input and settings: every output stays finite and every voice
// stays inside its arrays (run under the address sanitizer).
TEST(CyclePlayback, HostileInputNeverBreaksTheChannel)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const float rates[] = { 44100.0f, 48000.0f, 22050.0f, 96000.0f, 11025.0f, 3.0f, 2.5e5f };
    for (int round = 0; round < 24; ++round) {
        SineWaves waves(1.0);
        CycleRig rig(rates[round % 7], round % 2 ? &waves : nullptr);
        auto& ch = rig.ch;
        ch.playMode = (int)(rng() % 3);
        ch.pitchRatio = std::exp2(2.0 * u(rng));
        ch.compressAmount = u(rng);
        ch.repeatAmount = std::fabs(u(rng));
        ch.waveReplaceAmount = std::fabs(u(rng));
        ch.fixAmount = std::fabs(u(rng));
        ch.fixPeriod = 10.0f + 500.0f * std::fabs(u(rng));
        ch.trackAmount = u(rng);
        ch.speedUpFactor = std::fabs(u(rng));
        ch.speedDownFactor = 1.0f + std::fabs(u(rng));
        ch.eqLowPeriod = 400.0f * std::fabs(u(rng));
        ch.eqHighPeriod = 400.0f * std::fabs(u(rng));
        ch.eqLowGain = 16.0f * std::fabs(u(rng));
        ch.eqHighGain = 16.0f * std::fabs(u(rng));
        ch.bandPass = rng() % 2;
        ch.shortestLength = 300.0f * std::fabs(u(rng));
        ch.longestLength = 3000.0f * std::fabs(u(rng));
        for (int d = 0; d < 32; ++d)
            for (int i = 0; i < 10; ++i)
                rig.host.values[d][i] = 4.0f * u(rng);
        std::vector<float> in(20000);
        int kind = round % 6;
        for (size_t t = 0; t < in.size(); ++t) {
            float x = u(rng);
            switch (kind) {
            case 0:
                in[t] = x;
                break;
            case 1:
                in[t] = x * 1e30f;
                break;
            case 2:
                in[t] = (t / 13) % 2 ? 1e-6f : -1e-6f;
                break;
            case 3:
                in[t] = rng() % 50 == 0 ? NAN : (rng() % 50 == 1 ? INFINITY : x);
                break;
            case 4:
                in[t] = (t / 400) % 2 ? 1e-40f * x : 0.8f * std::sin(t * (0.001f + 0.0001f * (t % 97)));
                break;
            default:
                in[t] = (rng() % 4 == 0) ? 0.0f : x * (float)std::fabs(std::sin(t * 0.01));
                break;
            }
        }
        std::vector<float> out(in.size(), 0.0f);
        for (size_t at = 0; at < in.size();) {
            int n = std::min<int>(1 + (int)(rng() % 130), (int)(in.size() - at));
            ch.analyze(in.data() + at, n);
            ch.render(out.data() + at, n);
            at += n;
        }
        for (size_t t = 0; t < out.size(); ++t)
            ASSERT_TRUE(std::isfinite(out[t])) << round << " " << t;
        EXPECT_GE(ch.getActiveVoices(), 0);
        EXPECT_LE(ch.getActiveVoices(), CycleShaperChannel_c::Voices);
        std::vector<float> pitch(64, 0.0f), volume(64, 0.0f);
        ch.getModInfo(64, pitch.data(), volume.data());
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(std::isfinite(pitch[i]) && std::isfinite(volume[i]));
    }
}

// Voices start at the clock and end at their own frames whatever the blocks:
// an octave down, cycles of noise pile up voices to the locked limit and to
// the last free voice, and which voices sound (and so whether a new cycle
// still gets one) never depends on where a block ended; nor, in the other
// two modes, does the slot or the start of the voice that follows one that
// ends. Repeats the same.
TEST(CyclePlayback, VoicesStartAndEndAtTheirFramesWhateverTheBlocks)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> in(20000);
    float low = 0.0f;
    for (float& x : in) {
        low += 0.3f * (uniform(random) - low); // cycles of a few frames to a few dozen
        x = low;
    }
    const struct {
        int mode;
        double repeat;
    } cases[] = { { CycleShaperChannel_c::Locked, 0.0 }, { CycleShaperChannel_c::Locked, 0.5 },
        { CycleShaperChannel_c::Filled, 0.0 }, { CycleShaperChannel_c::Blended, 0.0 },
        { CycleShaperChannel_c::Blended, 0.5 } };
    for (const auto& c : cases) {
        const auto render = [&](int block) {
            CycleRig rig;
            rig.ch.playMode = c.mode;
            rig.ch.pitchRatio = 0.5;
            rig.ch.repeatAmount = static_cast<float>(c.repeat);
            std::vector<float> out = rig.run(in, block);
            return out;
        };
        const std::vector<float> reference = render(MaxBlockSize);
        for (int block : { 1, 7, 13 }) {
            const std::vector<float> out = render(block);
            for (size_t t = 0; t < out.size(); ++t)
                ASSERT_EQ(out[t], reference[t])
                    << "mode " << c.mode << ", repeat " << c.repeat << ", blocks of " << block << ", frame " << t;
        }
    }
}

TEST(CyclePlayback, MovingTheCountersBackChangesNothingAudible)
{
    // 8-frame cycles: enough cycles to move the cycle numbers back as well.
    auto in = sine(5512.5, Rate, 720000, 0.5, 0.3);
    auto more = sine(441.0, Rate, 20000);
    CycleRig a, b;
    a.ch.playMode = b.ch.playMode = CycleShaperChannel_c::Filled;
    a.run(in);
    b.run(in);
    b.ch.rebase(1 << 16);
    EXPECT_LT(b.ch.getWriteCounter(), a.ch.getWriteCounter());
    EXPECT_EQ((b.ch.getWriteCounter() - a.ch.getWriteCounter()) % b.ch.getRingLength(), 0);
    EXPECT_LT(b.ch.getCycleCount(), a.ch.getCycleCount());
    auto outA = a.run(more);
    auto outB = b.run(more);
    for (size_t t = 0; t < outA.size(); ++t)
        ASSERT_NEAR(outA[t], outB[t], 1e-5) << t;
    Fit fit = fitDelayed(outB, 441.0, 0.5, 0.3, Delay + 400);
    EXPECT_LT(fit.error, 0.002);
}

} // namespace cycle_playback_test
