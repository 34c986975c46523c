#include "ModuleRig.h"

#include "effect/ChorusM.h"
#include "framework/Parameter.h"
#include "tests/support/ColumnTable.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chorus_m_test {

using C = ChorusM_c;

struct Rig : ModuleRig<ChorusM_c> {
    explicit Rig(float rate = 44100.0f)
        : ModuleRig(rate, false)
    {
    }
    // Voice B's settings at blend 1: what the effect's coupling leaves audible.
    void voiceB(int wetPercent, int timeCentiMs, int feedbackMilli, int freqCentiHz)
    {
        m.setBlend(1.0);
        set(C::WetB, wetPercent);
        set(C::TimeB, timeCentiMs);
        set(C::FeedbackB, feedbackMilli);
        set(C::FreqB, freqCentiHz);
    }
};

TEST(ChorusM, ParameterTable)
{
    Rig rig;
    Parameter_c* p = rig.m.getRenderParaPtr(0);
    ASSERT_NE(p, nullptr);
    expectColumns(p,
        {
            // column, name, low, high, default
            { C::Version, "Version", 200, 9900, 200 },
            { C::WetA, "Chorus Wet A", 0, 100, 0 },
            { C::WetB, "Chorus Wet B", 0, 100, 0 },
            { C::TimeA, "Chorus Time A", 100, 2100, 200 },
            { C::TimeB, "Chorus Time B", 100, 2100, 200 },
            { C::SpeedA, "Chorus Speed A", 1, 17, 7 },
            { C::SpeedB, "Chorus Speed B", 1, 17, 7 },
            { C::FeedbackA, "Chorus Feedback A", 0, 999, 0 },
            { C::FeedbackB, "Chorus Feedback B", 0, 999, 0 },
            { C::FreqA, "Chorus Freq A", 20, 1000, 200 },
            { C::FreqB, "Chorus Freq A", 20, 1000, 200 },
        });
    EXPECT_FLOAT_EQ(p[C::TimeA].getFl(), 2.0f); // milliseconds
    EXPECT_FLOAT_EQ(p[C::FeedbackB].getLogFactor(), -2.0f);
    EXPECT_EQ(rig.m.getChunkId(), 0x56434D31); // 'VCM1'
}

TEST(ChorusM, LineLengthIsAPowerOfTwoAbove21ms)
{
    EXPECT_EQ(C::lineLengthFor(44100.0f), 1024);
    EXPECT_EQ(C::lineLengthFor(48000.0f), 1024);
    EXPECT_EQ(C::lineLengthFor(96000.0f), 2048);
    EXPECT_EQ(C::lineLengthFor(8000.0f), 256);
    Rig low(900.0f); // no lines at 1000 Hz or below: nothing renders
    EXPECT_EQ(low.m.getLineLength(), 0);
    EXPECT_FALSE(low.m.getFlagReady());
    const Stereo out = low.run(impulse(128, 1.0f, 1.0f));
    EXPECT_EQ(peakFrom(out.l, 0), 0.0f);
}

TEST(ChorusM, SoftSaturationOfTheDryPath)
{
    EXPECT_NEAR(C::saturate(1e-4) / 1e-4, 0.99, 1e-4);
    EXPECT_NEAR(C::saturate(1.0), 1.047, 1e-3);
    EXPECT_NEAR(C::saturate(3.0), 1.61, 5e-3);
    EXPECT_NEAR(C::saturate(-3.0), -1.61, 5e-3);
}

TEST(ChorusM, DryPathIsDcFreeWithGain099WhenDry)
{
    Rig rig;
    // A small 1 kHz tone plus DC: the tone passes at 0.99, the DC goes.
    // The DC blocker's time constant is 1/6 s: measure after 1.5 s.
    Stereo in = quadratureTone(88200, 1000.0, 0.01f);
    for (int i = 0; i < 88200; ++i)
        in.l[i] += 0.005f;
    const Stereo out = rig.run(in);
    EXPECT_NEAR(peakFrom(out.l, 66150), 0.0099f, 0.00002f);
    EXPECT_NEAR(peakFrom(out.r, 66150), 0.0099f, 0.00002f);
    double mean = 0.0;
    for (size_t i = 66150; i < out.l.size(); ++i)
        mean += out.l[i];
    EXPECT_NEAR(mean / 22050, 0.0, 1e-5);
}

TEST(ChorusM, BlendFadesFromVoiceAToVoiceB)
{
    const Stereo in = quadratureTone(8192, 440.0, 0.5f);
    Rig dry;
    const Stereo ref = dry.run(in);

    Rig a; // voice B wet, blend 0: voice A's dry setting is heard
    a.voiceB(100, 500, 0, 300);
    a.m.setBlend(0.0);
    a.m.cachePara(CacheReason_t::ParaChanged, 0, -1);
    EXPECT_EQ(a.run(in).l, ref.l);

    Rig b;
    b.voiceB(100, 500, 0, 300);
    const Stereo wet = b.run(in);
    double diff = 0.0;
    for (size_t i = 0; i < wet.l.size(); ++i)
        diff += std::fabs(wet.l[i] - ref.l[i]);
    EXPECT_GT(diff / wet.l.size(), 0.01);
    EXPECT_DOUBLE_EQ(b.m.getWet(), 0.5);
}

TEST(ChorusM, SweepsStayInsideTheLineAndRunOpposite)
{
    Rig rig;
    rig.voiceB(100, 2100, 500, 1000); // longest time, fastest sweep
    const double half = 44100 * 0.5 * 0.001 * 21.0;
    double maxOffset = 0.0;
    int opposite = 0;
    int checks = 0;
    const Stereo block = quadratureTone(64, 300.0, 0.9f);
    for (int b = 0; b < 20000; ++b) {
        rig.run(block);
        ASSERT_DOUBLE_EQ(rig.m.getHalfTime(), half);
        maxOffset
            = std::max({ maxOffset, std::fabs(rig.m.getSweepOffset(0)), std::fabs(rig.m.getSweepOffset(1)) });
        // Taps stay between write - 2 half + 1 and write - 1.
        const double base = rig.m.getReadBase() - rig.m.getWriteIndex();
        ASSERT_GE(base + rig.m.getSweepOffset(0), -2 * half) << b;
        ASSERT_LE(base + rig.m.getSweepOffset(0), 0.0) << b;
        ++checks;
        opposite += (rig.m.getSweepStep(0) < 0) != (rig.m.getSweepStep(1) < 0) ? 1 : 0;
    }
    EXPECT_LE(maxOffset, half - 1.0);
    EXPECT_GT(maxOffset, half * 0.9); // the sweep uses its range
    EXPECT_GT(opposite, checks * 9 / 10);
}

TEST(ChorusM, LoudInputWithFullFeedbackStaysFiniteAndBounded)
{
    Rig rig;
    rig.voiceB(100, 100, 999, 1000);
    Stereo in = silence(44100 * 4);
    for (size_t i = 0; i < in.l.size(); ++i)
        in.l[i] = in.r[i] = (i / 37) % 2 ? 4.0f : -4.0f;
    const Stereo out = rig.run(in);
    for (size_t i = 0; i < out.l.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.l[i]) && std::fabs(out.l[i]) < 10.0f) << i;
        ASSERT_TRUE(std::isfinite(out.r[i]) && std::fabs(out.r[i]) < 10.0f) << i;
    }
    // Silence afterwards dies away to exact zeros: no denormals left behind.
    const Stereo tail = rig.run(silence(44100 * 20));
    EXPECT_EQ(peakFrom(tail.l, tail.l.size() - 4410), 0.0f);
    EXPECT_EQ(peakFrom(tail.r, tail.r.size() - 4410), 0.0f);
}

TEST(ChorusM, WriteIndexFoldShowsNoDiscontinuity)
{
    // Two choruses on the same input; one runs with its write index moved
    // by a whole number of lines to just below 2^21, so it folds back
    // during the test. Both must give the same output.
    Rig plain;
    Rig folded;
    for (Rig* r : { &plain, &folded })
        r->voiceB(80, 700, 600, 500);
    const Stereo warm = quadratureTone(4096, 220.0, 0.7f);
    plain.run(warm);
    folded.run(warm);
    const int line = folded.m.getLineLength();
    const int w = folded.m.getWriteIndex();
    const int target = C::FoldIndex - line + w % line;
    folded.m.setWriteIndexForTest(target);
    ASSERT_LT(folded.m.getWriteIndex(), C::FoldIndex);
    ASSERT_EQ(folded.m.getWriteIndex() % line, w % line);

    const Stereo in = quadratureTone(64 * 20, 330.0, 0.7f);
    const Stereo a = plain.run(in);
    const Stereo b = folded.run(in);
    EXPECT_LT(folded.m.getWriteIndex(), 2 * line + 64 * 20); // it folded
    for (size_t i = 0; i < a.l.size(); ++i) {
        ASSERT_NEAR(a.l[i], b.l[i], 1e-4) << i;
        ASSERT_NEAR(a.r[i], b.r[i], 1e-4) << i;
    }
}

TEST(ChorusM, RunsOnHalfASecondAfterSwitchOff)
{
    Rig rig;
    rig.voiceB(100, 2000, 0, 100);
    const Stereo out = rig.run(quadratureTone(64 * 400, 200.0, 0.5f), 64, [](int b) { return b < 2; });
    int offBlocks = 0;
    for (size_t b = 2; b < rig.rendered.size(); ++b)
        offBlocks += rig.rendered[b] ? 1 : 0;
    EXPECT_EQ(offBlocks, 345); // 22050 frames
    // While running on it still writes; after that the output stays empty.
    EXPECT_GT(peakFrom(std::vector<float>(out.l.begin() + 64 * 300, out.l.begin() + 64 * 346), 0), 0.0f);
    EXPECT_EQ(peakFrom(std::vector<float>(out.l.begin() + 64 * 348, out.l.end()), 0), 0.0f);
}

// A program change while the voices sound: neither side steps beyond the
// tone's own, whether the wet share, the delay time (which moves the taps)
// or the feedback changes. The new settings wait a latency, then the voices
// cross.
TEST(ChorusM, AProgramChangeWhileTheVoicesSoundDoesNotStep)
{
    const struct {
        const char* what;
        int wet[2], time[2], feedback[2];
    } cases[] = {
        { "wet in", { 0, 100 }, { 800, 800 }, { 0, 0 } },
        { "wet out", { 100, 0 }, { 800, 800 }, { 0, 0 } },
        { "shorter time", { 100, 100 }, { 800, 200 }, { 0, 0 } },
        { "longer time", { 100, 100 }, { 200, 800 }, { 0, 0 } },
        { "feedback out", { 100, 100 }, { 800, 800 }, { 730, 0 } },
        { "another program", { 100, 0 }, { 800, 200 }, { 730, 0 } },
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.voiceB(c.wet[0], c.time[0], c.feedback[0], 60);
        const Stereo tone = quadratureTone(8192 + 4096, 220.0, 0.5f);
        const auto part = [&tone](int from, int frames) {
            return Stereo { std::vector<float>(tone.l.begin() + from, tone.l.begin() + from + frames),
                std::vector<float>(tone.r.begin() + from, tone.r.begin() + from + frames) };
        };
        Stereo out = rig.run(part(0, 8192));
        rig.voiceB(c.wet[1], c.time[1], c.feedback[1], 60);
        rig.m.handlePrgChanged();
        const Stereo after = rig.run(part(8192, 4096));
        for (bool left : { true, false }) {
            std::vector<float> x = left ? out.l : out.r;
            const std::vector<float>& y = left ? after.l : after.r;
            double own = audio::largestStep(x, 4096);
            x.insert(x.end(), y.begin(), y.end());
            own = std::max(own, audio::largestStep(x, x.size() - 2048));
            EXPECT_LT(audio::largestStep(x, 8192), 3.0 * own) << c.what << (left ? ", left" : ", right");
        }
    }
}

TEST(ChorusM, SwitchedOffItClearsTheLinesButAProgramChangeKeepsThem)
{
    // After the input stops, the line still sounds, after a program change
    // too (the voices sound on under the new settings); switched off
    // (initBuffer, as a suspend asks) nothing remains, not even what the dry
    // path's DC blocker held.
    Rig kept;
    Rig changed;
    Rig cleared;
    for (Rig* r : { &kept, &changed, &cleared }) {
        r->voiceB(100, 2000, 0, 100);
        r->run(quadratureTone(4096, 200.0, 0.9f));
    }
    changed.m.handlePrgChanged();
    cleared.m.initBuffer();
    EXPECT_GT(peakFrom(kept.run(silence(2048)).l, 0), 0.1f);
    EXPECT_GT(peakFrom(changed.run(silence(2048)).l, 0), 0.1f);
    EXPECT_EQ(peakFrom(cleared.run(silence(2048)).l, 0), 0.0f);
}

} // namespace chorus_m_test
