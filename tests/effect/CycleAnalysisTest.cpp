/*
 * Tests the zero-crossing cycle analysis of CycleShaperChannel_c by feeding signals through
 * CycleRig, which calls analyze then render on each block in turn. Most tests read back the cycle
 * records (crossings, peaks, gain, whole-frame span) and check them against values worked out from
 * the input. Others check the frame lookups, the length-cut filters, pitch and volume modulation,
 * period tracking, and a channel that was never created.
 */
#include "CycleFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Every complete cycle whose record is still kept, oldest first; the first
// one starts with the signal, not at a crossing, and is left out.
std::vector<CycleInfo_c> completeCycles(CycleShaperChannel_c& ch)
{
    std::vector<CycleInfo_c> v;
    for (int n = 1; n < ch.getCycleCount(); ++n) {
        CycleInfo_c* c = ch.getCycle(n);
        // The newest cycle can still be open when the signal ends, so only records that report
        // complete are copied.
        if (c != nullptr && c->isComplete())
            v.push_back(*c);
    }
    return v;
}

// Frequency in Hz and sample rate in frames per second; the period is rate / hz, e.g. 44100 / 441
// = 100 frames.
struct SineCase {
    double hz;
    double rate;
};

class SineCycles : public ::testing::TestWithParam<SineCase> { };

TEST_P(SineCycles, CrossingsAndPeaksMatchTheSine)
{
    const SineCase p = GetParam();
    CycleRig rig((float)p.rate);
    const double amp = 0.7, phase = 0.3;
    // 0.2 seconds of signal, e.g. 8820 frames at 44100.
    auto in = sine(p.hz, p.rate, (int)(p.rate * 0.2), amp, phase);
    rig.run(in);
    auto cycles = completeCycles(rig.ch);
    const double period = p.rate / p.hz;
    // The signal holds 0.2 * hz periods; two are taken off for the skipped first cycle and the
    // open last one, e.g. 27.5 Hz gives 5 - 2 = 3.
    ASSERT_GE((int)cycles.size(), (int)(0.2 * p.hz) - 2);
    // Phase step per frame, in radians.
    const double w = 2.0 * Pi * p.hz / p.rate;
    for (const auto& c : cycles) {
        EXPECT_NEAR(c.getExactLength(), period, 0.01);
        EXPECT_NEAR(c.middleCross - c.startCross, period / 2, 0.01);
        // The opening crossing is a true zero of the sine, to a small
        // fraction of a frame: sin(w t + phase) = 0 at t = (k pi - phase) / w.
        double k = std::round((w * c.startCross + phase) / Pi);
        EXPECT_NEAR(c.startCross, (k * Pi - phase) / w, 0.01);
        EXPECT_EQ(c.getLength(), c.endFrame + 1 - c.startFrame);
        // A whole-frame sample can be up to half a frame from the true crest, so it reads at least
        // amp * cos(w / 2). At 441 Hz and 44100, w / 2 = pi / 100, which allows about 0.00035 plus
        // the 1e-4 margin.
        EXPECT_NEAR(c.getPeak(), amp, amp * (1.0 - std::cos(w / 2)) + 1e-4);
        // Gain is the normalising factor 1 / peak.
        EXPECT_NEAR(c.gain, 1.0 / c.getPeak(), 1e-3);
        // With amplitude 0.7, each peak is below 1 in size, so opposite signs put the product
        // strictly between -1 and 0.
        EXPECT_GT(c.firstPeak * c.secondPeak, -1.0f); // one of each sign
        EXPECT_LT(c.firstPeak * c.secondPeak, 0.0f);
    }
}

// The 27.5 Hz case has a period of about 1603.6 frames, the longest in this set.
INSTANTIATE_TEST_SUITE_P(Frequencies, SineCycles,
    ::testing::Values(SineCase { 441.0, 44100.0 }, SineCase { 100.0, 44100.0 }, SineCase { 1000.0, 48000.0 },
        SineCase { 3000.0, 96000.0 }, SineCase { 27.5, 44100.0 }));

TEST(CycleAnalysis, Sine441HasCyclesOf100FramesOnFractionalCrossings)
{
    CycleRig rig;
    rig.run(sine(441.0, 44100.0, 4410));
    auto cycles = completeCycles(rig.ch);
    // 4410 frames hold 44 periods of 100 frames; at least 40 remain after dropping the first cycle
    // and the open last one.
    ASSERT_GE(cycles.size(), 40u);
    for (const auto& c : cycles) {
        EXPECT_EQ(c.getLength(), 100);
        // The crossings must be interpolated between samples: the fractional part of each must lie
        // more than 0.01 from a whole frame.
        EXPECT_GT(std::fabs(c.startCross - std::round(c.startCross)), 0.01);
        EXPECT_NEAR(c.middleCross - c.startCross, 50.0, 0.01);
    }
    // Every frame of a cycle's whole-frame span points back to it.
    for (const auto& c : cycles)
        for (int f = c.startFrame; f <= c.endFrame; ++f)
            ASSERT_EQ(rig.ch.getCycleAt(f), c.number);
}

TEST(CycleAnalysis, BlockEdgesDoNotMoveTheCycles)
{
    auto in = sine(523.0, 44100.0, 8000);
    CycleRig whole;
    // A single 8000-frame block serves as the reference.
    whole.run(in, 8000);
    auto ref = completeCycles(whole.ch);
    // These block sizes cut the signal at points unrelated to its period of about 84.3 frames.
    // Exact equality shows that the analysis state carries across analyze calls.
    for (int block : { 1, 7, 64, 333 }) {
        CycleRig rig;
        rig.run(in, block);
        auto got = completeCycles(rig.ch);
        ASSERT_EQ(got.size(), ref.size()) << block;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].startCross, ref[i].startCross) << block;
            EXPECT_EQ(got[i].endCross, ref[i].endCross) << block;
            EXPECT_EQ(got[i].firstPeak, ref[i].firstPeak) << block;
        }
    }
}

TEST(CycleAnalysis, SquareWaveCrossesHalfwayAndPeaksAtFullScale)
{
    std::vector<float> in(4000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (i / 40) % 2 == 0 ? 1.0f : -1.0f;
    CycleRig rig;
    rig.run(in);
    auto cycles = completeCycles(rig.ch);
    ASSERT_GE(cycles.size(), 40u);
    for (const auto& c : cycles) {
        EXPECT_DOUBLE_EQ(c.getExactLength(), 80.0);
        // Interpolating linearly from +1 to -1 puts the zero exactly halfway between the two
        // samples.
        EXPECT_DOUBLE_EQ(c.startCross - std::floor(c.startCross), 0.5);
        EXPECT_FLOAT_EQ(c.getPeak(), 1.0f);
        EXPECT_FLOAT_EQ(c.gain, 1.0f);
    }
}

TEST(CycleAnalysis, SilenceAndDcGiveNoCompleteCycle)
{
    CycleRig silent;
    silent.run(std::vector<float>(5000, 0.0f));
    for (int f = 0; f < 5000; ++f)
        ASSERT_EQ(silent.ch.getCycleAt(f), -1);

    CycleRig dc;
    dc.run(std::vector<float>(5000, 0.25f));
    // The DC never crosses zero, so getCycleCount stays 0 while getCycleAt still reports the open
    // cycle 0.
    EXPECT_EQ(dc.ch.getCycleCount(), 0);
    EXPECT_EQ(dc.ch.getCompleteCycleAt(4000), -1);
    EXPECT_EQ(dc.ch.getCycleAt(4000), 0); // one open cycle, never closed
}

TEST(CycleAnalysis, FirstSoundAfterSilenceStartsAtAWholeFrame)
{
    std::vector<float> in(1000, 0.0f);
    auto s = sine(441.0, 44100.0, 600, 0.5, 0.0);
    // Skipping element 0 of the phase-0 sine places its first nonzero sample at frame 300. The
    // cycle must then start exactly there, not at an interpolated crossing.
    std::copy(s.begin() + 1, s.end(), in.begin() + 300);
    CycleRig rig;
    rig.run(in);
    for (int f = 0; f < 300; ++f)
        ASSERT_EQ(rig.ch.getCycleAt(f), -1);
    CycleInfo_c* first = rig.ch.getCycle(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->startFrame, 300);
    EXPECT_EQ(first->startCross, 300.0);
}

TEST(CycleAnalysis, LowSineIsNeverAccepted)
{
    CycleRig rig;
    // At 15 Hz one period lasts 44100 / 15 = 2940 frames.
    rig.run(sine(15.0, 44100.0, 44100));
    EXPECT_EQ(rig.ch.getCycleCount(), 0);
    EXPECT_EQ(rig.ch.getCycle(0) == nullptr || !rig.ch.getCycle(0)->isComplete(), true);
    for (int f = 0; f < 44100; ++f)
        ASSERT_EQ(rig.ch.getCompleteCycleAt(f), -1);
    // The frames of a discarded cycle hold no cycle any more: only the one
    // still open after the last discard is marked.
    int marked = 0;
    for (int f = 0; f < 44100; ++f)
        marked += rig.ch.getCycleAt(f) != -1;
    // Fewer frames than one 2940-frame period stay marked.
    EXPECT_LT(marked, 2940);
}

TEST(CycleAnalysis, QuietSamplesCloseHalfWaveThenCycleAfterHold)
{
    // One positive half-wave, then silence.
    std::vector<float> in = { 0.2f, 0.5f, 0.3f, 0.0f, 0.0f };
    in.resize(in.size() + 40, 0.0f);
    CycleRig rig;
    auto feed = [&](CycleRig& r, size_t from, size_t to) {
        r.run(std::vector<float>(in.begin() + from, in.begin() + to));
    };
    feed(rig, 0, 5);
    CycleInfo_c* c = rig.ch.getCycle(0);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->middleCross, -1.0); // closed by the second quiet sample
    EXPECT_FALSE(c->isComplete());
    EXPECT_FLOAT_EQ(c->firstPeak, 0.5f);
    feed(rig, 5, 27);
    EXPECT_FALSE(c->isComplete()); // 22 frames of the 23-frame hold
    // The 23rd quiet frame completes the cycle.
    feed(rig, 27, 28);
    EXPECT_TRUE(c->isComplete());
    EXPECT_EQ(rig.ch.getCycleCount(), 1);
    // Frame 40, after the closed cycle, belongs to no cycle.
    EXPECT_EQ(rig.ch.getCycleAt(40), -1);

    // A louder sample inside the hold ends the hold: the cycle closes at the
    // next crossing, and the sound after it is a new cycle.
    CycleRig again;
    in = { 0.2f, 0.5f, 0.3f, 0.0f, 0.0f, 0.0f, 0.4f, 0.1f, -0.3f, -0.2f };
    // Silence pads the input to 60 frames.
    in.resize(60, 0.0f);
    // The first 8 frames end on the 0.1 sample, just before the negative crossing.
    feed(again, 0, 8);
    CycleInfo_c* d = again.ch.getCycle(0);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->isComplete());
    feed(again, 8, 60);
    EXPECT_TRUE(d->isComplete());
    // The crossing between 0.1 at frame 7 and -0.3 at frame 8 closes the cycle, and frame 8 opens
    // cycle 1.
    EXPECT_EQ(d->endFrame, 7);
    EXPECT_FLOAT_EQ(d->firstPeak, 0.5f);
    EXPECT_FLOAT_EQ(d->secondPeak, 0.4f);
    EXPECT_EQ(again.ch.getCycleAt(8), 1);
}

TEST(CycleAnalysis, CrossingNextToTheSecondSampleIsCapped)
{
    CycleInfo_c c;
    c.setStart(3, 10, 0.0);
    // Interpolating between 1.0 and -1e-4 would give about 20.9999; the test expects the crossing
    // held to 20.99 instead.
    EXPECT_FALSE(c.setNextZeroCross(20, 1.0f, -1e-4f));
    EXPECT_DOUBLE_EQ(c.middleCross, 20.99);
    // The second crossing reports completion by returning true.
    EXPECT_TRUE(c.setNextZeroCross(30, 0.0f, 0.0f));
    EXPECT_DOUBLE_EQ(c.endCross, 30.0);
    EXPECT_EQ(c.getLength(), 21);
    c.setMax(-0.5f);
    // A peak of -0.5 gives a gain of 2, so the gain uses the peak's size regardless of sign.
    EXPECT_FLOAT_EQ(c.gain, 2.0f);
    CycleInfo_c silent;
    silent.setStart(0, 0, 0.0);
    silent.setMax(0.0f);
    silent.setNextZeroCross(1, 0.0f, 0.0f);
    silent.setMax(0.0f);
    EXPECT_FLOAT_EQ(silent.gain, 1e9f); // no division by zero
}

// ---- queries ----

TEST(CycleAnalysis, CutFiltersPassOrRejectByLength)
{
    CycleRig rig;
    rig.run(sine(441.0, 44100.0, 2000));
    ASSERT_NE(rig.ch.getCycle(3), nullptr);
    // At 441 Hz, cycle 3 is a 100-frame cycle, which each case below compares against its limits.
    ASSERT_EQ(rig.ch.getCycle(3)->getLength(), 100);
    struct Case {
        bool bandPass;
        float shortest, longest;
        bool passes;
    } cases[] = {
        { true, 0.0f, 1e6f, true }, // widest setting
        { true, 0.0f, 0.0f, false }, // nothing may pass
        { true, 100.0f, 100.0f, true }, // limits inclusive
        { true, 101.0f, 200.0f, false }, // too short
        { true, 10.0f, 99.0f, false }, // too long
        { false, 50.0f, 150.0f, true }, // reject band: shorter than longest passes
        { false, 200.0f, 50.0f, false }, // inside the rejected band
        { false, 90.0f, 50.0f, true }, // above the band
    };
    for (const auto& c : cases) {
        rig.ch.bandPass = c.bandPass;
        rig.ch.shortestLength = c.shortest;
        rig.ch.longestLength = c.longest;
        EXPECT_EQ(rig.ch.checkFiltered(3), c.passes) << c.bandPass << " " << c.shortest << " " << c.longest;
    }
    // A negative cycle index never passes.
    EXPECT_FALSE(rig.ch.checkFiltered(-1));
    // A low-cut modulation of +1 divides the longest length by about 4.
    rig.ch.bandPass = true;
    rig.ch.shortestLength = 0.0f;
    rig.ch.longestLength = 300.0f;
    EXPECT_TRUE(rig.ch.checkFiltered(3));
    // host.set writes row 7 + input, so this drives the low-cut input to 1. The longest length
    // then drops to about 300 / 4 = 75, below the cycle's 100 frames.
    rig.host.set(CycleShaperChannel_c::ModLowCut, 1.0f);
    EXPECT_FALSE(rig.ch.checkFiltered(3));
}

TEST(CycleAnalysis, FilteredLookupWalksBackToAPassingCycle)
{
    auto in = sine(441.0, 44100.0, 3000);
    // 2205 Hz gives 20-frame cycles after the 100-frame ones.
    auto hi = sine(2205.0, 44100.0, 1000);
    in.insert(in.end(), hi.begin(), hi.end());
    CycleRig rig;
    rig.run(in);
    rig.ch.shortestLength = 50.0f; // 20-frame cycles are too short
    // Frame 3950 lies in the 2205 Hz part, which runs from frame 3000 to 3999.
    int last = 3950;
    int n = rig.ch.getCycleAt(last);
    ASSERT_GE(n, 0);
    EXPECT_EQ(rig.ch.getCycle(n)->getLength(), 20);
    // The lookup walks back past the cycles that are too short to a 100-frame cycle from the 441
    // Hz part.
    int found = rig.ch.getCycleIdxAt_Filtered(last);
    ASSERT_GE(found, 0);
    EXPECT_EQ(rig.ch.getCycle(found)->getLength(), 100);
    EXPECT_LT(rig.ch.getCycle(found)->startFrame, 3000);
    EXPECT_EQ(rig.ch.getCycleIdxAt_Filtered(-5), -1);
    rig.ch.shortestLength = 0.0f;
    // With no lower limit, the filtered lookup returns the same cycle as the plain one.
    EXPECT_EQ(rig.ch.getCycleIdxAt_Filtered(last), n);
}

TEST(CycleAnalysis, PitchAndVolumeFollowTheDelayedCycles)
{
    CycleRig rig;
    // Note 60 in equal temperament.
    auto in = sine(261.6256, 44100.0, 6400, 0.6);
    rig.run(in);
    std::vector<float> pitch(64, 0.0f), volume(64, 0.0f);
    rig.ch.getModInfo(64, pitch.data(), volume.data());
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(pitch[i], 0.0f, 1e-6);
        // A sine of amplitude 0.6 is expected to read a volume of 0.3.
        EXPECT_NEAR(volume[i], 0.3f, 0.01);
    }
    CycleRig quiet;
    quiet.run(std::vector<float>(3000, 0.0f));
    std::fill(pitch.begin(), pitch.end(), 0.0f);
    quiet.ch.getModInfo(64, pitch.data(), volume.data());
    quiet.ch.getModInfo(64, pitch.data(), volume.data()); // the second channel adds
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ(pitch[i], 0.5f);
}

TEST(CycleAnalysis, TrackedPeriodFollowsWithoutOvershoot)
{
    CycleRig rig;
    rig.ch.speedUpFactor = 1.0f - 0.5f * 0.5f * 0.5f; // "Freq Speed Up" 0.5
    rig.ch.speedDownFactor = 1.001f / (1.001f - 0.125f);
    rig.ch.trackFreq(0, 100);
    EXPECT_FLOAT_EQ(rig.ch.getTrackedPeriod(), 100.0f);
    rig.ch.trackFreq(0, 50); // rises: 100 * (1 - 0.125)
    EXPECT_FLOAT_EQ(rig.ch.getTrackedPeriod(), 87.5f);
    // Repeated steps settle exactly on 50, never going below it.
    for (int i = 0; i < 200; ++i)
        rig.ch.trackFreq(0, 50);
    EXPECT_FLOAT_EQ(rig.ch.getTrackedPeriod(), 50.0f);
    // The fall factor 1.001 / 0.876, about 1.143, takes 50 to about 57.1, between 50 and 60.
    rig.ch.trackFreq(0, 400); // falls, slowly
    float t = rig.ch.getTrackedPeriod();
    EXPECT_GT(t, 50.0f);
    EXPECT_LT(t, 60.0f);
    // A rise factor of 0 jumps straight to the new period.
    rig.ch.speedUpFactor = 0.0f; // "Freq Speed Up" 1.0 follows at once
    rig.ch.trackFreq(0, 20);
    EXPECT_FLOAT_EQ(rig.ch.getTrackedPeriod(), 20.0f);
}

// The channel is never created, so every query must return an empty result, and render or invalid
// sample rates must leave it unready.
TEST(CycleAnalysis, WithoutRingsEveryQueryIsEmpty)
{
    CycleShaperChannel_c ch;
    float x[4] = { 0.5f, -0.5f, 0.5f, -0.5f };
    ch.analyze(x, 4);
    EXPECT_EQ(ch.detectCycle(0, 0.5f), -1);
    EXPECT_FALSE(ch.continueCycleDetect(0, 0.5f));
    EXPECT_FALSE(ch.checkFiltered(0));
    EXPECT_EQ(ch.getCycleIdxAt_Filtered(10), -1);
    EXPECT_EQ(ch.louderCycleAvailable(10), -1);
    float out[4] = {};
    ch.render(out, 4);
    ch.setSampleRate(-1.0f);
    ch.setSampleRate(NAN);
    EXPECT_FALSE(ch.isReady());
}

} // namespace

namespace {

TEST(CycleAnalysis, NoiseCyclesAreConsistent)
{
    // A fixed seed makes the noise the same on every run.
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(-0.8f, 0.8f);
    std::vector<float> in(20000);
    for (float& x : in)
        x = u(rng);
    CycleRig rig;
    // Blocks of 50 frames exercise state carried across many analyze calls.
    rig.run(in, 50);
    auto cycles = completeCycles(rig.ch);
    ASSERT_GT(cycles.size(), 2000u);
    for (const auto& c : cycles) {
        EXPECT_LT(c.startCross, c.middleCross);
        EXPECT_LT(c.middleCross, c.endCross);
        EXPECT_GE(c.getLength(), 2);
        // Each cycle must fit inside the channel's delay with 5 frames to spare.
        EXPECT_LT(c.getLength(), rig.ch.getDelay() - 5);
        EXPECT_LT(c.firstPeak * c.secondPeak, 0.0f);
        // No peak can exceed the 0.8 bound of the noise distribution.
        EXPECT_LE(c.getPeak(), 0.8f);
        EXPECT_FLOAT_EQ(c.gain, 1.0f / c.getPeak());
    }
}

} // namespace
