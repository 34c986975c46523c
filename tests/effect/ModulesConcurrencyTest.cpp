#include "FakeEffectHost.h"
#include "ModuleRig.h"

#include "effect/ChorusM.h"
#include "effect/GloFil2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// Parameter writes on one thread while the audio thread renders and
// switches the module on and off: cached values cross only through what
// render takes once per sub-block.
template <class Rig, class Write> void writeWhileRendering(Rig& rig, Write write)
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
    for (int i = 0; i < 400; ++i)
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

} // namespace
