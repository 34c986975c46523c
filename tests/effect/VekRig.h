#pragma once

// The effect instrument bound as the effect object binds it, with a probe
// of which modules rendered in each sub-block.
#include "AllocationCount.h"
#include "FakeVekPlugin.h"
#include "ModuleRig.h"

#include "effect/VekGlo.h"
#include "effect/VekInst.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace vek_rig {

constexpr int Block = 64;

// Records, per sub-block, which of the five modules rendered, and refreshes
// the controller values once per 64 frames as the modulation voice does.
class ProbeInst : public VekInst_c {
public:
    using Ran = std::array<bool, Modules>;

    void render(int n) override
    {
        if (inRender)
            inRender(*this);
        if (!probe) {
            VekInst_c::render(n);
            return;
        }
        updateMIDICCValues();
        ccSeen.push_back(getMidiCCValues()->modWheel);
        VariatorBase_c* m[Modules]
            = { &getSplitter(), &getDelay(), &getCycleShaper(), &getChorus(), &getOutputFilter() };
        int runOnBefore[Modules];
        bool onBefore[Modules];
        for (int i = 0; i < Modules; ++i) {
            runOnBefore[i] = m[i]->getRunOn();
            onBefore[i] = m[i]->hasRenderedLast();
        }
        VekInst_c::render(n);
        Ran r;
        for (int i = 0; i < Modules; ++i)
            r[i] = m[i]->hasRenderedLast() || runOnBefore[i] > 0 || (onBefore[i] && m[i]->getRunOn() != 0);
        ran.push_back(r);
        sizes.push_back(n);
    }

    // The frames before sub-block b.
    int frameAt(size_t b) const
    {
        int f = 0;
        for (size_t i = 0; i < b && i < sizes.size(); ++i)
            f += sizes[i];
        return f;
    }

    bool probe = true; // off: renders as the plain instrument, recording nothing
    std::function<void(ProbeInst&)> inRender; // runs first in every sub-block
    std::vector<Ran> ran;
    std::vector<int> sizes; // frames per sub-block: host blocks split at sixteenths
    std::vector<float> ccSeen;
};

// The instrument bound as the effect object binds it.
struct VekRig {
    FakeVekPlugin host;
    VekGlo_c glo;
    ProbeInst ins;
    VekTables tables;
    std::vector<float> outL, outR;
    long allocations = 0; // inside the instrument's blocks

    explicit VekRig(float rate = 44100.0f, bool open = true)
    {
        host.ins = &ins;
        host.fx.rate = rate;
        // Cutoff open, no leak, all through the chain.
        host.fx.setMod(0, 1.0f);
        tables.bind(host, glo, ins, rate);
        ins.setSampleRate(rate);
        ins.getSplitter().setInBuf(&host.inBuf);
        ins.getSplitter().setOutBufFixed(&host.eff1, &host.eff3);
        ins.getSplitter().setOutBuf3(&host.outBuf);
        ins.getDelay().setInBuf(&host.eff1);
        ins.getDelay().setOutBufFixed(&host.eff1, nullptr);
        ins.getCycleShaper().setInBuf(&host.eff1);
        ins.getCycleShaper().setOutBufFixed(&host.eff2, nullptr);
        ins.getChorus().setInBuf(&host.eff2);
        ins.getChorus().setOutBufFixed(&host.eff3, nullptr);
        ins.getOutputFilter().setInBuf(&host.eff3);
        ins.getOutputFilter().setOutBufFixed(&host.outBuf, nullptr);
        if (open)
            ins.create(&host, 0, &glo);
    }
    // Host blocks of one sub-block each, a constant on both channels.
    void run(int blocks, float level)
    {
        for (int b = 0; b < blocks; ++b) {
            std::fill(host.inL, host.inL + Block, level);
            std::fill(host.inR, host.inR + Block, level);
            std::fill(host.outL, host.outL + Block, 0.0f);
            std::fill(host.outR, host.outR + Block, 0.0f);
            const long before = allocationCount();
            ins.processCore(Block);
            allocations += allocationCount() - before;
            outL.insert(outL.end(), host.outL, host.outL + Block);
            outR.insert(outR.end(), host.outR, host.outR + Block);
        }
    }
    // A signal in host blocks of one sub-block each.
    void play(const Stereo& in)
    {
        for (size_t at = 0; at + Block <= in.l.size(); at += Block) {
            std::copy_n(in.l.begin() + static_cast<long>(at), Block, host.inL);
            std::copy_n(in.r.begin() + static_cast<long>(at), Block, host.inR);
            std::fill(host.outL, host.outL + Block, 0.0f);
            std::fill(host.outR, host.outR + Block, 0.0f);
            ins.processCore(Block);
            outL.insert(outL.end(), host.outL, host.outL + Block);
            outR.insert(outR.end(), host.outR, host.outR + Block);
        }
    }
    // The last sub-block in which module i rendered, or -1.
    int lastRan(int i) const
    {
        for (int b = static_cast<int>(ins.ran.size()) - 1; b >= 0; --b)
            if (ins.ran[b][i])
                return b;
        return -1;
    }
    int firstRan(int i) const
    {
        for (size_t b = 0; b < ins.ran.size(); ++b)
            if (ins.ran[b][i])
                return static_cast<int>(b);
        return -1;
    }
};

} // namespace vek_rig
