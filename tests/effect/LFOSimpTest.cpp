#include "../framework/FakePartHost.h"
#include "AllocationCount.h"
#include "ModuleRig.h"

#include "effect/LFOSimp.h"
#include "framework/ChunkId.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/Tempo.h"
#include "tests/support/ColumnTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace lfo_simp_test {

using L = LFOSimp_c;

// The LFO as the modulation voice drives it: bound to three cells, one step
// per 8 frames adding the increment, the next segment once the steps run out.
struct Lfo {
    LFOSimp_c m;
    FakePartHost host;
    ParaSet_c* table = nullptr;
    float value = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    long segmentsStarted = 0;

    explicit Lfo(int shape = L::Triangle, float rate = 44100.0f)
    {
        host.registerPart(&m);
        m.setSynthPtr(&host);
        m.getParaSetPtr(&table, 1);
        m.create(&host, nullptr);
        m.setSampleRate(rate);
        m.setPtr(&value, &step, &countdown);
        if (shape >= 0)
            set(L::Waveform, shape);
    }

    void set(int column, int v) { m.setParaVal(0, column, v); }
    // The tempo the LFO's plug-in object took from its host.
    void setBpm(double bpm) { host.tempo.set(bpm); }
    Parameter_c& para(int column) { return *m.getParaPtr(0, column); }

    // Note start at the cycle's phase p, as the voice does it.
    void start(double p = 0.0)
    {
        m.prepProc(0, Note_c(60, 100), false, false);
        m.setSyncPhase(p);
    }
    // The value the step applies, before a new segment replaces it.
    float tick()
    {
        value += step;
        const float applied = value;
        if (--countdown < 1) {
            m.goNextPhase();
            ++segmentsStarted;
        }
        return applied;
    }
    std::vector<float> run(long steps)
    {
        std::vector<float> out;
        out.reserve(static_cast<size_t>(steps));
        for (long i = 0; i < steps; ++i)
            out.push_back(tick());
        return out;
    }
};

// The steps at which a cycle starts, seen as the signal rising through 0
// (triangle and sine) or jumping up by more than 1 (sawtooth, square).
std::vector<long> cycleStarts(const std::vector<float>& s, bool jumps)
{
    std::vector<long> at;
    for (size_t i = 1; i < s.size(); ++i) {
        const bool start = jumps ? s[i] - s[i - 1] > 1.0f : s[i - 1] <= 0.0f && s[i] > 0.0f;
        if (start)
            at.push_back(static_cast<long>(i));
    }
    return at;
}

// Mean cycle length in steps between the first and the last start seen.
double meanCycle(const std::vector<long>& starts)
{
    if (starts.size() < 2)
        return 0.0;
    return static_cast<double>(starts.back() - starts.front()) / static_cast<double>(starts.size() - 1);
}

TEST(LFOSimp, ParameterTable)
{
    Lfo lfo;
    EXPECT_EQ(lfo.m.getChunkId(), chunkIdOf("ML02"));
    Lfo fresh(-1); // the waveform stays at its default
    expectColumns(&fresh.para(0),
        {
            // column, name, low, high, default
            { L::Version, "Version", 200, 9900, 200 },
            { L::OnOff, "S0 On/Off", 0, 1, 1 },
            { L::Waveform, "Waveform", 0, 5, 1 },
            { L::Frequency, "Frequency", 1, 3200, 100 },
            { L::Sync, "Sync", 0, 1, 1 },
            { L::SyncFrequency, "Frequency", -13, 26, -13 },
            { L::Unused6, "Unused", 0, 96, 0 },
            { L::Reserve7, "Reserve", 0, 1, 0 },
            { L::Reserve8, "Reserve", 0, 1, 0 },
            { L::Unused9, "Unused", 0, 1, 0 },
            { L::Symmetry, "Symmetry", 4, 96, 50 },
        });
    EXPECT_FLOAT_EQ(fresh.para(L::Frequency).getFl(), 1.0f);
    EXPECT_FLOAT_EQ(fresh.para(L::Symmetry).getFl(), 0.5f);

    struct Entry {
        int column;
        int value;
        const char* text;
    };
    const Entry entries[] = {
        { L::Waveform, 0, "Sine  " },
        { L::Waveform, 5, "Sam&Ho" },
        { L::SyncFrequency, -13, "Off  " },
        { L::SyncFrequency, 7, " 1/4 " },
        { L::SyncFrequency, 14, "1/16T" },
        { L::SyncFrequency, 26, "15/16" },
    };
    for (const Entry& e : entries) {
        lfo.set(e.column, e.value);
        char text[Parameter_c::MaxEnuWidth + 1] = {};
        lfo.para(e.column).getEnuVal(text);
        EXPECT_STREQ(text, e.text) << e.value;
    }
}

// Each breakpoint shape over three cycles at 1 Hz, against the ideal curve
// it approximates.
struct ShapeCase {
    int shape;
    double tolerance;
    double (*ideal)(double p);
    bool jumps; // skip the steps next to the jumps at 0 and 0.5
};

class LFOSimpShape : public testing::TestWithParam<ShapeCase> { };

TEST_P(LFOSimpShape, FollowsItsCurveOverEachCycle)
{
    const ShapeCase c = GetParam();
    Lfo lfo(c.shape);
    lfo.start();
    const double n = lfo.m.getSampleRate(); // steps per cycle at 1 Hz
    ASSERT_DOUBLE_EQ(n, 5512.5);
    const std::vector<float> s = lfo.run(static_cast<long>(3 * n));
    double worst = 0.0;
    float low = 1.0f;
    float high = -1.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        const double p = std::fmod((i + 1) / n, 1.0);
        const double nearJump = std::min({ p, std::fabs(p - 0.5), 1.0 - p }) * n;
        low = std::min(low, s[i]);
        high = std::max(high, s[i]);
        if (c.jumps && nearJump < 2.0)
            continue;
        worst = std::max(worst, std::fabs(s[i] - c.ideal(p)));
    }
    EXPECT_LT(worst, c.tolerance);
    // The sawtooth's first step after its jump already falls by 1/2756.
    EXPECT_NEAR(low, -1.0f, 1e-3f);
    EXPECT_NEAR(high, 1.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Shapes, LFOSimpShape,
    testing::Values(ShapeCase { L::Sine, 0.03, [](double p) { return std::sin(2 * Pi * p); }, false },
        ShapeCase { L::Triangle, 1e-3,
            [](double p) { return p < 0.25 ? 4 * p : (p < 0.75 ? 2 - 4 * p : 4 * p - 4); }, false },
        ShapeCase { L::Sawtooth, 1e-3, [](double p) { return 1 - 2 * p; }, true },
        ShapeCase { L::Square, 1e-6, [](double p) { return p < 0.5 ? 1.0 : -1.0; }, true }));

TEST(LFOSimp, StepCarryKeepsSegmentsFromDrifting)
{
    // 1378.125 steps per quarter cycle: seven segments of 1378, one of 1379.
    Lfo lfo(L::Triangle);
    lfo.start();
    std::vector<int> lengths;
    std::vector<float> startValues;
    int length = 0;
    while (lengths.size() < 32) {
        ++length;
        const long before = lfo.segmentsStarted;
        lfo.tick();
        if (lfo.segmentsStarted != before) {
            lengths.push_back(length);
            length = 0;
            if (lfo.m.getPhase() == 0)
                startValues.push_back(lfo.value);
        }
    }
    int longer = 0;
    for (int len : lengths) {
        EXPECT_TRUE(len == 1378 || len == 1379) << len;
        longer += len == 1379;
    }
    EXPECT_EQ(longer, 4);
    for (size_t i = 0; i + 8 <= lengths.size(); i += 8) {
        int sum = 0;
        for (size_t k = i; k < i + 8; ++k)
            sum += lengths[k];
        EXPECT_EQ(sum, 11025); // two cycles of 5512.5 steps
    }
    ASSERT_EQ(startValues.size(), 8u);
    for (float v : startValues)
        EXPECT_EQ(v, 0.0f);
}

TEST(LFOSimp, SymmetryMovesThePeak)
{
    struct Case {
        int symmetry;
        double peakAt; // share of the cycle
    };
    for (const Case c : { Case { 25, 0.125 }, Case { 50, 0.25 }, Case { 80, 0.4 } }) {
        Lfo lfo(L::Triangle);
        lfo.set(L::Symmetry, c.symmetry);
        lfo.start();
        const std::vector<float> s = lfo.run(5512);
        const long peak = std::max_element(s.begin(), s.end()) - s.begin() + 1;
        const long fallsThroughZero
            = std::find_if(s.begin() + peak, s.end(), [](float v) { return v < 0.0f; }) - s.begin();
        EXPECT_NEAR(peak, c.peakAt * 5512.5, 1.5) << c.symmetry;
        EXPECT_NEAR(fallsThroughZero, 2 * c.peakAt * 5512.5, 1.5) << c.symmetry;
        EXPECT_NEAR(s[static_cast<size_t>(peak - 1)], 1.0f, 1e-4f);
    }
}

TEST(LFOSimp, JumpsNeverHandTheVoiceAnEmptySegment)
{
    // At host rates of 1000 and 100 Hz the segments last a few steps, or less
    // than one, so many of them are jumps.
    for (const float rate : { 44100.0f, 1000.0f, 100.0f })
        for (const int shape : { L::Sine, L::Triangle, L::Sawtooth, L::Square, L::Noise, L::SampleHold })
            for (const int freq : { 1, 1200, 3200 }) {
                Lfo lfo(shape, rate);
                lfo.set(L::Frequency, freq);
                lfo.start();
                EXPECT_GE(lfo.countdown, 1);
                for (int i = 0; i < 20000; ++i) {
                    lfo.tick();
                    ASSERT_GE(lfo.countdown, 1) << shape << " " << rate << " " << freq << " " << i;
                    ASSERT_LE(std::fabs(lfo.value), 1.0001f);
                }
            }
}

struct RateCase {
    int shape;
    int freq; // "Frequency", hundredths of Hz
    int note; // note value index, -13 for the free rate
    double bpm;
    float rate;
    double hz; // expected cycles per second
};

class LFOSimpRate : public testing::TestWithParam<RateCase> { };

TEST_P(LFOSimpRate, CountedCyclesMatchTheRate)
{
    const RateCase c = GetParam();
    Lfo lfo(c.shape, c.rate);
    lfo.setBpm(c.bpm);
    lfo.set(L::Frequency, c.freq);
    lfo.set(L::SyncFrequency, c.note);
    lfo.start();
    const double control = c.rate / 8.0;
    const double seconds = std::max(6.0, 12.0 / c.hz);
    const std::vector<float> s = lfo.run(static_cast<long>(seconds * control));
    const std::vector<long> starts = cycleStarts(s, c.shape == L::Sawtooth || c.shape == L::Square);
    ASSERT_GE(starts.size(), 6u);
    EXPECT_NEAR(static_cast<double>(starts.size()), seconds * c.hz, 1.5);
    // Lengths carry their fractions: each start is within a step of its
    // exact place, so the mean drifts by less than two steps over the run.
    EXPECT_NEAR(meanCycle(starts), control / c.hz, 2.0 / static_cast<double>(starts.size() - 1));
}

INSTANTIATE_TEST_SUITE_P(Rates, LFOSimpRate,
    testing::Values(RateCase { L::Triangle, 100, -13, 120.0, 44100.0f, 1.0 },
        RateCase { L::Triangle, 50, -13, 120.0, 48000.0f, 0.5 },
        RateCase { L::Sine, 733, -13, 120.0, 44100.0f, 7.33 },
        RateCase { L::Sawtooth, 3200, -13, 120.0, 96000.0f, 32.0 },
        // One cycle per note value of the host tempo.
        RateCase { L::Triangle, 100, 7, 120.0, 44100.0f, 2.0 }, // 1/4
        RateCase { L::Square, 100, 10, 120.0, 44100.0f, 4.0 }, // 1/8
        RateCase { L::Sine, 100, 13, 90.0, 48000.0f, 6.0 }, // 1/16
        // The triplets keep their stored decimals: 0.6666 of a quarter.
        RateCase { L::Triangle, 100, 8, 120.0, 44100.0f, 2.0 / 0.6666 }, // 1/4 triplet
        RateCase { L::Sawtooth, 100, 3, 120.0, 44100.0f, 2.0 / 3.0 }, // 1/2 dotted
        RateCase { L::Triangle, 100, 19, 150.0, 44100.0f, 2.0 }, // 5/16
        // Below 6 beats per minute the free rate stands.
        RateCase { L::Triangle, 150, 7, 5.0, 44100.0f, 1.5 }));

TEST(LFOSimp, SampleAndHoldHoldsEachRandomValueAnEighthOfACycle)
{
    struct Case {
        int note;
        int holdSteps; // 5512.5 / 8 / Hz, truncated
    };
    // Free 1 Hz, then 1/4 at 120 beats per minute: 2 Hz.
    for (const Case c : { Case { -13, 689 }, Case { 7, 344 } }) {
        Lfo lfo(L::SampleHold);
        lfo.setBpm(120.0);
        lfo.set(L::SyncFrequency, c.note);
        lfo.start(0.0);
        // At phase 0 the first value is table entry 1, held a full eighth.
        EXPECT_EQ(lfo.value, lfo.m.getRandom(1) / 255.0f * 2.0f - 1.0f);
        EXPECT_EQ(lfo.countdown, c.holdSteps);
        const std::vector<float> s = lfo.run(300L * c.holdSteps);
        for (size_t i = 0; i < s.size(); ++i) {
            const int index = 1 + static_cast<int>(i / c.holdSteps);
            ASSERT_EQ(s[i], lfo.m.getRandom(index) / 255.0f * 2.0f - 1.0f) << i;
        }
    }
}

TEST(LFOSimp, NoiseRampsFromOneRandomValueToTheNext)
{
    Lfo lfo(L::Noise);
    lfo.start(0.0);
    const auto level = [&](int i) { return lfo.m.getRandom(i) / 255.0f * 2.0f - 1.0f; };
    EXPECT_EQ(lfo.value, level(0));
    // 689 steps per random value at 1 Hz; each ramp ends on the next value.
    const std::vector<float> s = lfo.run(300L * 689);
    for (int k = 1; k < 300; ++k) {
        const size_t end = static_cast<size_t>(k) * 689 - 1;
        ASSERT_NEAR(s[end], level(k), 2e-4f) << k;
        ASSERT_NEAR(s[end - 344], (level(k - 1) + level(k)) / 2, 2e-3f) << k;
    }
    // Past index 255 the walk wraps round the table.
    EXPECT_EQ(lfo.m.getPhase(), (1 + 300) % L::RandomSize);
}

TEST(LFOSimp, SyncStepUpIsTheShareOfACyclePerStep)
{
    Lfo lfo(L::Triangle);
    lfo.setBpm(120.0);
    lfo.set(L::SyncFrequency, 7); // 1/4: 2 Hz
    EXPECT_FLOAT_EQ(lfo.m.getSyncStepUp(0), 2.0f / 5512.5f);
    // The tempo floor of the rate does not apply here.
    lfo.setBpm(3.0);
    EXPECT_FLOAT_EQ(lfo.m.getSyncStepUp(0), 0.05f / 5512.5f);
    // The random shapes take 32 cycles for one synchronised cycle.
    lfo.set(L::Waveform, L::SampleHold);
    EXPECT_FLOAT_EQ(lfo.m.getSyncStepUp(0), 0.05f / 32.0f / 5512.5f);
    lfo.set(L::SyncFrequency, L::SyncOff);
    EXPECT_FLOAT_EQ(lfo.m.getSyncStepUp(0), 1.0f / 32.0f / 5512.5f);
    // No such instrument, or no rate yet.
    EXPECT_EQ(lfo.m.getSyncStepUp(1), 0.0f);
    LFOSimp_c unbound;
    EXPECT_EQ(unbound.getSyncStepUp(0), 0.0f);
}

TEST(LFOSimp, SyncSwitchedOffTurnsTheNoteValueOff)
{
    Lfo lfo;
    lfo.set(L::SyncFrequency, 7);
    lfo.m.setParaOn(0, L::Sync, true);
    EXPECT_EQ(lfo.para(L::SyncFrequency).getVal(), 7);
    lfo.m.setParaOn(0, L::Sync, false);
    EXPECT_EQ(lfo.para(L::SyncFrequency).getVal(), L::SyncOff);
    EXPECT_TRUE(lfo.para(L::Sync).getSwOn());
    // A whole set written at once (a program load) is treated alike.
    lfo.set(L::SyncFrequency, 10);
    lfo.para(L::Sync).setSwOn(false);
    lfo.m.postprocessParaChange(0, -1);
    EXPECT_EQ(lfo.para(L::SyncFrequency).getVal(), L::SyncOff);
    EXPECT_TRUE(lfo.para(L::Sync).getSwOn());
    // Other columns leave the button alone.
    lfo.set(L::SyncFrequency, 10);
    lfo.para(L::Sync).setSwOn(false);
    lfo.m.setParaVal(0, L::Frequency, 300);
    EXPECT_EQ(lfo.para(L::SyncFrequency).getVal(), 10);
    lfo.m.postprocessParaChange(3, L::Sync); // no such set
}

struct PhaseCase {
    int shape;
    double phase;
    float value;
    int direction; // sign of the increment
    int segment;
};

class LFOSimpPhase : public testing::TestWithParam<PhaseCase> { };

TEST_P(LFOSimpPhase, SetSyncPhaseLandsOnTheCurve)
{
    const PhaseCase c = GetParam();
    Lfo lfo(c.shape);
    lfo.start(0.3);
    lfo.run(1000);
    lfo.m.setSyncPhase(c.phase);
    EXPECT_NEAR(lfo.value, c.value, 1e-4f);
    EXPECT_EQ(lfo.step > 0.0f ? 1 : (lfo.step < 0.0f ? -1 : 0), c.direction);
    EXPECT_EQ(lfo.m.getPhase(), c.segment);
}

INSTANTIATE_TEST_SUITE_P(Phases, LFOSimpPhase,
    testing::Values(PhaseCase { L::Triangle, 0.0, 0.0f, 1, 0 }, PhaseCase { L::Triangle, 0.125, 0.5f, 1, 0 },
        PhaseCase { L::Triangle, 0.625, -0.5f, -1, 2 }, PhaseCase { L::Triangle, 1.0, 0.0f, 0, 3 },
        PhaseCase { L::Sine, 0.25, 1.0f, 0, 3 }, PhaseCase { L::Sine, 0.75, -1.0f, 0, 10 },
        PhaseCase { L::Sawtooth, 0.0, 1.0f, -1, 1 }, PhaseCase { L::Sawtooth, 0.25, 0.5f, -1, 1 },
        PhaseCase { L::Square, 0.0, 1.0f, 0, 1 }, PhaseCase { L::Square, 0.75, -1.0f, 0, 3 },
        // Out of range or not a number: clamped.
        PhaseCase { L::Triangle, -3.0, 0.0f, 1, 0 }, PhaseCase { L::Triangle, 7.0, 0.0f, 0, 3 },
        PhaseCase { L::Triangle, std::numeric_limits<double>::quiet_NaN(), 0.0f, 1, 0 }));

TEST(LFOSimp, HalfPhaseOfATriangleEndsTheSecondSegment)
{
    Lfo lfo(L::Triangle);
    lfo.start(0.5);
    EXPECT_EQ(lfo.value, 0.0f);
    EXPECT_EQ(lfo.countdown, 1);
    EXPECT_EQ(lfo.m.getPhase(), 1);
    lfo.tick();
    EXPECT_EQ(lfo.m.getPhase(), 2);
    EXPECT_LT(lfo.step, 0.0f);
    const std::vector<float> s = lfo.run(1378);
    EXPECT_NEAR(s.back(), -1.0f, 1e-4f);
}

TEST(LFOSimp, ResyncRestartsTheCycle)
{
    Lfo lfo(L::Triangle);
    lfo.start();
    lfo.run(2000); // into the falling half
    lfo.m.setSyncPhase(0.0);
    EXPECT_EQ(lfo.value, 0.0f);
    const std::vector<float> s = lfo.run(5512 * 3);
    const std::vector<long> starts = cycleStarts(s, false);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NEAR(starts[0], 5512.5, 1.0);
    EXPECT_NEAR(starts[1], 2 * 5512.5, 1.0);
    EXPECT_NEAR(s[1377], 1.0f, 1e-3f);
}

TEST(LFOSimp, NoteStartKeepsValueAndPhaseOnRequest)
{
    Lfo lfo(L::Triangle);
    lfo.start(0.6);
    lfo.run(100);
    const float value = lfo.value;
    const float step = lfo.step;
    const int countdown = lfo.countdown;
    const int segment = lfo.m.getPhase();

    // Keeping both leaves the voice's cells and the segment untouched.
    lfo.m.prepProc(0, Note_c(64, 90), true, true);
    EXPECT_EQ(lfo.value, value);
    EXPECT_EQ(lfo.step, step);
    EXPECT_EQ(lfo.countdown, countdown);
    EXPECT_EQ(lfo.m.getPhase(), segment);

    // Keeping the phase only: the value restarts at 0 in the same segment.
    lfo.m.prepProc(0, Note_c(64, 90), false, true);
    EXPECT_EQ(lfo.value, 0.0f);
    EXPECT_EQ(lfo.m.getPhase(), segment);

    // A fresh start: segment 0, nothing pending.
    lfo.m.prepProc(0, Note_c(64, 90), false, false);
    EXPECT_EQ(lfo.value, 0.0f);
    EXPECT_EQ(lfo.step, 0.0f);
    EXPECT_EQ(lfo.countdown, 0);
    EXPECT_EQ(lfo.m.getPhase(), 0);

    // The random shapes start somewhere in their table.
    Lfo sh(L::SampleHold);
    sh.start();
    sh.m.prepProc(0, Note_c(64, 90), false, false);
    EXPECT_GE(sh.m.getPhase(), 0);
    EXPECT_LT(sh.m.getPhase(), L::RandomSize);
}

TEST(LFOSimp, UnpreparedOrUnboundDoesNothingHarmful)
{
    // Bound but never prepared: the voice's cells hold still.
    Lfo lfo(L::Triangle);
    lfo.value = 0.5f;
    lfo.step = 0.25f;
    lfo.countdown = 0;
    lfo.m.goNextPhase();
    lfo.m.setSyncPhase(0.5);
    EXPECT_EQ(lfo.step, 0.0f);
    for (int i = 0; i < 100; ++i)
        lfo.tick();
    EXPECT_EQ(lfo.value, 0.5f);

    // Prepared for a set the table does not have.
    lfo.m.prepProc(4, Note_c(60, 100), false, false);
    lfo.tick();
    EXPECT_EQ(lfo.value, 0.5f);

    // Never bound: no cells are touched and nothing breaks.
    LFOSimp_c loose;
    loose.setSampleRate(44100.0f);
    loose.prepProc(0, Note_c(60, 100), false, false);
    loose.goNextPhase();
    loose.setSyncPhase(0.5);
    EXPECT_EQ(loose.getPhaseSteps(0), 0);
}

// Values a chunk, a host or a badly set-up voice might hand the LFO.
TEST(LFOSimp, HostileSettingsGiveFiniteBoundedOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int column; // raw value written past the column's range, or -1
        int raw;
        double bpm;
        float rate;
    };
    const Case cases[] = {
        { L::Frequency, 0, 120.0, 44100.0f },
        { L::Frequency, -500, 120.0, 44100.0f },
        { L::Frequency, 2000000000, 120.0, 44100.0f },
        { L::Symmetry, -400, 120.0, 44100.0f },
        { L::Symmetry, 100000, 120.0, 44100.0f },
        { L::Waveform, 77, 120.0, 44100.0f },
        { L::Waveform, -9, 120.0, 44100.0f },
        { L::SyncFrequency, 500, 120.0, 44100.0f },
        { L::SyncFrequency, 7, 1e300, 44100.0f },
        { L::SyncFrequency, 7, std::numeric_limits<double>::infinity(), 44100.0f },
        { L::SyncFrequency, 7, 6.0, 44100.0f },
        { -1, 0, 120.0, 0.0f },
        { -1, 0, 120.0, -44100.0f },
        { -1, 0, 120.0, 8.0f },
        { -1, 0, 120.0, 12.0f },
        { -1, 0, 120.0, 1e9f },
    };
    for (const Case& c : cases)
        for (const int shape : { L::Sine, L::Triangle, L::Sawtooth, L::Square, L::Noise, L::SampleHold }) {
            Lfo lfo(shape, c.rate);
            lfo.setBpm(c.bpm);
            if (c.column >= 0)
                lfo.para(c.column).setValue(c.raw);
            lfo.start(0.37);
            for (const double p : { 0.2, -1.0, 9.0, static_cast<double>(nan) }) {
                lfo.m.setSyncPhase(p);
                for (int i = 0; i < 3000; ++i) {
                    lfo.tick();
                    ASSERT_TRUE(std::isfinite(lfo.value) && std::isfinite(lfo.step))
                        << c.column << " " << c.raw << " " << c.rate << " shape " << shape;
                    ASSERT_LE(std::fabs(lfo.value), 1.0001f);
                    ASSERT_GE(lfo.countdown, 0);
                    // A denormal increment would slow every step of the voice.
                    ASSERT_TRUE(lfo.step == 0.0f || std::fpclassify(lfo.step) == FP_NORMAL);
                }
            }
            const float up = lfo.m.getSyncStepUp(0);
            EXPECT_TRUE(std::isfinite(up) && up >= 0.0f);
        }
}

TEST(LFOSimp, ProcessingAllocatesNothing)
{
    std::vector<Lfo*> lfos;
    for (const int shape : { L::Sine, L::Triangle, L::Sawtooth, L::Square, L::Noise, L::SampleHold })
        lfos.push_back(new Lfo(shape, 48000.0f));
    for (Lfo* lfo : lfos)
        lfo->setBpm(133.0);
    lfos[2]->set(L::SyncFrequency, 12);
    lfos[4]->set(L::Frequency, 3200);

    const long before = allocationCount();
    float sum = 0.0f;
    for (Lfo* lfo : lfos) {
        lfo->m.prepProc(0, Note_c(60, 100), false, false);
        lfo->m.setSyncPhase(0.3);
        for (int i = 0; i < 20000; ++i)
            sum += lfo->tick();
        lfo->m.prepProc(0, Note_c(62, 100), true, true);
        lfo->m.setSyncPhase(0.9);
        sum += lfo->m.getSyncStepUp(0);
        sum += static_cast<float>(lfo->m.getPhaseSteps(1));
    }
    const long during = allocationCount() - before;

    EXPECT_EQ(during, 0);
    EXPECT_TRUE(std::isfinite(sum));
    for (Lfo* lfo : lfos)
        delete lfo;
}

} // namespace lfo_simp_test
