#pragma once

// A stand-in for the effect object, and the binding of the effect's parts to
// it, for the tests of the effect instrument and the modulation voice.
#include "../framework/FakeInstrumentHost.h"
#include "../framework/FakeToneHost.h"
#include "CycleFixture.h"
#include "FakeEffectHost.h"
#include "FakeStepSeq.h"

#include "effect/VekGlo.h"
#include "effect/VekHost.h"
#include "effect/VekInst.h"
#include "effect/VekTone.h"
#include "framework/InBuffer2.h"
#include "framework/ParaSet.h"

#include <vector>

// The effect object as far as the effect instrument and the modulation voice
// need it: the instrument's, the parts' and the sequencers' host, the
// modules' and the voice's hosts, the five buffers, host input and output
// arrays.
class FakeVekPlugin : public FakeInstrumentHost, public FakeSeqHost, public VekHost_i, public VekToneHost_i {
public:
    FakeVekPlugin()
    {
        initAudioCopyBuffers();
        EXPECT_TRUE(inBuf.create("InBuf", MaxBlockSize, 2, NullBuffer));
        EXPECT_TRUE(outBuf.create("OutBuf", MaxBlockSize, 2, NullBuffer));
        for (InBuffer2_c* b : { &eff1, &eff2, &eff3 })
            EXPECT_TRUE(b->create("EffBuf", MaxBlockSize, 2, NullBuffer, false, true));
        float* out[2] = { outL, outR };
        outBuf.setBufPtr(out);
        readPos[0] = inL;
        readPos[1] = inR;
    }

    // The note table's count of held notes.
    int noteOn(int i, NoteC_c note, NoteC_c unfolded) override
    {
        if (ins != nullptr)
            ins->setHeldNotes(ins->getHeldNotes() + 1);
        entryDuringNotes.push_back(entry);
        return FakeInstrumentHost::noteOn(i, note, unfolded);
    }
    void noteOff(int i, NoteC_c note) override
    {
        if (ins != nullptr)
            ins->setHeldNotes(ins->getHeldNotes() - 1);
        entryDuringNotes.push_back(entry);
        FakeInstrumentHost::noteOff(i, note);
    }
    bool getPosInBar(int* barFrames, int* posFrames, int* numerator, int* denominator, int* bar) override
    {
        return FakeInstrumentHost::getPosInBar(barFrames, posFrames, numerator, denominator, bar);
    }
    void prepCycleBuffers(int n, bool perVoice) override
    {
        if (!perVoice)
            for (InBuffer2_c* b : { &inBuf, &eff1, &eff2, &eff3, &outBuf })
                b->prepCycle(n);
    }
    float** getInputReadPos(int channel) override
    {
        return channel == 0 || channel == 1 ? &readPos[channel] : nullptr;
    }
    void incOffs(InBuffer2_c* b, int n) override { b->incOffs(n); }
    void resetOffs(InBuffer2_c* b) override { b->resetOffs(); }

    InstrumentHost_i* getInstrumentHost() override { return this; }
    EffectHost_i* getEffectHost() override { return &fx; }
    CycleHost_i* getCycleHost() override { return &cycle; }
    WaveROM3C2_c* getWavePart() override { return wave; }
    InBuffer2_c* getChainInBuf() override { return &inBuf; }
    InBuffer2_c* getChainOutBuf() override { return &outBuf; }
    void raiseAudioEntry() override { ++entry; }
    void lowerAudioEntry() override { --entry; }

    ToneHost_i* getToneHost() override { return &tone; }
    VekInst_c* getVekInstrument(int i) override { return i == 0 ? ins : nullptr; }

    FakeEffectHost fx;
    FakeCycleHost cycle;
    FakeToneHost tone;
    InBuffer2_c inBuf, eff1, eff2, eff3, outBuf;
    float inL[MaxBlockSize] = {}, inR[MaxBlockSize] = {};
    float outL[MaxBlockSize] = {}, outR[MaxBlockSize] = {};
    float* readPos[2] = {};
    VekInst_c* ins = nullptr;
    WaveROM3C2_c* wave = nullptr; // what the cycle shaper plays, when set
    int entry = 0;
    std::vector<int> entryDuringNotes;
};

// One part bound to the stand-in with a table of its own.
inline void bindVekPart(FakeVekPlugin& host, Part_c& p, ParaSet_c** table, float rate)
{
    host.registerPart(&p);
    p.setSynthPtr(&host);
    p.getParaSetPtr(table, 1);
    p.create(&host, nullptr);
    p.setSampleRate(rate);
}

// The global part and every part of the instrument (modules, chord memory,
// sequencers), bound as the effect object binds them.
struct VekTables {
    ParaSet_c* glo = nullptr;
    ParaSet_c* modules[VekInst_c::Modules] = {};
    ParaSet_c* seqs[InstrumentWithSeq_c::Slots] = {};
    ParaSet_c* chord = nullptr;

    void bind(FakeVekPlugin& host, VekGlo_c& glo_, VekInst_c& ins, float rate)
    {
        bindVekPart(host, glo_, &glo, rate);
        Part_c* parts[VekInst_c::Modules] = { &ins.getSplitter(), &ins.getDelay(), &ins.getCycleShaper(),
            &ins.getChorus(), &ins.getOutputFilter() };
        for (int i = 0; i < VekInst_c::Modules; ++i)
            bindVekPart(host, *parts[i], &modules[i], rate);
        bindVekPart(host, ins.getChordMem(), &chord, rate);
        for (int i = 0; i < InstrumentWithSeq_c::Slots; ++i)
            if (StepSeq_c* s = ins.getSeq(i))
                bindVekPart(host, *s, &seqs[i], rate);
    }
};
