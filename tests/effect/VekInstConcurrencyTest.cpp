#include "VekRig.h"

#include "framework/AudioThreadMark.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using namespace vek_rig;

// The audio thread renders the whole chain in host blocks of one sub-block,
// sound and silence by turns, until told to stop; false once a sample came
// out that is not a finite number.
class ChainAudio {
public:
    explicit ChainAudio(VekRig& rig)
        : thread([this, &rig] {
            AudioThreadMark_c mark;
            for (int b = 0; !stop.load(); ++b) {
                const float level = b % 100 < 60 ? 0.3f * std::sin(b * 0.1f) : 0.0f;
                std::fill(rig.host.inL, rig.host.inL + Block, level);
                std::fill(rig.host.inR, rig.host.inR + Block, -level);
                std::fill(rig.host.outL, rig.host.outL + Block, 0.0f);
                std::fill(rig.host.outR, rig.host.outR + Block, 0.0f);
                rig.ins.processCore(Block);
                for (int i = 0; i < Block; ++i)
                    if (!std::isfinite(rig.host.outL[i]) || !std::isfinite(rig.host.outR[i]))
                        finite.store(false);
                blocks.fetch_add(1);
            }
        })
    {
    }
    ~ChainAudio() { finish(); }

    bool finish()
    {
        stop.store(true);
        if (thread.joinable())
            thread.join();
        return finite.load();
    }
    // Lets the audio thread run a few blocks.
    void waitBlocks(int n) const
    {
        const long until = blocks.load() + n;
        while (blocks.load() < until)
            std::this_thread::yield();
    }

private:
    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::atomic<long> blocks { 0 };
    std::thread thread;
};

VekRig& startedRig(VekRig& rig)
{
    rig.ins.probe = false;
    rig.ins.startArps();
    rig.ins.processMidiCC(0, 1, 100);
    return rig;
}

// A new rate replaces the controller rings and the modulation delay while
// the audio thread renders; no render reads a ring being replaced.
TEST(VekInstConcurrency, SampleRateChangesWhileTheChainRenders)
{
    VekRig rig;
    ChainAudio audio(startedRig(rig));
    for (int i = 0; i < 40; ++i) {
        rig.ins.setSampleRate(i % 2 ? 48000.0f : 44100.0f);
        audio.waitBlocks(2);
    }
    EXPECT_TRUE(audio.finish());
}

} // namespace
