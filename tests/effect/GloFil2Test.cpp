#include "FakeEffectHost.h"
#include "ModuleRig.h"

#include "effect/GloFil2.h"
#include "framework/Parameter.h"
#include "tests/support/ColumnTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace glo_fil2_test {

using G = GloFil2_c;

struct Rig : ModuleRig<GloFil2_c> {
    FakeEffectHost fx;
    explicit Rig(float rate = 44100.0f)
        : ModuleRig(rate, false)
    {
        fx.rate = rate;
        m.create(&fx, 3);
        // High-pass open at the bottom, low-pass open at the top, no resonance.
        fx.setMod(3, 0.0f);
        fx.setMod(4, 0.0f);
        fx.setMod(5, 1.0f);
        fx.setMod(6, 0.0f);
    }
};

// The filter's gain in dB for a steady tone: the tone's amplitude in the
// output's last second against that of the input, by correlation over
// whole periods.
double gainDb(Rig& rig, double freq, float amp = 0.01f)
{
    const double rate = rig.m.getSampleRate();
    const int frames = static_cast<int>(rate * 2.0);
    const Stereo out = rig.run(tone(frames, freq, amp, rate));
    const int span = static_cast<int>(std::floor(freq) * rate / freq + 0.5);
    double c = 0.0, s = 0.0;
    for (int i = frames - span; i < frames; ++i) {
        const double ph = 2 * Pi * freq * i / rate;
        c += out.l[i] * std::cos(ph);
        s += out.l[i] * std::sin(ph);
    }
    const double a = 2.0 * std::hypot(c, s) / span;
    return 20.0 * std::log10(a / amp);
}

TEST(GloFil2, ParameterTable)
{
    Rig rig;
    Parameter_c* p = rig.m.getRenderParaPtr(0);
    ASSERT_NE(p, nullptr);
    expectColumns(p,
        {
            // column, name, low, high, default
            { G::Version, "Version", 200, 9900, 200 },
            { G::HPCutoff, "HPCutoff", 0, 1000, 0 },
            { G::HPResonance, "HPResonance", 0, 1000, 0 },
            { G::LPCutoff, "LPCutoff", 0, 1000, 1000 },
            { G::LPResonance, "LPResonance", 0, 1000, 0 },
            { G::VUMeter, "VU Meter", 0, 100, 0 },
        });
    EXPECT_EQ(rig.m.getChunkId(), 0x56474632); // 'VGF2'
}

TEST(GloFil2, FadeTimeFromTheResonances)
{
    EXPECT_NEAR(G::resonanceFadeTime(0.99), 56.35, 1e-9);
    EXPECT_EQ(G::resonanceFadeTime(0.991), 360000.0);
    EXPECT_NEAR(G::resonanceFadeTime(0.94), 0.1, 1e-12);
    EXPECT_NEAR(G::resonanceFadeTime(0.95), 2.35, 1e-9);
    Rig rig;
    EXPECT_NEAR(rig.m.getFadeTime(), 0.2f, 1e-6);
    rig.m.setParaVal(0, G::LPResonance, 990);
    EXPECT_NEAR(rig.m.getFadeTime(), 56.45f, 1e-3);
    rig.m.setParaVal(0, G::HPResonance, 991);
    EXPECT_NEAR(rig.m.getFadeTime(), 360056.35f, 0.1f);
}

TEST(GloFil2, OpenFilterPassesMidTonesAndAddsToTheOutput)
{
    Rig rig;
    const Stereo out = rig.run(tone(44100, 1000.0, 0.5f));
    EXPECT_NEAR(peakFrom(out.l, 22050), 0.5f, 0.05f);
    EXPECT_TRUE(std::isfinite(out.l.back()));
}

TEST(GloFil2, LowPassCutoffDownDampsHighTones)
{
    Rig open;
    Rig closed;
    closed.fx.setMod(5, 0.2f);
    const Stereo in = tone(44100, 8000.0, 0.5f);
    const float a = peakFrom(open.run(in).l, 22050);
    const float b = peakFrom(closed.run(in).l, 22050);
    EXPECT_GT(a, 0.3f);
    EXPECT_LT(b, a * 0.1f);
}

TEST(GloFil2, HighPassCutoffUpDampsLowTones)
{
    Rig open;
    Rig closed;
    closed.fx.setMod(3, 0.8f);
    const Stereo in = tone(44100, 100.0, 0.5f);
    const float a = peakFrom(open.run(in).l, 22050);
    const float b = peakFrom(closed.run(in).l, 22050);
    EXPECT_GT(a, 0.3f);
    EXPECT_LT(b, a * 0.1f);
}

TEST(GloFil2, FullResonanceStaysFiniteAndTheTailFallsToExactSilence)
{
    Rig rig;
    rig.fx.setMod(4, 1.0f);
    rig.fx.setMod(6, 1.0f);
    rig.fx.setMod(5, 0.5f);
    Stereo in = silence(44100);
    for (size_t i = 0; i < in.l.size(); ++i)
        in.l[i] = in.r[i] = (i / 40) % 2 ? 2.0f : -2.0f;
    const Stereo out = rig.run(in);
    for (float v : out.l)
        ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 100.0f);
    // Self-oscillation at full resonance is bounded by the soft clip; with
    // the resonance gone the tail dies to zeros, not denormals.
    rig.fx.setMod(4, 0.0f);
    rig.fx.setMod(6, 0.0f);
    const Stereo tail = rig.run(silence(44100 * 10));
    EXPECT_EQ(peakFrom(tail.l, tail.l.size() - 64), 0.0f);
}

TEST(GloFil2, WithoutModulationDelayNothingIsWrittenNorMetered)
{
    Rig rig;
    rig.fx.delayed = false;
    const Stereo out = rig.run(tone(640, 1000.0, 0.5f));
    EXPECT_EQ(peakFrom(out.l, 0), 0.0f);
    EXPECT_TRUE(rig.fx.cmds.empty());
}

TEST(GloFil2, MeterCountsTheOutputAfterTheAddition)
{
    Rig rig;
    rig.run(tone(4410, 1000.0, 0.9f));
    ASSERT_FALSE(rig.fx.cmds.empty());
    EXPECT_EQ(rig.fx.cmds.back().b, G::VUMeter);
    EXPECT_EQ(rig.fx.cmds.back().value, 0.75);
}

// Full-scale noise after the input gain at its top (peaks of 16), and half
// of that with both resonances up: the band states saturate instead of
// turning back, and the filter rings down to silence once the input stops.
TEST(GloFil2, HotInputStaysFiniteAndFallsBackToSilence)
{
    const struct {
        float peak;
        float resonance;
    } cases[] = { { 16.0f, 0.0f }, { 8.0f, 1.0f }, { 16.0f, 1.0f } };
    for (const auto& c : cases) {
        Rig rig;
        rig.fx.setMod(4, c.resonance);
        rig.fx.setMod(6, c.resonance);
        const Stereo out = rig.run(noise(44100, c.peak));
        EXPECT_EQ(firstNonFinite(out), -1) << c.peak << " " << c.resonance;
        rig.fx.setMod(4, 0.0f);
        rig.fx.setMod(6, 0.0f);
        const Stereo tail = rig.run(silence(44100 * 10));
        EXPECT_EQ(firstNonFinite(tail), -1) << c.peak << " " << c.resonance;
        EXPECT_EQ(peakFrom(tail.l, tail.l.size() - 64), 0.0f) << c.peak << " " << c.resonance;
        EXPECT_EQ(peakFrom(tail.r, tail.r.size() - 64), 0.0f) << c.peak << " " << c.resonance;
    }
}

// One hostile sample early in a tone: the block that carries it stays
// finite, the tone carries on once the thump of a huge one has died away,
// and silence follows the input.
TEST(GloFil2, HostileSampleIsForgottenWithinItsBlock)
{
    const float hostile[] = { std::nanf(""), INFINITY, -INFINITY, 1e30f, -1e30f };
    for (const float h : hostile) {
        Rig rig;
        Stereo in = tone(44100, 1000.0, 0.5f);
        in.l[64 * 20 + 17] = h;
        in.r[64 * 20 + 40] = h;
        const Stereo out = rig.run(in);
        EXPECT_EQ(firstNonFinite(out), -1) << h;
        EXPECT_NEAR(peakFrom(out.l, 22050), 0.5f, 0.05f) << h;
        EXPECT_NEAR(peakFrom(out.r, 22050), 0.5f, 0.05f) << h;
        const Stereo tail = rig.run(silence(44100 * 10));
        EXPECT_EQ(firstNonFinite(tail), -1) << h;
        EXPECT_EQ(peakFrom(tail.l, tail.l.size() - 64), 0.0f) << h;
        EXPECT_EQ(peakFrom(tail.r, tail.r.size() - 64), 0.0f) << h;
    }
}

TEST(GloFil2, ResumeStartsFromSilence)
{
    Rig rig;
    rig.fx.setMod(5, 0.5f);
    rig.fx.setMod(6, 0.9f);
    rig.run(tone(4410, 487.0, 0.5f));
    EXPECT_GT(peakFrom(rig.run(silence(64)).l, 0), 0.01f); // still ringing
    rig.m.resume();
    const Stereo out = rig.run(silence(64));
    EXPECT_EQ(peakFrom(out.l, 0), 0.0f);
    EXPECT_EQ(peakFrom(out.r, 0), 0.0f);
}

// The fully open low-pass is open at every rate, however far the cutoff
// curve reaches beyond what the rate can carry.
TEST(GloFil2, FullyOpenLowPassPassesMidTonesAtEveryRate)
{
    for (const float rate : { 8000.0f, 11025.0f, 22050.0f, 44100.0f, 96000.0f }) {
        Rig rig(rate);
        EXPECT_NEAR(gainDb(rig, 500.0), 0.0, 0.3) << rate;
    }
}

// Measured responses at 44.1 kHz for a modulated cutoff of 0.5: the
// coefficient 0.0347 puts the natural frequency of both stages at 487 Hz.
// Without resonance (damping 1) the gain there is 0 dB and 3 dB down at
// 1.272 times it (low-pass) or over it (high-pass); a resonance of 0.9
// (damping 0.1) raises the natural frequency by 20 dB; well outside the
// band each stage falls by 12 dB per octave.
TEST(GloFil2, MeasuredCornersAndResonancePeaks)
{
    const struct {
        bool lowPass;
        float resonance;
        double freq;
        double db;
        double tolerance;
    } cases[] = {
        { true, 0.0f, 487.0, 0.0, 0.3 },
        { true, 0.0f, 487.0 * 1.272, -3.0, 0.3 },
        { true, 0.0f, 487.0 * 16.0, -48.2, 1.5 },
        { true, 0.9f, 487.0, 20.0, 0.5 },
        { false, 0.0f, 487.0, 0.0, 0.3 },
        { false, 0.0f, 487.0 / 1.272, -3.0, 0.3 },
        { false, 0.0f, 487.0 / 16.0, -48.2, 1.5 },
        { false, 0.9f, 487.0, 20.0, 0.5 },
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.fx.setMod(c.lowPass ? 5 : 3, 0.5f);
        rig.fx.setMod(c.lowPass ? 6 : 4, c.resonance);
        EXPECT_NEAR(gainDb(rig, c.freq), c.db, c.tolerance)
            << (c.lowPass ? "low-pass " : "high-pass ") << c.resonance << " at " << c.freq << " Hz";
    }
}

} // namespace glo_fil2_test
