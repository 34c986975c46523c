#include "FakeVUHost.h"

#include "effect/VariatorInst.h"
#include "framework/InBuffer2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Counts its renders and start hooks; the fade time is set by the test.
class CountingModule : public VariatorInst_c {
public:
    using VariatorInst_c::render;
    void render(int n) override
    {
        ++renders;
        framesRendered += n;
    }
    float getFadeTime() override { return fade; }
    void startRender() override
    {
        VariatorInst_c::startRender();
        ++starts;
    }

    float fade = 0.1f;
    int renders = 0;
    long long framesRendered = 0;
    int starts = 0;
};

// Sub-blocks rendered after an on-to-off change until the module stops.
int runOnBlocks(CountingModule& m, int n)
{
    EXPECT_TRUE(m.render(true, n));
    const int before = m.renders;
    int blocks = 0;
    while (m.render(false, n)) {
        ++blocks;
        if (blocks > 1000000)
            break;
    }
    EXPECT_EQ(m.renders - before, blocks);
    return blocks;
}

struct RunOnCase {
    float rate;
    float fade;
    int n;
    int blocks;
};

class RunOn : public ::testing::TestWithParam<RunOnCase> { };

TEST_P(RunOn, RendersUntilTheFadeTimeInFramesIsUsedUp)
{
    const RunOnCase c = GetParam();
    CountingModule m;
    m.setSampleRate(c.rate);
    m.fade = c.fade;
    EXPECT_EQ(runOnBlocks(m, c.n), c.blocks);
    // Off with nothing left: no render, however often it is asked.
    const int renders = m.renders;
    EXPECT_FALSE(m.render(false, c.n));
    EXPECT_EQ(m.renders, renders);
}

INSTANTIATE_TEST_SUITE_P(Modules, RunOn,
    ::testing::Values(RunOnCase { 44100.0f, 0.1f, 64, 69 }, // 4410 frames
        RunOnCase { 48000.0f, 0.5f, 64, 375 }, // exactly 24000 frames
        RunOnCase { 44100.0f, 0.1f, 7, 630 }, // 4410 / 7 exactly
        RunOnCase { 44100.0f, 0.055f, 64, 38 })); // the splitter: 2425 frames

TEST(VariatorBase, NoFadeTimeStopsAtOnce)
{
    // The counter is 0 after the reload: even the switch-off block is silent.
    CountingModule m;
    m.setSampleRate(44100.0f);
    m.fade = 0.0f;
    EXPECT_TRUE(m.render(true, 64));
    EXPECT_FALSE(m.render(false, 64));
}

TEST(VariatorBase, StartHookOnlyAfterTheRunOnRanOut)
{
    CountingModule m;
    m.setSampleRate(44100.0f);
    m.render(true, 64);
    EXPECT_EQ(m.starts, 1);
    EXPECT_TRUE(m.isStarted());
    m.render(true, 64);
    EXPECT_EQ(m.starts, 1);

    // Back on during the run-on: no start hook.
    m.render(false, 64);
    m.render(false, 64);
    m.render(true, 64);
    EXPECT_EQ(m.starts, 1);

    // Back on after the run-on ran out: the hook runs.
    while (m.render(false, 64)) { }
    m.render(true, 64);
    EXPECT_EQ(m.starts, 2);
}

TEST(VariatorBase, HugeFadeTimeKeepsRenderingInsteadOfWrapping)
{
    CountingModule m;
    m.setSampleRate(44100.0f);
    m.fade = 360000.0f * 2; // more frames than an int holds
    m.render(true, 64);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(m.render(false, 64));
    EXPECT_GT(m.getRunOn(), INT_MAX / 2);
}

// Logs the frames it renders and those where it starts, the frame of the
// coming call set by the test.
class LoggingModule : public VariatorInst_c {
public:
    using VariatorInst_c::render;
    void render(int n) override
    {
        for (int i = 0; i < n; ++i)
            frames.push_back(at + i);
    }
    float getFadeTime() override { return fade; }
    void startRender() override
    {
        VariatorInst_c::startRender();
        starts.push_back(at);
    }

    float fade = 0.0f;
    long at = 0;
    std::vector<long> frames;
    std::vector<long> starts;
};

struct FrameCase {
    const char* name;
    float rate;
    float fades[3];
    int most; // frames a call may take at most
    std::vector<std::pair<long, long>> on; // [from, to) where the first module is switched on
    unsigned sparse; // 0, or the seed of single on-frames, one in 40 on average
};

void PrintTo(const FrameCase& c, std::ostream* out)
{
    *out << c.name;
}

class FrameByFrame : public ::testing::TestWithParam<FrameCase> { };

// Three modules in a chain, the first switched frame by frame: cut where
// framesAlike tells (and at most `most` frames a call), each renders the
// same frames and starts at the same frames as when every frame is a call
// of its own, and ends in the same state.
TEST_P(FrameByFrame, CutWhereFramesAlikeTellsTheyRenderAsFrameByFrame)
{
    const FrameCase c = GetParam();
    constexpr long Frames = 3000;
    std::vector<bool> on(Frames, false);
    for (const auto& [from, to] : c.on)
        for (long f = from; f < to && f < Frames; ++f)
            on[static_cast<size_t>(f)] = true;
    for (unsigned s = c.sparse, f = 0; s != 0 && f < Frames; ++f) {
        s = s * 1664525u + 1013904223u;
        if ((s >> 8) % 40 == 0)
            on[f] = true;
    }
    LoggingModule single[3], cut[3];
    for (int k = 0; k < 3; ++k)
        for (LoggingModule* m : { &single[k], &cut[k] }) {
            m->setSampleRate(c.rate);
            m->fade = c.fades[k];
        }
    for (long f = 0; f < Frames; ++f) {
        bool r = on[static_cast<size_t>(f)];
        for (LoggingModule& m : single) {
            m.at = f;
            r = m.render(r, 1);
        }
    }
    int calls = 0;
    for (long f = 0; f < Frames; ++calls) {
        const int most = static_cast<int>(std::min<long>(c.most, Frames - f));
        int n = cut[0].framesAlike([&](int i) { return on[static_cast<size_t>(f + i)]; }, most);
        bool r = cut[0].rendersNext(on[static_cast<size_t>(f)]);
        for (int k = 1; k < 3; ++k) {
            n = cut[k].framesAlike(r, n);
            r = cut[k].rendersNext(r);
        }
        ASSERT_GE(n, 1);
        int lastOn = n - 1;
        while (lastOn >= 0 && !on[static_cast<size_t>(f + lastOn)])
            --lastOn;
        for (LoggingModule& m : cut)
            m.at = f;
        r = cut[0].renderTo(lastOn, n);
        r = cut[1].render(r, n);
        cut[2].render(r, n);
        f += n;
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(single[k].frames.empty()) << "module " << k;
        EXPECT_EQ(cut[k].frames, single[k].frames) << "module " << k;
        EXPECT_EQ(cut[k].starts, single[k].starts) << "module " << k;
        EXPECT_EQ(cut[k].getRunOn(), single[k].getRunOn()) << "module " << k;
        EXPECT_EQ(cut[k].hasRenderedLast(), single[k].hasRenderedLast()) << "module " << k;
    }
    // The calls take whole stretches where nothing switches.
    EXPECT_LT(calls, Frames / 4);
}

// At 44.1 kHz 0.0005 s runs on for 22 frames, 0.001 s for 44 and 0.0003 s
// for 13: run-ons end inside the calls. Bursts end and start again inside
// the first module's run-on, on the frame after it ran out, and later.
INSTANTIATE_TEST_SUITE_P(Switching, FrameByFrame,
    ::testing::Values(
        FrameCase { "bursts", 44100.0f, { 0.0005f, 0.001f, 0.0003f }, 64,
            { { 5, 130 }, { 140, 141 }, { 163, 164 }, { 186, 190 }, { 400, 1000 }, { 2000, 2001 } }, 0 },
        FrameCase { "bursts_odd_calls", 44100.0f, { 0.0005f, 0.001f, 0.0003f }, 37,
            { { 5, 130 }, { 140, 141 }, { 163, 164 }, { 186, 190 }, { 400, 1000 }, { 2000, 2001 } }, 0 },
        FrameCase { "single_frames", 44100.0f, { 0.0005f, 0.001f, 0.0003f }, 64, {}, 7 },
        FrameCase { "no_run_on_in_the_middle", 48000.0f, { 0.0005f, 0.0f, 0.001f }, 64, {}, 11 },
        FrameCase { "run_ons_longer_than_a_call", 44100.0f, { 0.055f, 0.01f, 0.002f }, 64,
            { { 0, 64 }, { 100, 101 }, { 2600, 2610 } }, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VariatorBase, ProgramChangeReachesInitBuffer)
{
    struct Clearing : VariatorBase_c {
        int clears = 0;
        void initBuffer() override { ++clears; }
    } m;
    m.handlePrgChanged();
    EXPECT_EQ(m.clears, 1);
}

TEST(VariatorBase, RenderIIAndBypassFollowTheInputsWriteState)
{
    initAudioCopyBuffers();
    InBuffer2_c in;
    InBuffer2_c out;
    ASSERT_TRUE(in.create("in", MaxBlockSize, 2, NullBuffer, false, true));
    ASSERT_TRUE(out.create("out", MaxBlockSize, 2, NullBuffer, false, true));
    CountingModule m;
    m.setSampleRate(44100.0f);
    m.fade = 0.0f;
    m.setInBuf(&in);
    m.setOutBufFixed(&out, nullptr);

    in.prepCycle(16);
    out.prepCycle(16);
    m.renderII(16);
    EXPECT_EQ(m.renders, 0);
    m.bypass(16);
    EXPECT_EQ(out.getWriteState(), InBuffer2_c::NothingWritten);

    float* l = nullptr;
    float* r = nullptr;
    ASSERT_TRUE(in.wantWriteStereo(&l, &r));
    for (int i = 0; i < 16; ++i) {
        l[i] = 0.25f;
        r[i] = -0.5f;
    }
    in.doneWriteStereo();
    m.renderII(16);
    EXPECT_EQ(m.renders, 1);
    m.bypass(16);
    ASSERT_TRUE(out.wantReadStereo(&l, &r));
    EXPECT_FLOAT_EQ(l[15], 0.25f);
    EXPECT_FLOAT_EQ(r[15], -0.5f);
}

TEST(VariatorInst, ExternalModulationTakesOnlyValidSources)
{
    CountingModule m;
    float a[10] = {};
    float b[10] = {};
    m.setExtModSampleAdr(4, a);
    m.setExtModSampleAdr(-1, a);
    m.setExtModSampleAdr(1, nullptr);
    EXPECT_FALSE(m.hasExtMod());
    EXPECT_EQ(m.getExtModCount(), 0);

    m.setExtModSampleAdr(2, a);
    m.setExtModSampleAdr(0, b);
    EXPECT_TRUE(m.hasExtMod());
    EXPECT_EQ(m.getExtModCount(), 3);
    m.prepExtMod();
    EXPECT_EQ(m.getExtModWork(0), b);
    EXPECT_EQ(m.getExtModWork(1), nullptr);
    EXPECT_EQ(m.getExtModWork(2), a);
    EXPECT_EQ(m.getExtModPos(), 0);
}

TEST(VariatorInst, WritersPutDryPlusWet)
{
    CountingModule m;
    float buf[2] = { 1.0f, 1.0f };
    float* p = buf;
    m.writeOutDW(p, 0.25f, 0.5f);
    m.writeOutDWR(p, 0.25f, 0.5f);
    EXPECT_FLOAT_EQ(buf[0], 1.75f);
    EXPECT_FLOAT_EQ(buf[1], 0.75f);
    EXPECT_EQ(p, buf + 2);
}

// ---- Meter driver ----

struct MeterCase {
    int steps;
    float level;
    double value;
};

class MeterSteps : public ::testing::TestWithParam<MeterCase> { };

TEST_P(MeterSteps, QuantisesThePeak)
{
    const MeterCase c = GetParam();
    FakeVUHost host;
    VUDriver_c vu(&host, nullptr, 5, c.steps);
    vu.updateVU(c.level, 64);
    ASSERT_EQ(host.cmds.size(), 1u);
    EXPECT_FLOAT_EQ(host.cmds[0].valueAtSend, c.value);
}

INSTANTIATE_TEST_SUITE_P(Levels, MeterSteps,
    ::testing::Values(MeterCase { 4, 1.0f, 1.0 }, MeterCase { 4, 3.0f, 1.0 }, MeterCase { 4, 0.71f, 0.75 },
        MeterCase { 4, 0.70999f, 0.5 }, MeterCase { 4, 0.5f, 0.5 }, MeterCase { 4, 0.25f, 0.25 },
        MeterCase { 4, 0.2499f, 0.0 }, MeterCase { 4, -1.0f, 0.0 }, MeterCase { 8, 0.015625f, 0.125 },
        MeterCase { 8, 0.015f, 0.0 }, MeterCase { 12, 1.0f, 1.0 }, MeterCase { 12, 0.015625f, 5.0 / 12 },
        MeterCase { 0, 0.5f, 0.0 }, MeterCase { 0, 1.0f, 1.0 })); // steps below 1 count as 1

TEST(VUDriver, SendsCommand28WithTheValueEvery0_2s)
{
    FakeVUHost host(44100.0f);
    int partTag = 0;
    Part_c* part = reinterpret_cast<Part_c*>(&partTag);
    VUDriver_c vu(&host, part, 5, 4);
    vu.updateVU(0.0f, 64);
    ASSERT_EQ(host.cmds.size(), 1u);
    const FakeVUHost::Cmd c = host.cmds[0];
    EXPECT_EQ(c.command, 28);
    EXPECT_EQ(c.a, 0);
    EXPECT_EQ(c.b, 5);
    EXPECT_EQ(c.p, part);
    EXPECT_EQ(c.mode, HD_RemoveEqual);
    EXPECT_EQ(c.valueAtSend, 0.0);

    // 8820 frames between sends: the next one after 138 sub-blocks of 64.
    int blocks = 0;
    while (host.cmds.size() == 1 && blocks < 1000) {
        vu.idleVU(64);
        ++blocks;
    }
    EXPECT_EQ(blocks, 138);
}

TEST(VUDriver, HoldsThePeakThenDecaysPerSubBlock)
{
    FakeVUHost host(44100.0f);
    VUDriver_c vu(&host, nullptr, 5, 4);
    vu.updateVU(0.8f, 64);
    EXPECT_EQ(host.cmds.back().valueAtSend, 0.75);
    // Held for 8820 frames: 137 further sub-blocks keep it.
    for (int i = 0; i < 137; ++i)
        vu.idleVU(64);
    EXPECT_FLOAT_EQ(vu.getPeak(), 0.8f);
    vu.idleVU(64);
    EXPECT_FLOAT_EQ(vu.getPeak(), 0.72f);
    vu.idleVU(64);
    EXPECT_FLOAT_EQ(vu.getPeak(), 0.648f);

    // A lower level neither replaces the peak nor restarts the hold.
    const size_t sent = host.cmds.size();
    vu.updateVU(0.3f, 64);
    EXPECT_NEAR(vu.getPeak(), 0.5832f, 1e-6);
    EXPECT_EQ(host.cmds.size(), sent);

    // A higher one is sent in the same sub-block and held again.
    vu.updateVU(1.0f, 64);
    ASSERT_EQ(host.cmds.size(), sent + 1);
    EXPECT_EQ(host.cmds.back().valueAtSend, 1.0);
    EXPECT_EQ(vu.getHoldCountdown(), 8820 - 64);
}

TEST(VUDriver, DecaysToExactSilenceAndCountdownsStayBounded)
{
    FakeVUHost host(44100.0f);
    VUDriver_c vu(&host, nullptr, 5, 4);
    vu.updateVU(1.0f, 64);
    for (int i = 0; i < 2000000; ++i)
        vu.idleVU(64);
    EXPECT_EQ(vu.getPeak(), 0.0f);
    EXPECT_EQ(vu.getMeterValue(), 0.0);
    EXPECT_LE(vu.getHoldCountdown(), 0);
    EXPECT_GT(vu.getHoldCountdown(), INT_MIN / 2);
}

TEST(VUDriver, WithoutPlugInDoesNothing)
{
    VUDriver_c vu(nullptr, nullptr, -3, 4);
    vu.updateVU(1.0f, 64);
    vu.idleVU(64);
    EXPECT_EQ(vu.getPeak(), 0.0f);
    EXPECT_EQ(vu.getParaIdx(), 0);
}

} // namespace
