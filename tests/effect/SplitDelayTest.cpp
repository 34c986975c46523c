#include "FakeEffectHost.h"
#include "ModuleRig.h"

#include "effect/SplitDelay.h"
#include "framework/Parameter.h"
#include "tests/support/ColumnTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace split_delay_test {

using S = SplitDelay_c;

// The splitter with its three outputs: the chain ("EffBuf1"), the leak
// ("EffBuf3") and the host output ("OutBuf").
struct Rig {
    FakeEffectHost fx;
    FakePartHost host;
    SplitDelay_c m;
    ParaSet_c* table = nullptr;
    InBuffer2_c in, chain, leak, dry;
    Stereo outChain, outLeak, outDry;

    explicit Rig(float rate = 44100.0f)
    {
        initAudioCopyBuffers();
        for (InBuffer2_c* b : { &in, &chain, &leak, &dry })
            EXPECT_TRUE(b->create("buf", MaxBlockSize, 2, NullBuffer, false, true));
        fx.rate = rate;
        host.registerPart(&m);
        m.setSynthPtr(&host);
        m.getParaSetPtr(&table, 1);
        m.create(&host, nullptr);
        m.setSampleRate(rate);
        m.create(&fx, 0);
        m.setInBuf(&in);
        m.setOutBufFixed(&chain, &leak);
        m.setOutBuf3(&dry);
        // Cutoff fully open, no leak modulation, all through the chain.
        fx.setMod(0, 1.0f);
        fx.setMod(1, 0.0f);
        fx.setMod(2, 0.0f);
    }

    void run(const Stereo& input)
    {
        const int frames = static_cast<int>(input.l.size());
        for (int at = 0; at < frames; at += MaxBlockSize) {
            const int k = std::min(MaxBlockSize, frames - at);
            for (InBuffer2_c* b : { &in, &chain, &leak, &dry })
                b->prepCycle(k);
            float *l = nullptr, *r = nullptr;
            EXPECT_TRUE(in.wantWriteStereo(&l, &r));
            for (int i = 0; i < k; ++i) {
                l[i] = input.l[at + i];
                r[i] = input.r[at + i];
            }
            in.doneWriteStereo();
            m.render(true, k);
            collect(chain, outChain, k);
            collect(leak, outLeak, k);
            collect(dry, outDry, k);
        }
    }

    static void collect(InBuffer2_c& b, Stereo& s, int k)
    {
        float *l = nullptr, *r = nullptr;
        if (b.getWriteState() == InBuffer2_c::NothingWritten || !b.wantReadStereo(&l, &r)) {
            s.l.insert(s.l.end(), k, 0.0f);
            s.r.insert(s.r.end(), k, 0.0f);
            return;
        }
        s.l.insert(s.l.end(), l, l + k);
        s.r.insert(s.r.end(), r, r + k);
    }
};

int firstNonZero(const std::vector<float>& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] != 0.0f)
            return static_cast<int>(i);
    return -1;
}

TEST(SplitDelay, ParameterTable)
{
    Rig rig;
    Parameter_c* p = rig.m.getRenderParaPtr(0);
    ASSERT_NE(p, nullptr);
    expectColumns(p,
        {
            // column, name, low, high, default (volumes in fifths of a dB,
            // one below the range for minus infinity)
            { S::Version, "Version", 200, 9900, 200 },
            { S::Cutoff, "Cutoff", 0, 1000, 1000 },
            { S::Leak, "Leak", 0, 1000, 1000 },
            { S::Bypass, "Bypass", 0, 1000, 0 },
            { S::InputVol, "Input Vol.", -121, 120, 0 },
            { S::VUMeter, "VU Meter", 0, 100, 0 },
            { S::StereoWidth, "Stereo Width", 0, 100, 100 },
        });
    EXPECT_FLOAT_EQ(p[S::InputVol].getVol(), 1.0f);
    EXPECT_EQ(rig.m.getChunkId(), 0x56534430); // 'VSD0'
}

TEST(SplitDelay, LinesHoldTheLatency)
{
    EXPECT_EQ(Rig(44100.0f).m.getLineLength(), 2205);
    EXPECT_EQ(Rig(48000.0f).m.getLineLength(), 2400);
    EXPECT_EQ(Rig(8000.0f).m.getLineLength(), 400);
    EXPECT_EQ(Rig(11025.0f).m.getLineLength(), 551);
}

TEST(SplitDelay, DryPathComesOutOneLineLaterWithoutGainOrWidth)
{
    Rig rig;
    rig.fx.setMod(2, 1.0f); // dry share 1
    rig.m.setParaVal(0, S::InputVol, 30); // +6 dB, not on the dry path
    rig.m.setParaVal(0, S::StereoWidth, 0);
    // A while of silence, then a click.
    rig.run(silence(64 * 40));
    const size_t start = rig.outDry.l.size();
    rig.run(impulse(4096, 0.5f, -0.25f));
    const std::vector<float> dl(rig.outDry.l.begin() + start, rig.outDry.l.end());
    const std::vector<float> dr(rig.outDry.r.begin() + start, rig.outDry.r.end());
    EXPECT_EQ(firstNonZero(dl), 2205);
    EXPECT_FLOAT_EQ(dl[2205], 0.5f);
    EXPECT_FLOAT_EQ(dr[2205], -0.25f);
    // Dry share 1: nothing into the chain, no leak.
    for (size_t i = start; i < rig.outChain.l.size(); ++i) {
        ASSERT_EQ(rig.outChain.l[i], 0.0f);
        ASSERT_EQ(rig.outLeak.l[i], 0.0f);
    }
}

TEST(SplitDelay, ChainPathAtOnceAndNoDryAtDryShareZero)
{
    Rig rig;
    rig.run(silence(64 * 40)); // the cutoff settles open
    const size_t start = rig.outChain.l.size();
    rig.run(impulse(4096, 1.0f, 0.0f));
    EXPECT_NE(rig.outChain.l[start], 0.0f);
    EXPECT_EQ(firstNonZero(rig.outDry.l), -1);
    EXPECT_EQ(firstNonZero(rig.outDry.r), -1);
}

TEST(SplitDelay, WidthZeroMixesBothChannelsWithTheGain)
{
    Rig rig;
    rig.m.setParaVal(0, S::StereoWidth, 0);
    rig.m.setParaVal(0, S::InputVol, 30); // +6 dB
    const float g = rig.m.getRenderParaPtr(0)[S::InputVol].getVol();
    EXPECT_NEAR(g, 2.0f, 0.01f);
    // A steady input through the open low-pass settles at its own level.
    Stereo in = silence(64 * 200);
    for (size_t i = 0; i < in.l.size(); ++i) {
        in.l[i] = 0.4f;
        in.r[i] = 0.2f;
    }
    rig.run(in);
    EXPECT_NEAR(rig.outChain.l.back(), 0.3f * g, 1e-4);
    EXPECT_NEAR(rig.outChain.r.back(), 0.3f * g, 1e-4);
}

TEST(SplitDelay, LeakPassesWhatTheLowPassRemovedOneLineLater)
{
    Rig rig;
    rig.fx.setMod(0, 0.0f); // cutoff closed as far as it goes
    rig.fx.setMod(1, 1.0f); // full leak
    const int n = 64 * 300;
    const Stereo in = tone(n, 10000.0, 0.5f);
    rig.run(in);
    // At 10 kHz nearly everything is above the cutoff: chain + leak
    // (one line later) give back the input.
    for (int i = n - 1000; i < n; ++i)
        EXPECT_NEAR(rig.outLeak.l[i] + 0.0f, in.l[i - 2205] - 0.0f, 0.02f) << i;
}

TEST(SplitDelay, MeterShowsTheWidenedInputAfterTheLatency)
{
    Rig rig;
    Stereo in = silence(64 * 80);
    for (size_t i = 0; i < in.l.size(); ++i)
        in.l[i] = 0.8f;
    rig.run(in);
    ASSERT_FALSE(rig.fx.cmds.empty());
    EXPECT_EQ(rig.fx.cmds.front().command, 28);
    EXPECT_EQ(rig.fx.cmds.front().b, S::VUMeter);
    EXPECT_EQ(rig.fx.cmds.front().value, 0.0); // nothing through the line yet
    EXPECT_EQ(rig.fx.cmds.back().value, 0.75); // 0.8 arrived 2205 frames later
}

// The splitter is where the input enters the chain: a sample that is not a
// number counts as silence there, so no path carries it and none keeps it.
TEST(SplitDelay, NonFiniteInputCountsAsSilence)
{
    for (const float h : { std::nanf(""), INFINITY, -INFINITY }) {
        Rig rig;
        rig.fx.setMod(0, 0.3f);
        rig.fx.setMod(1, 1.0f);
        rig.fx.setMod(2, 0.5f);
        Stereo in = tone(4410, 1000.0, 0.5f);
        in.l[100] = h;
        in.r[1000] = h;
        rig.run(in);
        rig.run(silence(44100));
        for (const Stereo* s : { &rig.outChain, &rig.outLeak, &rig.outDry }) {
            EXPECT_EQ(firstNonFinite(*s), -1) << h;
            EXPECT_EQ(peakFrom(s->l, s->l.size() - 64), 0.0f) << h;
            EXPECT_EQ(peakFrom(s->r, s->r.size() - 64), 0.0f) << h;
        }
        EXPECT_GT(peakFrom(rig.outDry.l, 2205), 0.2f) << h;
    }
}

TEST(SplitDelay, WithoutLinesNothingIsWritten)
{
    Rig rig;
    rig.m.freeBuffer();
    EXPECT_FALSE(rig.m.getFlagReady());
    rig.run(impulse(256, 1.0f, 1.0f));
    EXPECT_EQ(firstNonZero(rig.outChain.l), -1);
    EXPECT_TRUE(rig.fx.cmds.empty());
}

} // namespace split_delay_test
