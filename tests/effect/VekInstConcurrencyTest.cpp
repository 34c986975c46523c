#include "VekRig.h"

#include "effect/WaveROM3C2.h"
#include "framework/AudioThreadMark.h"
#include "framework/ParaSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace {

using namespace vek_rig;

// The audio thread renders the whole chain in host blocks of one sub-block,
// a tone and silence by turns, until told to stop, calling onBlock before
// each block; finish tells whether every sample that came out was finite.
class ChainAudio {
public:
    explicit ChainAudio(VekRig& rig, std::function<void(int)> onBlock = nullptr)
        : thread([this, &rig, onBlock] {
            AudioThreadMark_c mark;
            long t = 0;
            for (int b = 0; !stop.load(); ++b) {
                if (onBlock)
                    onBlock(b);
                const float level = b % 100 < 60 ? 0.5f : 0.0f;
                for (int i = 0; i < Block; ++i, ++t) {
                    rig.host.inL[i] = level * static_cast<float>(std::sin(t * 0.0313));
                    rig.host.inR[i] = level * static_cast<float>(std::sin(t * 0.0231));
                }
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

// A preset load stops the internal note under the program lock (here this
// thread holds it): the audio thread's blocks meanwhile leave the
// sequencers, which that note drives, as they are, and they run on once the
// lock is free.
TEST(VekInstConcurrency, SequencersStandStillWhileALoadHoldsTheProgramLock)
{
    VekRig rig;
    StepSeq_c& seq = *rig.ins.getSeq(1);
    seq.setParaVal(0, StepSeq_c::OpMode, StepSeq_c::ModeModOnly);
    startedRig(rig);
    rig.run(4, 0.5f);
    const auto audioBlocks = [&](int n) {
        std::thread([&] {
            AudioThreadMark_c mark;
            rig.run(n, 0.5f);
        }).join();
    };
    ASSERT_TRUE(rig.ins.getProgramLock().getPermission());
    const int position = seq.getPosition();
    const int step = seq.getCurrentStep();
    ASSERT_GE(position, 0);
    audioBlocks(8);
    EXPECT_EQ(seq.getPosition(), position);
    EXPECT_EQ(seq.getCurrentStep(), step);
    rig.ins.getProgramLock().releasePermission();
    audioBlocks(8);
    EXPECT_NE(seq.getPosition(), position);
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

// A program loaded from the host's thread: the values written under the
// program lock, the after-load handling once it is released, as the
// plug-in object does it.
void loadProgram(VekRig& rig, int i)
{
    VekInst_c& ins = rig.ins;
    ASSERT_TRUE(ins.getProgramLock().getPermission());
    ins.getSplitter().setParaVal(0, SplitDelay_c::InputVol, (i * 37) % 121);
    ins.getSplitter().setParaVal(0, SplitDelay_c::Leak, (i * 101) % 1001);
    ins.getDelay().setParaVal(0, DelayVek_c::SyncLeft, 4 + i % 19);
    ins.getDelay().setParaVal(0, DelayVek_c::Feedback, (i * 13) % 100);
    ins.getDelay().setParaVal(0, DelayVek_c::Wet, (i * 7) % 101);
    ins.getCycleShaper().setParaVal(0, CycleShaper_c::WaveReplace, 127 - i % 2 * 40);
    ins.getChorus().setParaVal(0, ChorusM_c::WetB, (i * 11) % 101);
    ins.getChorus().setParaVal(0, ChorusM_c::TimeB, 100 + (i * 97) % 2001);
    ins.getOutputFilter().setParaVal(0, GloFil2_c::LPResonance, (i * 211) % 1001);
    ins.getOutputFilter().setParaVal(0, GloFil2_c::HPCutoff, (i * 59) % 1001);
    ins.getProgramLock().releasePermission();
    Part_c* modules[] = { &ins.getSplitter(), &ins.getDelay(), &ins.getCycleShaper(), &ins.getChorus(),
        &ins.getOutputFilter() };
    for (Part_c* m : modules)
        m->handlePrgChanged();
}

// The whole chain renders on the audio thread, playing the wave part,
// while the host's thread loads programs and changes the rate, another
// instance of the wave part builds the shared tables for other rates, and
// a learned controller changes the waves on the audio thread.
TEST(VekInstConcurrency, ProgramRateAndWaveChangesWhileTheWholeChainRenders)
{
    WaveROM3C2_c waves(1);
    ParaSet_c* waveTable = nullptr;
    waves.getParaSetPtr(&waveTable, 1);
    waves.create();
    waves.setSampleRate(44100.0f);
    VekRig rig(44100.0f, false);
    rig.host.wave = &waves;
    rig.ins.create(&rig.host, 0, &rig.glo);
    rig.host.fx.setMod(1, 1.0f);
    rig.host.fx.setMod(5, 1.0f);
    rig.ins.getCycleShaper().setFxAmount(1.0f);
    rig.ins.getDelay().setFxAmount(1.0f);

    std::atomic<bool> stop { false };
    std::thread builder([&] {
        WaveROM3C2_c other(1);
        ParaSet_c* table = nullptr;
        other.getParaSetPtr(&table, 1);
        other.create();
        for (int i = 0; !stop.load(); ++i)
            other.setSampleRate(i % 2 ? 48000.0f : 32000.0f);
    });
    {
        ChainAudio audio(startedRig(rig), [&](int b) {
            if (b % 16 == 0)
                waves.setParaVal(0, WaveROM3C2_c::Wave1, (b / 16) % WaveROM3C2_c::WaveCount);
        });
        for (int i = 0; i < 30; ++i) {
            loadProgram(rig, i);
            audio.waitBlocks(3);
            if (i % 3 == 2)
                rig.ins.setSampleRate(i % 2 ? 48000.0f : 44100.0f);
            audio.waitBlocks(3);
        }
        EXPECT_TRUE(audio.finish());
    }
    stop.store(true);
    builder.join();
}

} // namespace
