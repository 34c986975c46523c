#include "CycleFixture.h"
#include "FakeEffectHost.h"
#include "ModuleRig.h"

#include "effect/ChorusM.h"
#include "effect/CycleShaper.h"
#include "effect/DelayVek.h"
#include "effect/GloFil2.h"
#include "effect/Latency.h"
#include "effect/SplitDelay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Parameter writes on one thread while the audio thread renders and
// switches the module on and off: cached values cross only through what
// render takes once per sub-block.
template <class Rig, class Write> void writeWhileRendering(Rig& rig, Write write, int writes = 400)
{
    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::thread audio([&] {
        Stereo in = silence(64);
        for (int i = 0; i < 64; ++i)
            in.l[i] = in.r[i] = std::sin(i * 0.3f);
        for (int b = 0; !stop.load(); ++b) {
            const Stereo out = rig.run(in, 64, [b](int) { return b % 50 < 40; });
            for (float v : out.l)
                if (!std::isfinite(v))
                    finite.store(false);
        }
    });
    for (int i = 0; i < writes; ++i)
        write(i);
    stop.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());
}

TEST(ModulesConcurrency, ChorusTakesParameterChangesBetweenSubBlocks)
{
    ModuleRig<ChorusM_c> rig(44100.0f);
    writeWhileRendering(rig, [&](int i) {
        rig.m.setBlend((i % 10) / 9.0);
        rig.set(ChorusM_c::TimeB, 100 + (i * 37) % 2000);
        rig.set(ChorusM_c::FeedbackB, (i * 13) % 1000);
        rig.set(ChorusM_c::WetB, i % 101);
    });
}

TEST(ModulesConcurrency, OutputFilterTakesParameterChangesBetweenSubBlocks)
{
    struct Rig : ModuleRig<GloFil2_c> {
        FakeEffectHost fx;
        Rig()
            : ModuleRig(44100.0f)
        {
            m.create(&fx, 3);
        }
    } rig;
    writeWhileRendering(rig, [&](int i) {
        rig.set(GloFil2_c::LPResonance, (i * 7) % 1001);
        rig.set(GloFil2_c::HPResonance, (i * 11) % 1001);
    });
}

struct FilterRig : ModuleRig<GloFil2_c> {
    FakeEffectHost fx;
    FilterRig()
        : ModuleRig(44100.0f)
    {
        m.create(&fx, 3);
        fx.setMod(5, 1.0f);
    }
};

// The splitter with its leak and dry outputs.
struct SplitterRig : ModuleRig<SplitDelay_c> {
    FakeEffectHost fx;
    InBuffer2_c leak, dry;
    SplitterRig()
        : ModuleRig(44100.0f)
    {
        EXPECT_TRUE(leak.create("leak", MaxBlockSize, 2, NullBuffer, false, true));
        EXPECT_TRUE(dry.create("dry", MaxBlockSize, 2, NullBuffer, false, true));
        m.create(&fx, 0);
        m.setOutBufFixed(&out, &leak);
        m.setOutBuf3(&dry);
        extra = { &leak, &dry };
        fx.setMod(0, 0.5f);
        fx.setMod(1, 1.0f);
        fx.setMod(2, 0.5f);
    }
};

struct DelayRig : ModuleRig<DelayVek_c> {
    DelayRig()
        : ModuleRig(44100.0f, true)
    {
        m.setFxAmount(1.0f);
        set(DelayVek_c::Wet, 50);
        set(DelayVek_c::Feedback, 50);
    }
};

// A program change (the delay's fade of its echoes) or a switch-off (the
// lines cleared) asked from the host's thread: the audio thread does the
// work itself, at its next sub-block.
TEST(ModulesConcurrency, ProgramChangesClearTheLinesBetweenSubBlocks)
{
    {
        SplitterRig rig;
        writeWhileRendering(rig, [&](int) { rig.m.initBuffer(); });
    }
    {
        DelayRig rig;
        writeWhileRendering(rig, [&](int i) {
            if (i % 2 == 0)
                rig.m.handlePrgChanged();
            else
                rig.m.initBuffer();
        });
    }
    {
        ModuleRig<ChorusM_c> rig(44100.0f);
        rig.set(ChorusM_c::WetA, 50);
        writeWhileRendering(rig, [&](int) { rig.m.initBuffer(); });
    }
    {
        FilterRig rig;
        writeWhileRendering(rig, [&](int) { rig.m.resume(); });
    }
}

// A new rate from another thread: what render reads is written before the
// module lets render in again, or published for render to take. The
// splitter's and the output filter's program glides, which run for the
// rate's frames, are asked for meanwhile.
TEST(ModulesConcurrency, SampleRateChangesWhileRendering)
{
    const auto rate = [](int i) { return i % 2 ? 48000.0f : 44100.0f; };
    {
        SplitterRig rig;
        writeWhileRendering(
            rig,
            [&](int i) {
                rig.m.handlePrgChanged();
                rig.m.setSampleRate(rate(i));
            },
            100);
    }
    {
        DelayRig rig;
        writeWhileRendering(
            rig, [&](int i) { rig.m.setSampleRate(rate(i)); }, 100);
    }
    {
        ModuleRig<ChorusM_c> rig(44100.0f);
        rig.set(ChorusM_c::WetA, 50);
        writeWhileRendering(
            rig, [&](int i) { rig.m.setSampleRate(rate(i)); }, 100);
    }
    {
        FilterRig rig;
        writeWhileRendering(
            rig,
            [&](int i) {
                rig.m.handlePrgChanged();
                rig.m.setSampleRate(rate(i));
            },
            100);
    }
    {
        // Between the shaping and, below 22 kHz, the pass-through.
        FakeCycleHost fx;
        ModuleRig<CycleShaper_c> rig(44100.0f);
        rig.m.create(&fx, nullptr, CycleShaper_c::ModBase);
        rig.m.setFxAmount(1.0f);
        writeWhileRendering(
            rig, [&](int i) { rig.m.setSampleRate(i % 2 ? 48000.0f : 16000.0f); }, 10);
    }
}

// A sub-block plays with one whole update of the settings: a writer thread
// publishes two consistent sets by turns (the parameters written without
// caching, then one cachePara or its kind), and after every sub-block the
// audio thread finds what render took (`taken`) to be one of the two sets,
// never part of one and part of the other. Sub-blocks of a few frames take
// often; the writer stops after a quarter of a second. A module may play a
// set `waits` frames after it took it.
template <class Rig>
void takesWholeUpdates(
    Rig& rig, std::function<void(int)> publish, std::function<std::vector<double>()> taken, int waits = 0)
{
    Stereo in = silence(3);
    for (int i = 0; i < 3; ++i)
        in.l[i] = in.r[i] = 0.1f * static_cast<float>(i + 1);
    std::vector<double> sets[2];
    for (int k = 0; k < 2; ++k) {
        publish(k);
        for (int frames = 0; frames <= waits; frames += 3)
            rig.run(in, 3);
        sets[k] = taken();
    }
    ASSERT_NE(sets[0], sets[1]);
    std::atomic<bool> stop { false };
    std::atomic<int> subBlocks { 0 };
    int mixed = 0;
    std::vector<double> firstMix;
    std::thread audio([&] {
        while (!stop.load()) {
            rig.run(in, 3);
            const std::vector<double> t = taken();
            if (t != sets[0] && t != sets[1] && mixed++ == 0)
                firstMix = t;
            subBlocks.fetch_add(1);
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
        publish(i % 2);
    stop.store(true);
    audio.join();
    EXPECT_GT(subBlocks.load(), 0);
    EXPECT_EQ(mixed, 0) << "of " << subBlocks.load() << " sub-blocks; the first took "
                        << ::testing::PrintToString(firstMix) << " against "
                        << ::testing::PrintToString(sets[0]) << " and " << ::testing::PrintToString(sets[1]);
}

// Writes a column's stored number without caching it.
template <class Module> void store(Module& m, int column, int raw)
{
    m.getParaPtr(0, column)->setVal(raw);
}

TEST(ModulesConcurrency, ChorusSubBlockTakesOneWholeUpdate)
{
    ModuleRig<ChorusM_c> rig(44100.0f);
    rig.m.setBlend(0.0);
    // Every value render takes differs between the two sets.
    static constexpr int Sets[2][4] = { { 20, 200, 500, 200 }, { 80, 1500, 950, 700 } };
    takesWholeUpdates(
        rig,
        [&](int k) {
            store(rig.m, ChorusM_c::WetA, Sets[k][0]);
            store(rig.m, ChorusM_c::TimeA, Sets[k][1]);
            store(rig.m, ChorusM_c::FeedbackA, Sets[k][2]);
            store(rig.m, ChorusM_c::FreqA, Sets[k][3]);
            rig.m.cachePara(CacheReason_t::ParaChanged, 0, -1);
        },
        [&] {
            return std::vector<double> { rig.m.getWet(), rig.m.getHalfTime(), rig.m.getFeedback(),
                rig.m.getFeedbackFilterCoefficient(), std::fabs(rig.m.getSweepStep(0)) };
        });
}

TEST(ModulesConcurrency, CycleShaperSubBlockTakesOneWholeUpdate)
{
    FakeCycleHost fx;
    ModuleRig<CycleShaper_c> rig(44100.0f);
    rig.m.create(&fx, nullptr, CycleShaper_c::ModBase);
    // Every setting render takes differs between the two sets; the effect's
    // amount is published with them, and a set of a new amount plays one
    // latency after it was taken.
    struct Set {
        int column;
        int raw[2];
    };
    static constexpr Set Sets[] = {
        { CycleShaper_c::Compress, { -50, 60 } },
        { CycleShaper_c::Pitch, { -700, 500 } },
        { CycleShaper_c::Repeat, { 200, 800 } },
        { CycleShaper_c::WaveReplace, { 30, 100 } },
        { CycleShaper_c::EqLowGain, { -40, 70 } },
        { CycleShaper_c::EqHighGain, { 50, -80 } },
        { CycleShaper_c::Fix, { 20, 110 } },
        { CycleShaper_c::LowCut, { 100, 300 } },
        { CycleShaper_c::HighCut, { 900, 600 } },
        { CycleShaper_c::EqLowFreq, { 100, 900 } },
        { CycleShaper_c::EqHighFreq, { 1000, 6000 } },
        { CycleShaper_c::FixNote, { 40, 90 } },
        { CycleShaper_c::Track, { -60, 90 } },
        { CycleShaper_c::SpeedUp, { 300, 900 } },
        { CycleShaper_c::SpeedDown, { 200, 700 } },
        { CycleShaper_c::PlayMode, { 0, 1 } },
    };
    takesWholeUpdates(
        rig,
        [&](int k) {
            for (const Set& s : Sets)
                store(rig.m, s.column, s.raw[k]);
            rig.m.setFxAmount(k == 0 ? 0.7f : 0.9f);
            rig.m.cachePara(CacheReason_t::ParaChanged, 0, -1);
        },
        [&] {
            const CycleShaperChannel_c& c = rig.m.getChannel(1);
            return std::vector<double> { c.compressAmount, c.pitchRatio, c.repeatAmount, c.waveReplaceAmount,
                c.eqLowGain, c.eqHighGain, c.fixAmount, c.longestLength, c.shortestLength, c.eqLowPeriod,
                c.eqHighPeriod, c.fixPeriod, c.trackAmount, c.speedUpFactor, c.speedDownFactor,
                static_cast<double>(c.playMode) };
        },
        latencyFrames(44100.0f));
}

// The splitter and the output filter hand the modulation voice its
// starting values in the same set as render's own.
TEST(ModulesConcurrency, SplitterAndOutputFilterSubBlocksTakeOneWholeUpdate)
{
    {
        SplitterRig rig;
        static constexpr int Sets[2][5] = { { 200, 900, 100, -30, 100 }, { 800, 300, 600, 60, 20 } };
        takesWholeUpdates(
            rig,
            [&](int k) {
                const int columns[] = { SplitDelay_c::Cutoff, SplitDelay_c::Leak, SplitDelay_c::Bypass,
                    SplitDelay_c::InputVol, SplitDelay_c::StereoWidth };
                for (int c = 0; c < 5; ++c)
                    store(rig.m, columns[c], Sets[k][c]);
                rig.m.cachePara(CacheReason_t::ParaChanged, 0, -1);
            },
            [&] {
                const SplitDelay_c::Targets_t& t = rig.m.takeTargets();
                return std::vector<double> { t.cutoff, t.leak, t.dryShare, t.gain, t.width, t.cutoffScale };
            });
    }
    {
        FilterRig rig;
        static constexpr int Sets[2][4] = { { 100, 200, 900, 300 }, { 600, 800, 400, 700 } };
        takesWholeUpdates(
            rig,
            [&](int k) {
                const int columns[] = { GloFil2_c::HPCutoff, GloFil2_c::HPResonance, GloFil2_c::LPCutoff,
                    GloFil2_c::LPResonance };
                for (int c = 0; c < 4; ++c)
                    store(rig.m, columns[c], Sets[k][c]);
                rig.m.cachePara(CacheReason_t::ParaChanged, 0, -1);
            },
            [&] {
                const GloFil2_c::Targets_t& t = rig.m.takeTargets();
                return std::vector<double> { t.hpCutoff, t.hpResonance, t.lpCutoff, t.lpResonance,
                    t.freqScale };
            });
    }
}

} // namespace
