#include "FakeEffectHost.h"
#include "ModuleRig.h"

#include "effect/GloFil2.h"
#include "framework/Parameter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

using G = GloFil2_c;

struct Rig : ModuleRig<GloFil2_c> {
    FakeEffectHost fx;
    Rig()
        : ModuleRig(44100.0f, false)
    {
        m.create(&fx, 3);
        // High-pass open at the bottom, low-pass open at the top, no resonance.
        fx.setMod(3, 0.0f);
        fx.setMod(4, 0.0f);
        fx.setMod(5, 1.0f);
        fx.setMod(6, 0.0f);
    }
};

Stereo tone(int frames, double freq, float amp)
{
    Stereo s = silence(frames);
    for (int i = 0; i < frames; ++i)
        s.l[i] = s.r[i] = amp * static_cast<float>(std::sin(2 * Pi * freq * i / 44100.0));
    return s;
}

TEST(GloFil2, ParameterTable)
{
    Rig rig;
    Parameter_c* p = rig.m.getRenderParaPtr(0);
    ASSERT_NE(p, nullptr);
    const char* names[G::Columns]
        = { "Version", "HPCutoff", "HPResonance", "LPCutoff", "LPResonance", "VU Meter" };
    const int defs[G::Columns] = { 200, 0, 0, 1000, 0, 0 };
    char name[64];
    for (int c = 0; c < G::Columns; ++c) {
        p[c].getName(name, sizeof name);
        EXPECT_STREQ(name, names[c]) << c;
        EXPECT_EQ(p[c].getVal(), defs[c]) << c;
    }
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

} // namespace
