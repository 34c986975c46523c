#include "AllocationCount.h"
#include "CycleFixture.h"
#include "ModuleRig.h"

#include "effect/CycleShaper.h"
#include "effect/WaveROM3C2.h"
#include "framework/NoteFreqTable.h"
#include "framework/Parameter.h"
#include "tests/support/ColumnTable.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <ostream>
#include <random>
#include <thread>

namespace cycle_shaper_test {

using C = CycleShaper_c;
constexpr float Rate = 44100.0f;
constexpr int Delay = 2205; // 0.05 s at 44,100 Hz

// The module bound as the effect instrument binds it: the effect object
// (neutral modulation, equal-tempered notes), the wave part and base 7; an
// equal-tempered tuning table as the plug-in's.
struct Rig : ModuleRig<CycleShaper_c> {
    FakeCycleHost fx;
    NoteFreqTable_c tuning;
    ParaSet_c* tuningSlot = nullptr;

    explicit Rig(float rate = Rate, WaveROM3C2_c* waves = nullptr)
        : ModuleRig(rate)
    {
        tuning.getParaSetPtr(&tuningSlot);
        m.create(&host, &tuning);
        m.create(&fx, waves, C::ModBase);
        m.setFxAmount(1.0f);
    }
    // A mono signal on both sides.
    Stereo play(const std::vector<float>& v, int n = MaxBlockSize) { return run(Stereo { v, v }, n); }
};

// The effect's wave part as the effect object sets it up.
struct WaveParts {
    std::unique_ptr<WaveROM3C2_c> part = std::make_unique<WaveROM3C2_c>(1);
    ParaSet_c* slot = nullptr;
    WaveParts()
    {
        part->getParaSetPtr(&slot, 1);
        part->create();
        part->setSampleRate(Rate);
    }
};

// The frequency from the upward zero crossings of frames from..to.
double frequency(const std::vector<float>& v, int from, int to, float rate = Rate)
{
    int first = -1, last = -1, count = 0;
    for (int i = from + 1; i < to; ++i)
        if (v[i - 1] <= 0.0f && v[i] > 0.0f) {
            if (first < 0)
                first = i;
            last = i;
            ++count;
        }
    return count > 1 ? (count - 1) * rate / double(last - first) : 0.0;
}

// The worst error of v against a sine of hz, amplitude amp and phase
// delayed by Delay plus the best lag of up to 1.5 frames.
double delayedSineError(const std::vector<float>& v, double hz, double amp, double phase, int from)
{
    double best = 1e9;
    for (double lag = 0.0; lag <= 1.5; lag += 0.005) {
        double worst = 0.0;
        for (size_t t = from; t < v.size(); ++t) {
            const double want = amp * std::sin(2.0 * Pi * hz * (t - Delay - lag) / Rate + phase);
            worst = std::max(worst, std::fabs(v[t] - want));
        }
        best = std::min(best, worst);
    }
    return best;
}

bool allSane(const std::vector<float>& v)
{
    for (float x : v)
        if (!std::isfinite(x) || std::fpclassify(x) == FP_SUBNORMAL)
            return false;
    return true;
}

TEST(CycleShaper, ParameterTable)
{
    Rig rig;
    Parameter_c* p = rig.m.getRenderParaPtr(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rig.m.getChunkId(), 0x56475331); // 'VGS1'
    EXPECT_EQ(rig.table->getParaCount(), C::Columns);
    using T = ParaType_t;
    constexpr int Any = ColumnRow::Any; // no number
    expectColumns(p,
        {
            // column, name, low, high, default, type, precision
            { C::Version, "Version", 200, 9900, 200, T::Num, 2 },
            { C::Repeat, "Instant Repeat  ", 0, 1000, 0, T::Num, 3 },
            { C::Compress, "Compress Dynamic", -100, 100, 0, T::Num, 0 },
            { C::Pitch, "Pitch", -1200, 1200, 0, T::Num, 2 },
            { C::WaveReplace, "Wave Replace", 0, 127, 0, T::Num, 0 },
            { C::Fix, "Frequency Fix", 0, 127, 0, T::Num, 0 },
            { C::FixNote, "Frequency Note", 24, 108, 60, T::Note, 0 },
            { C::Track, "Frequency Track", -127, 127, 0, T::Num, 0 },
            { C::SpeedUp, "Freq Speed Up", 1, 1000, 750, T::Num, 3 },
            { C::EqLowFreq, "EQ Low Freq", 40, 1600, 400, T::Num, 0 },
            { C::EqLowGain, "EQ Low Gain", -100, 100, 0, T::Num, 2 },
            { C::EqHighFreq, "EQ High Freq", 400, 8000, 2000, T::Num, 0 },
            { C::EqHighGain, "EQ High Gain", -100, 100, 0, T::Num, 2 },
            { C::Polyphony, "Polyphony", 0, 64, 0, T::Num, 0 },
            { C::PlayMode, "PlayMode", 0, 2, 2, T::Enu, Any },
            { C::DryWet, "Dry...Wet", 0, 127, 0, T::Num, 0 },
            { C::LowCut, "Highpass Filter", 0, 1000, 0, T::Num, 3 },
            { C::HighCut, "Lowpass  Filter", 0, 1000, 1000, T::Num, 3 },
            { C::WetCtrl, "High/Low WetCtrl", 0, 1, 0, T::OnOff, Any },
            { C::SpeedDown, "Freq Speed Down", 1, 1000, 500, T::Num, 3 },
        });
    char text[64];
    EXPECT_EQ(p[C::EqLowFreq].getLogFactor(), 4.0f);
    EXPECT_EQ(p[C::EqHighFreq].getLogFactor(), 4.0f);
    p[C::HighCut].getUnit(text, sizeof text);
    EXPECT_STREQ(text, "%");
    p[C::EqLowFreq].getUnit(text, sizeof text);
    EXPECT_STREQ(text, "Hz");
    EXPECT_EQ(p[C::FixNote].getType(), ParaType_t::Note);
    const char* modes[] = { "Locked ", "Filled ", "Blended" };
    for (int v = 0; v < 3; ++v) {
        rig.set(C::PlayMode, v);
        p[C::PlayMode].getEnuVal(text, sizeof text);
        EXPECT_STREQ(text, modes[v]);
    }
    EXPECT_FLOAT_EQ(rig.m.getFadeTime(), 1.0f);
}

// Every setting at an extreme, yet at amount 0 each cycle plays unchanged
// 0.05 s later, on both sides.
TEST(CycleShaper, AmountZeroPlaysEveryCycleUnchanged)
{
    const int extremes[][2] = { { C::Repeat, 1000 }, { C::Compress, 100 }, { C::Pitch, 1200 },
        { C::WaveReplace, 127 }, { C::Fix, 127 }, { C::Track, 127 }, { C::EqLowGain, 100 },
        { C::EqHighGain, -100 }, { C::LowCut, 900 }, { C::HighCut, 300 } };
    for (int mode = 0; mode < 3; ++mode) {
        Rig r;
        for (const auto& e : extremes)
            r.set(e[0], e[1]);
        r.set(C::PlayMode, mode);
        r.m.setFxAmount(0.0f);
        const Stereo out
            = r.run(Stereo { sine(441.0, Rate, 9000, 0.5, 0.3), sine(300.0, Rate, 9000, 0.3, 1.0) });
        EXPECT_LT(delayedSineError(out.l, 441.0, 0.5, 0.3, Delay + 400), 0.003) << mode;
        EXPECT_LT(delayedSineError(out.r, 300.0, 0.3, 1.0, Delay + 400), 0.003) << mode;
        // Nothing before the delay has passed.
        EXPECT_EQ(audio::peak(out.l, 0, Delay - 1), 0.0f);
    }
}

struct PitchCase {
    int pitch; // hundredths of a semitone
    float amount;
    double ratio;
};

std::ostream& operator<<(std::ostream& o, const PitchCase& c)
{
    return o << "pitch " << c.pitch << " amount " << c.amount;
}

class CycleShaperPitch : public ::testing::TestWithParam<PitchCase> { };

// Filled mode plays one cycle after another, so the output's frequency is
// the input's times 2^(pitch x amount); the amount acts from the next
// sub-block on.
TEST_P(CycleShaperPitch, AmountScalesThePitch)
{
    const PitchCase c = GetParam();
    Rig rig;
    rig.set(C::PlayMode, 1);
    rig.set(C::Pitch, c.pitch);
    rig.m.setFxAmount(0.0f);
    const Stereo before = rig.play(sine(441.0, Rate, 64 * 100));
    EXPECT_NEAR(frequency(before.l, Delay + 200, 6400), 441.0, 1.0);
    rig.m.setFxAmount(c.amount);
    const Stereo after = rig.play(sine(441.0, Rate, 64 * 200, 0.5, 0.3 + 2.0 * Pi * 441.0 * 6400 / Rate));
    EXPECT_NEAR(frequency(after.l, 4000, 12800) / 441.0, c.ratio, 0.01 * c.ratio);
    EXPECT_NEAR(frequency(after.r, 4000, 12800) / 441.0, c.ratio, 0.01 * c.ratio);
}

INSTANTIATE_TEST_SUITE_P(Settings, CycleShaperPitch,
    ::testing::Values(PitchCase { 1200, 1.0f, 2.0 }, PitchCase { 1200, 0.5f, std::sqrt(2.0) },
        PitchCase { 700, 1.0f, std::exp2(7.0 / 12.0) }, PitchCase { -1200, 1.0f, 0.5 },
        PitchCase { -1200, 0.0f, 1.0 }));

struct CutCase {
    int highpass, lowpass; // parameters 16 and 17, thousandths
    float amount;
    double hz;
    bool passes;
};

std::ostream& operator<<(std::ostream& o, const CutCase& c)
{
    return o << "highpass " << c.highpass << " lowpass " << c.lowpass << " amount " << c.amount << " at "
             << c.hz << " Hz";
}

class CycleShaperCut : public ::testing::TestWithParam<CutCase> { };

// A setting s stands for 21.5 Hz x 1024^s: 0.3 is 172 Hz, 0.6 1378 Hz,
// 0.7 2756 Hz, 0.9 11 kHz. With the lowpass above the highpass the cycles between pass;
// with it below, the cycles between are rejected at amount 1, and the
// rejected band narrows to nothing as the amount falls.
TEST_P(CycleShaperCut, CyclesPassByTheirLength)
{
    const CutCase c = GetParam();
    Rig rig;
    rig.set(C::LowCut, c.highpass);
    rig.set(C::HighCut, c.lowpass);
    rig.m.setFxAmount(c.amount);
    const Stereo out = rig.play(sine(c.hz, Rate, 16000, 0.5));
    const double level = audio::rms(out.l, Delay + 3000, 16000);
    if (c.passes)
        EXPECT_NEAR(level, 0.5 / std::sqrt(2.0), 0.02);
    else
        EXPECT_EQ(level, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Bands, CycleShaperCut,
    ::testing::Values(CutCase { 300, 600, 1.0f, 441.0, true }, CutCase { 300, 600, 1.0f, 100.0, false },
        CutCase { 300, 600, 1.0f, 2205.0, false }, CutCase { 300, 600, 0.0f, 100.0, true },
        CutCase { 300, 600, 0.0f, 2205.0, true }, CutCase { 900, 300, 1.0f, 441.0, false },
        CutCase { 900, 300, 1.0f, 100.0, true }, CutCase { 900, 300, 0.0f, 441.0, true },
        CutCase { 900, 300, 0.5f, 441.0, true }, CutCase { 900, 300, 0.5f, 1102.5, false },
        CutCase { 900, 300, 0.00005f, 1102.5, true }, CutCase { 900, 300, 1.0f, 4410.0, false },
        CutCase { 700, 300, 1.0f, 4410.0, true }, CutCase { 700, 300, 1.0f, 2205.0, false },
        CutCase { 0, 1000, 1.0f, 40.0, true }));

struct EqCase {
    int column, gain; // hundredths
    float amount;
    double hz;
    double factor;
};

std::ostream& operator<<(std::ostream& o, const EqCase& c)
{
    return o << "column " << c.column << " gain " << c.gain << " amount " << c.amount << " at " << c.hz
             << " Hz";
}

class CycleShaperEq : public ::testing::TestWithParam<EqCase> { };

// Cycles longer than the low band's period (400 Hz) take the low gain,
// those shorter than the high band's (2000 Hz) the high gain: 16^(gain x
// amount), so +-1 is +-24 dB.
TEST_P(CycleShaperEq, BandGainsFollowCycleLength)
{
    const EqCase c = GetParam();
    Rig rig;
    rig.set(c.column, c.gain);
    rig.m.setFxAmount(c.amount);
    const Stereo out = rig.play(sine(c.hz, Rate, 12000, 0.01));
    EXPECT_NEAR(audio::rms(out.l, Delay + 2000, 12000) / (0.01 / std::sqrt(2.0)), c.factor, 0.03 * c.factor);
}

INSTANTIATE_TEST_SUITE_P(Bands, CycleShaperEq,
    ::testing::Values(EqCase { C::EqLowGain, 100, 1.0f, 100.0, 16.0 },
        EqCase { C::EqLowGain, 100, 0.5f, 100.0, 4.0 }, EqCase { C::EqLowGain, -100, 1.0f, 100.0, 1.0 / 16 },
        EqCase { C::EqLowGain, 100, 1.0f, 1000.0, 1.0 },
        EqCase { C::EqHighGain, -100, 1.0f, 4410.0, 1.0 / 16 },
        EqCase { C::EqHighGain, 50, 1.0f, 4410.0, 4.0 }, EqCase { C::EqHighGain, 100, 1.0f, 441.0, 1.0 }));

// Compress +1 brings every cycle's peak to full scale, -1 makes a cycle of
// peak 0.1 ten times quieter; the amount scales the setting.
TEST(CycleShaper, CompressionMovesCyclePeaks)
{
    const struct {
        int compress;
        float amount;
        float peak;
    } cases[] = { { 100, 1.0f, 1.0f }, { -100, 1.0f, 0.01f }, { 100, 0.5f, 0.2125f }, { 100, 0.0f, 0.1f } };
    for (const auto& c : cases) {
        Rig rig;
        rig.set(C::Compress, c.compress);
        rig.m.setFxAmount(c.amount);
        const Stereo out = rig.play(sine(441.0, Rate, 10000, 0.1));
        EXPECT_NEAR(audio::peak(out.l, Delay + 1000, 10000), c.peak, 0.02 * c.peak) << c.compress << " " << c.amount;
    }
}

// With fix at full and amount 1 every cycle takes the period of the
// "Frequency Note", whatever the input's pitch; a new note is heard as soon
// as the parameter is written, a new amount one latency later, as the
// splitter and the output filter hear it.
TEST(CycleShaper, FrequencyFixPlaysTheNote)
{
    Rig rig;
    rig.set(C::PlayMode, 1);
    rig.set(C::Fix, 127);
    rig.set(C::FixNote, 69);
    const Stereo a = rig.play(sine(300.0, Rate, 64 * 140));
    EXPECT_NEAR(frequency(a.l, Delay + 1000, 64 * 140), 440.0, 3.0);
    rig.set(C::FixNote, 81);
    const Stereo b = rig.play(sine(300.0, Rate, 64 * 140));
    EXPECT_NEAR(frequency(b.l, 2000, 64 * 140), 880.0, 6.0);
    rig.m.setFxAmount(0.0f);
    const Stereo c = rig.play(sine(300.0, Rate, 64 * 140));
    EXPECT_NEAR(frequency(c.l, 0, Delay - 200), 880.0, 6.0);
    EXPECT_NEAR(frequency(c.l, Delay + 1000, 64 * 140), 300.0, 2.0);
}

// The channels read destinations 7 onwards: output volume at 7, pitch at 9.
TEST(CycleShaper, ModulationStartsAtDestinationSeven)
{
    Rig vol;
    vol.fx.set(CycleShaperChannel_c::ModVolume, 0.5f);
    const Stereo a = vol.play(sine(441.0, Rate, 10000, 0.4));
    EXPECT_NEAR(audio::peak(a.l, Delay + 1000, 10000), 0.2f, 0.005f);

    Rig pitched;
    pitched.set(C::PlayMode, 1);
    pitched.fx.set(CycleShaperChannel_c::ModPitch, 0.5f); // +1 octave
    const Stereo b = pitched.play(sine(441.0, Rate, 12000, 0.4));
    EXPECT_NEAR(frequency(b.l, Delay + 1000, 12000), 882.0, 9.0);
}

struct RateCase {
    float rate;
    bool shapes;
};

std::ostream& operator<<(std::ostream& o, const RateCase& c)
{
    return o << c.rate << " Hz";
}

class CycleShaperRate : public ::testing::TestWithParam<RateCase> { };

// The shaping needs more than 22,000 Hz. Below, down to the lowest rate a
// host runs, the stage passes its input on unchanged, one latency later, as
// the neutral shaping would: the rest of the chain works, and in time.
TEST_P(CycleShaperRate, ShapesAboveTwentyTwoKilohertzAndPassesTheInputBelow)
{
    const RateCase c = GetParam();
    Rig rig(c.rate);
    EXPECT_EQ(rig.m.getSampleRate(), c.rate);
    EXPECT_EQ(rig.m.getFlagReady(), c.shapes);
    EXPECT_TRUE(rig.m.getChannel(0).isReady());
    // Pitched an octave up, so that the shaping shows; the sine's cycles
    // stay far shorter than the delay at every rate.
    rig.set(C::PlayMode, 1);
    rig.set(C::Pitch, 1200);
    const int frames = static_cast<int>(c.rate * 0.3f);
    const std::vector<float> in = sine(441.0 * c.rate / Rate, c.rate, frames, 0.5);
    const Stereo out = rig.play(in);
    for (bool r : rig.rendered)
        EXPECT_TRUE(r);
    const int delay = static_cast<int>(c.rate * 0.05f);
    double fromInput = 0.0;
    for (int n = 0; n < frames; ++n) {
        const float x = n < delay ? 0.0f : in[static_cast<size_t>(n - delay)];
        fromInput = std::max({ fromInput, std::fabs(static_cast<double>(out.l[n]) - x),
            std::fabs(static_cast<double>(out.r[n]) - x) });
    }
    if (c.shapes)
        EXPECT_NEAR(frequency(out.l, frames / 2, frames, c.rate), 2.0 * 441.0 * c.rate / Rate,
            0.02 * c.rate / Rate * 441.0);
    else
        EXPECT_EQ(fromInput, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, CycleShaperRate,
    ::testing::Values(RateCase { 8000.0f, false }, RateCase { 11000.0f, false }, RateCase { 16000.0f, false },
        RateCase { 22050.0f, true }, RateCase { 48000.0f, true }, RateCase { 96000.0f, true }));

TEST(CycleShaper, IgnoredRatesKeepTheRunningOne)
{
    Rig rig;
    for (float bad : { 1000.0f, -1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(),
             std::numeric_limits<float>::infinity(), 2.0e6f }) {
        rig.m.setSampleRate(bad);
        EXPECT_EQ(rig.m.getSampleRate(), Rate) << bad;
        EXPECT_TRUE(rig.m.getFlagReady()) << bad;
    }
    const Stereo out = rig.play(sine(441.0, Rate, 8000));
    EXPECT_LT(delayedSineError(out.l, 441.0, 0.5, 0.3, Delay + 400), 0.003);
}

// Switched off, the module renders on for 1.0 s so that the cycles found
// before play out behind the delay; then it falls silent.
TEST(CycleShaper, CyclesPlayOutAfterSwitchOff)
{
    Rig rig;
    const int onBlocks = 60;
    const int runOnBlocks = (44100 + 63) / 64;
    std::vector<float> in(64 * (onBlocks + runOnBlocks + 20), 0.0f);
    const std::vector<float> s = sine(441.0, Rate, 64 * onBlocks);
    std::copy(s.begin(), s.end(), in.begin());
    const Stereo out = rig.run(Stereo { in, in }, 64, [](int b) { return b < onBlocks; });
    const int off = 64 * onBlocks;
    // The delayed sine goes on until the input's last cycle has played.
    EXPECT_NEAR(audio::rms(out.l, off, off + Delay - 200), 0.5 / std::sqrt(2.0), 0.02);
    EXPECT_EQ(audio::peak(out.l, off + Delay + 100, static_cast<int>(in.size())), 0.0f);
    int renderedOff = 0;
    for (size_t b = onBlocks; b < rig.rendered.size(); ++b)
        renderedOff += rig.rendered[b];
    EXPECT_EQ(renderedOff, runOnBlocks);
    EXPECT_TRUE(rig.rendered[onBlocks + runOnBlocks - 1]);
    EXPECT_FALSE(rig.rendered[onBlocks + runOnBlocks]);
}

// Switching the part inactive forgets the audio not yet played.
TEST(CycleShaper, SwitchingInactiveClearsTheChannels)
{
    for (bool toggle : { false, true }) {
        Rig rig;
        rig.play(sine(441.0, Rate, 64 * 50));
        if (toggle) {
            rig.m.setInactive();
            rig.m.setActive();
        }
        const Stereo out = rig.play(std::vector<float>(64 * 50, 0.0f));
        EXPECT_EQ(audio::peak(out.l, 0, 64 * 50) > 0.4f, !toggle);
        EXPECT_EQ(audio::peak(out.l, Delay + 100, 64 * 50), 0.0f);
    }
}

// "Version", "Polyphony", "Dry...Wet" and "High/Low WetCtrl" are kept with
// the program and change nothing in the sound.
TEST(CycleShaper, StoredOnlyParametersLeaveTheSoundAlone)
{
    Rig plain, other;
    for (Rig* r : { &plain, &other }) {
        r->set(C::Pitch, 500);
        r->set(C::Repeat, 400);
        r->set(C::EqLowGain, 60);
        r->m.setFxAmount(0.7f);
    }
    other.set(C::Version, 9900);
    other.set(C::Polyphony, 64);
    other.set(C::DryWet, 127);
    other.set(C::WetCtrl, 1);
    EXPECT_EQ(other.m.getParaVal(0, C::Version), 9900);
    EXPECT_EQ(other.m.getParaVal(0, C::Polyphony), 64);
    EXPECT_EQ(other.m.getParaVal(0, C::DryWet), 127);
    EXPECT_EQ(other.m.getParaVal(0, C::WetCtrl), 1);
    std::vector<float> in = sine(300.0, Rate, 12000, 0.4);
    for (int i = 0; i < 12000; ++i)
        in[i] *= 1.0f - i / 12000.0f;
    const Stereo a = plain.play(in);
    const Stereo b = other.play(in);
    EXPECT_GT(audio::peak(a.l, 0, 12000), 0.1f);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
}

// Full replacement swaps each cycle for a wavetable cycle of the same
// length and peaks; at amount 0 the input's own cycles come back.
TEST(CycleShaper, WaveReplaceSoundsTheWavePart)
{
    WaveParts waves;
    waves.part->setParaVal(0, WaveROM3C2_c::Wave1, WaveROM3C2_c::Pulse);
    waves.part->setParaVal(0, WaveROM3C2_c::Wave2, WaveROM3C2_c::Pulse);
    for (float amount : { 1.0f, 0.0f }) {
        Rig rig(Rate, waves.part.get());
        EXPECT_EQ(rig.m.getWaves(), waves.part.get());
        rig.set(C::WaveReplace, 127);
        rig.set(C::PlayMode, 0);
        rig.m.setFxAmount(amount);
        const Stereo out = rig.play(sine(441.0, Rate, 12000, 0.5));
        const double error = delayedSineError(out.l, 441.0, 0.5, 0.3, Delay + 1000);
        EXPECT_NEAR(frequency(out.l, Delay + 1000, 12000), 441.0, 2.0);
        if (amount == 1.0f) {
            // A pulse at the sine's peaks: louder on average, same pitch.
            EXPECT_GT(error, 0.1);
            EXPECT_GT(audio::rms(out.l, Delay + 1000, 12000), 0.4);
            EXPECT_LT(audio::peak(out.l, Delay + 1000, 12000), 0.75f);
        } else {
            EXPECT_LT(error, 0.003);
        }
    }
}

// Both channels add their follow values into the same arrays.
TEST(CycleShaper, FollowSourcesAddBothChannels)
{
    Rig rig;
    std::vector<float> zero(6400, 0.0f);
    rig.run(Stereo { sine(441.0, Rate, 6400, 0.5), zero });
    float pitch[64] = {}, volume[64] = {};
    rig.m.getModInfo(64, pitch, volume);
    Rig both;
    both.play(sine(441.0, Rate, 6400, 0.5));
    float pitch2[64] = {}, volume2[64] = {};
    both.m.getModInfo(64, pitch2, volume2);
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(volume[i], 0.25f, 0.01f) << i; // half the left peak, nothing from the right
        EXPECT_NEAR(volume2[i], 0.5f, 0.02f) << i;
        EXPECT_NEAR(pitch2[i], 2.0f * (69.0f / 60.0f - 1.0f) * 0.5f, 1e-4f) << i; // A4 twice
    }
}

// For a latency after a program change the cycles at the delayed position
// are what the program before took in, which its chain may have left
// without what the new one plays: the follow sources read the newest cycle
// of the input since the change, and the delayed position again once it
// reaches the change.
TEST(CycleShaper, AfterAProgramChangeTheFollowSourcesReadTheNewInput)
{
    Rig rig;
    // 441 Hz: whole cycles (100 frames) in every stretch, and whole
    // sub-blocks: the tone runs on unbroken.
    rig.play(sine(441.0, Rate, 6400, 0.05));
    rig.m.handlePrgChanged();
    const int loud = 4800, quiet = 4800;
    std::vector<float> in = sine(441.0, Rate, loud, 0.5);
    const std::vector<float> after = sine(441.0, Rate, quiet, 0.05);
    in.insert(in.end(), after.begin(), after.end());
    // Asked before each sub-block is rendered, as the modulation voice asks.
    std::vector<float> follow;
    for (size_t at = 0; at < in.size(); at += MaxBlockSize) {
        float pitch[MaxBlockSize] = {}, volume[MaxBlockSize] = {};
        rig.m.getModInfo(MaxBlockSize, pitch, volume);
        follow.insert(follow.end(), volume, volume + MaxBlockSize);
        rig.play(std::vector<float>(in.begin() + at, in.begin() + at + MaxBlockSize));
    }
    // Both channels' halves of the peak add up to the peak. The new input
    // is followed a sub-block and a cycle or two after it came; its fall
    // after the change's latency as ever, a latency late.
    const struct {
        int from, to;
        float level;
    } stretches[] = {
        { 400, loud, 0.5f },
        { loud, loud + Delay - 100, 0.5f },
        { loud + Delay + 400, loud + quiet, 0.05f },
    };
    for (const auto& s : stretches)
        for (int i = s.from; i < s.to; ++i)
            ASSERT_NEAR(follow[i], s.level, 0.1f * s.level) << i;
}

// Hostile settings, amounts and input: the output stays finite and free of
// denormals in every mode.
TEST(CycleShaper, HostileValuesGiveFiniteOutput)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 24; ++round) {
        Rig rig(round % 3 == 0 ? 96000.0f : Rate);
        for (int c = 1; c < C::Columns; ++c) {
            // Ends of the ranges half of the time.
            const float x = unit(random);
            rig.m.setPara01(0, c, x < 0.25f ? 0.0f : (x > 0.75f ? 1.0f : x));
        }
        rig.m.setPara01(0, C::PlayMode, nan);
        rig.set(C::PlayMode, round % 3);
        const float amounts[] = { nan, inf, -inf, -1.0f, 2.0f, 1.0f, 0.5f, 1e-38f };
        rig.m.setFxAmount(amounts[round % 8]);
        EXPECT_TRUE(rig.m.getFxAmount() >= 0.0f && rig.m.getFxAmount() <= 1.0f);
        if (round % 4 == 1)
            rig.fx.set(CycleShaperChannel_c::ModPitch, nan);
        std::vector<float> in(20000);
        for (int i = 0; i < 20000; ++i) {
            const int part = (i / 2500) % 8;
            const float s = std::sin(i * 0.05f + round);
            in[i] = part == 0 ? s * 1e-36f // denormal range
                : part == 1   ? (i % 97 == 0 ? nan : s)
                : part == 2   ? (i % 50 < 25 ? 1.0f : -1.0f)
                : part == 3   ? s * 1e30f
                : part == 4   ? (i % 89 == 0 ? inf : -s * 1e-5f)
                : part == 5   ? 0.0f
                : part == 6   ? unit(random) * 2.0f - 1.0f
                              : s * 2e-5f;
        }
        const Stereo out = rig.play(in, round % 2 ? 64 : 13);
        EXPECT_TRUE(allSane(out.l)) << round;
        EXPECT_TRUE(allSane(out.r)) << round;
    }
}

// Processing takes no memory: render and the follow sources, with every
// effect in use, across the module's whole life of sub-blocks.
TEST(CycleShaper, ProcessingDoesNotAllocate)
{
    WaveParts waves;
    for (int mode = 0; mode < 3; ++mode) {
        Rig rig(Rate, waves.part.get());
        rig.set(C::PlayMode, mode);
        rig.set(C::Pitch, -700);
        rig.set(C::Repeat, 600);
        rig.set(C::WaveReplace, 90);
        rig.set(C::Fix, 60);
        rig.set(C::Track, -80);
        rig.set(C::Compress, 50);
        rig.set(C::EqLowGain, 50);
        rig.m.setFxAmount(0.8f);
        float pitch[MaxBlockSize], volume[MaxBlockSize];
        long counted = 0;
        for (int b = 0; b < 1500; ++b) {
            rig.in.prepCycle(64);
            rig.out.prepCycle(64);
            float *l = nullptr, *r = nullptr;
            ASSERT_TRUE(rig.in.wantWriteStereo(&l, &r));
            for (int i = 0; i < 64; ++i)
                l[i] = r[i] = std::sin((b * 64 + i) * 0.03f) * (b % 40 < 30 ? 0.5f : 0.0f);
            rig.in.doneWriteStereo();
            const long before = allocationCount();
            rig.m.render(b % 100 < 90, 64);
            rig.m.getModInfo(64, pitch, volume);
            counted += allocationCount() - before;
        }
        EXPECT_EQ(counted, 0) << mode;
    }
}

// Parameter writes, amount changes and inactive phases on one thread while
// the audio thread renders: what crosses is taken once per sub-block.
TEST(CycleShaperConcurrency, SettingsChangeWhileTheAudioThreadRenders)
{
    Rig rig;
    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::thread audio([&] {
        const std::vector<float> s = sine(300.0, Rate, 64);
        for (int b = 0; !stop.load(); ++b) {
            const Stereo out = rig.run(Stereo { s, s }, 64, [b](int) { return b % 50 < 40; });
            for (float v : out.l)
                if (!std::isfinite(v))
                    finite.store(false);
            float pitch[64] = {}, volume[64] = {};
            rig.m.getModInfo(64, pitch, volume);
        }
    });
    for (int i = 0; i < 300; ++i) {
        rig.m.setFxAmount((i % 10) / 9.0f);
        rig.set(C::Pitch, (i * 97) % 2401 - 1200);
        rig.set(C::FixNote, 24 + i % 85);
        rig.set(C::PlayMode, i % 3);
        rig.set(C::HighCut, (i * 31) % 1001);
        if (i % 50 == 0) {
            rig.m.setInactive();
            rig.m.setActive();
        }
    }
    stop.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());
}

} // namespace cycle_shaper_test
