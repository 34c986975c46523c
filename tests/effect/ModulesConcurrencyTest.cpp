#include "CycleFixture.h"
#include "FakeEffectHost.h"
#include "ModuleRig.h"

#include "effect/ChorusM.h"
#include "effect/CycleShaper.h"
#include "effect/DelayVek.h"
#include "effect/GloFil2.h"
#include "effect/SplitDelay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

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

// A program change clears the lines from the host's thread: the audio
// thread does the clearing itself, at its next sub-block.
TEST(ModulesConcurrency, ProgramChangesClearTheLinesBetweenSubBlocks)
{
    {
        SplitterRig rig;
        writeWhileRendering(rig, [&](int) { rig.m.handlePrgChanged(); });
    }
    {
        DelayRig rig;
        writeWhileRendering(rig, [&](int) { rig.m.handlePrgChanged(); });
    }
    {
        ModuleRig<ChorusM_c> rig(44100.0f);
        rig.set(ChorusM_c::WetA, 50);
        writeWhileRendering(rig, [&](int) { rig.m.handlePrgChanged(); });
    }
    {
        FilterRig rig;
        writeWhileRendering(rig, [&](int) { rig.m.resume(); });
    }
}

// A new rate from another thread: what render reads is written before the
// module lets render in again, or published for render to take.
TEST(ModulesConcurrency, SampleRateChangesWhileRendering)
{
    const auto rate = [](int i) { return i % 2 ? 48000.0f : 44100.0f; };
    {
        SplitterRig rig;
        writeWhileRendering(
            rig, [&](int i) { rig.m.setSampleRate(rate(i)); }, 100);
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
            rig, [&](int i) { rig.m.setSampleRate(rate(i)); }, 100);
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

} // namespace
