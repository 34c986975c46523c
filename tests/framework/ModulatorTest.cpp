#include "framework/Modulator.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// The modulator's caller: the three cells it owns, advanced once per tick
// (every 8 audio samples) as the voice does.
struct Cells {
    float value = 0.0f;
    float step = 0.0f;
    int countdown = 0;
};

TEST(Modulator, RunsAtAnEighthOfTheHostRate)
{
    Modulator_c m;
    m.setSampleRate(44100.0f);
    EXPECT_FLOAT_EQ(m.getSampleRate(), 5512.5f);
    EXPECT_TRUE(m.getFlagReady());
}

TEST(Modulator, SetPtrBindsOnlyAllThreeCells)
{
    Modulator_c m;
    Cells c { 0.5f, 0.1f, 3 };
    m.setPtr(&c.value, nullptr, &c.countdown);
    EXPECT_FALSE(m.hasPtr());
    EXPECT_EQ(c.value, 0.5f);
    m.quickFadeOut(); // unbound: nothing to fade
    EXPECT_EQ(c.countdown, 3);
    m.setPtr(&c.value, &c.step, &c.countdown);
    EXPECT_TRUE(m.hasPtr());
    EXPECT_EQ(c.value, 0.0f);
    EXPECT_EQ(c.step, 0.0f);
    EXPECT_EQ(c.countdown, Modulator_c::IdleCountdown);
}

struct FadeCase {
    float hostRate;
    int ticks;
};

class ModulatorFade : public testing::TestWithParam<FadeCase> { };

TEST_P(ModulatorFade, GlidesToZeroIn10Ms)
{
    const FadeCase& fc = GetParam();
    Modulator_c m;
    m.setSampleRate(fc.hostRate);
    Cells c;
    m.setPtr(&c.value, &c.step, &c.countdown);
    c.value = 0.8f;
    m.quickFadeOut();
    EXPECT_EQ(m.getPhase(), Modulator_c::FadePhase);
    EXPECT_EQ(m.getPhaseTarget(), 0.0f);
    EXPECT_EQ(c.countdown, fc.ticks);

    int ticks = 0;
    float previous = c.value;
    while (c.countdown > 0) {
        c.value += c.step;
        --c.countdown;
        ++ticks;
        ASSERT_LT(c.value, previous); // a glide, no jump
        ASSERT_GT(previous - c.value, 0.0f);
        previous = c.value;
    }
    EXPECT_NEAR(c.value, 0.0f, 1e-5f);
    const double seconds = ticks * 8.0 / fc.hostRate;
    EXPECT_NEAR(seconds, 0.010, 8.0 / fc.hostRate) << ticks << " ticks";
}

INSTANTIATE_TEST_SUITE_P(Rates, ModulatorFade,
    testing::Values(FadeCase { 44100.0f, 55 }, FadeCase { 48000.0f, 60 }, FadeCase { 96000.0f, 120 }));

// A rate that is unknown or too low for one tick in 10 ms still fades, in
// one tick, instead of dividing by zero.
class ModulatorFadeLowRate : public testing::TestWithParam<float> { };

TEST_P(ModulatorFadeLowRate, TakesAtLeastOneTick)
{
    Modulator_c m;
    if (GetParam() > 0.0f)
        m.setSampleRate(GetParam());
    Cells c;
    m.setPtr(&c.value, &c.step, &c.countdown);
    c.value = -0.6f;
    m.quickFadeOut();
    EXPECT_EQ(c.countdown, 1);
    EXPECT_FLOAT_EQ(c.step, 0.6f);
    EXPECT_FLOAT_EQ(c.value + c.step, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Rates, ModulatorFadeLowRate, testing::Values(-1.0f, 100.0f, 399.0f, 0.0f));

} // namespace
