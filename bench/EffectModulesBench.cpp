// The effect modules' render loops over one sub-block of 64 stereo frames.
#include "effect/ChorusM.h"
#include "effect/DelayVek.h"
#include "effect/EffectHost.h"
#include "effect/GloFil2.h"
#include "effect/SplitDelay.h"
#include "framework/InBuffer2.h"
#include "framework/PartHost.h"
#include "framework/Tempo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// One object serves as both part host and effect host. The modules see mid-scale modulation and a
// default-constructed tempo.
class Host : public PartHost_i, public EffectHost_i {
public:
    // There are 23 modulation sources of ten values each, all 0.5. Both getters below return the
    // same row unchecked, so only sources 0 to 22 exist.
    Host()
        : mod(23, std::vector<float>(10, 0.5f))
    {
    }
    // Parameter caching goes straight back to the part that asked for it.
    void cachePara(CacheReason_t reason, int set, Part_c* part, int column) override
    {
        part->cachePara(reason, set, column);
    }
    void updateEditor(Part_c*, int, int, bool, bool) override { }
    void setRoute(Part_c*, int) override { }
    const SongTempo_c& getTempo() const override { return tempo; }
    float getVUSampleRate() override { return 44100.0f; }
    bool holdVUCmdtoGUI(int, int, int, void*, float, tHD_RemoveDouble) override { return true; }
    float* getModValues(int source) override { return mod[source].data(); }
    float* getModSamplesDelayed(int source) override { return mod[source].data(); }
    std::vector<std::vector<float>> mod;
    SongTempo_c tempo;
};

struct Buffers {
    InBuffer2_c in, out, out2, out3;
    Buffers()
    {
        initAudioCopyBuffers();
        for (InBuffer2_c* b : { &in, &out, &out2, &out3 })
            b->create("bench", MaxBlockSize, 2, NullBuffer, false, true);
    }
    // Readies all four buffers for a new cycle, then writes only into in. The left channel is a
    // sine of 0.05 and the right a cosine of 0.031 radians per sample, and their phase runs on
    // from one block to the next, so the input stays continuous.
    void fill(int block)
    {
        for (InBuffer2_c* b : { &in, &out, &out2, &out3 })
            b->prepCycle(MaxBlockSize);
        float *l = nullptr, *r = nullptr;
        in.wantWriteStereo(&l, &r);
        for (int i = 0; i < MaxBlockSize; ++i) {
            l[i] = 0.5f * std::sin(0.05f * (block * MaxBlockSize + i));
            r[i] = 0.5f * std::cos(0.031f * (block * MaxBlockSize + i));
        }
        in.doneWriteStereo();
    }
};

// Shared set-up in a fixed order: host pointer, parameter table pointer, create, then the sample
// rate.
template <class Module> void bind(Module& m, Host& host, ParaSet_c*& table)
{
    m.setSynthPtr(&host);
    m.getParaSetPtr(&table, 1);
    m.create(&host, nullptr);
    m.setSampleRate(44100.0f);
}

// One sub-block of fresh input per iteration.
template <class Module> void run(benchmark::State& state, Buffers& b, Module& m)
{
    // The block counter makes each iteration's input the next stretch of the same continuous
    // signal.
    int block = 0;
    for (auto _ : state) {
        b.fill(block++);
        m.render(MaxBlockSize);
    }
    state.SetItemsProcessed(state.iterations() * MaxBlockSize);
}

void BM_DelayVek(benchmark::State& state)
{
    Host host;
    Buffers b;
    DelayVek_c m;
    ParaSet_c* table = nullptr;
    bind(m, host, table);
    m.setFxAmount(1.0f);
    // Parameter values are written into set 0 after bind and before the first render.
    m.setParaVal(0, DelayVek_c::Wet, 50);
    m.setParaVal(0, DelayVek_c::Feedback, 60);
    m.setInBuf(&b.in);
    // The output buffer is the input buffer itself, so the delay renders in place.
    m.setOutBufFixed(&b.in, nullptr);
    run(state, b, m);
}
BENCHMARK(BM_DelayVek);

void BM_ChorusM(benchmark::State& state)
{
    Host host;
    Buffers b;
    ChorusM_c m;
    ParaSet_c* table = nullptr;
    bind(m, host, table);
    m.setBlend(1.0);
    m.setParaVal(0, ChorusM_c::WetB, 80);
    m.setParaVal(0, ChorusM_c::FeedbackB, 500);
    m.setInBuf(&b.in);
    m.setOutBufFixed(&b.out, nullptr);
    run(state, b, m);
}
BENCHMARK(BM_ChorusM);

void BM_SplitDelay(benchmark::State& state)
{
    Host host;
    Buffers b;
    SplitDelay_c m;
    ParaSet_c* table = nullptr;
    bind(m, host, table);
    // The cast passes the EffectHost_i side of Host, which derives from two interfaces. This
    // second create comes after the one made in bind.
    m.create(static_cast<EffectHost_i*>(&host), 0);
    m.setInBuf(&b.in);
    m.setOutBufFixed(&b.out, &b.out2);
    // Three separate outputs are wired: out, out2 and out3.
    m.setOutBuf3(&b.out3);
    run(state, b, m);
}
BENCHMARK(BM_SplitDelay);

void BM_GloFil2(benchmark::State& state)
{
    Host host;
    Buffers b;
    GloFil2_c m;
    ParaSet_c* table = nullptr;
    bind(m, host, table);
    // The same explicit EffectHost_i create as in SplitDelay, with 3 in place of 0.
    m.create(static_cast<EffectHost_i*>(&host), 3);
    m.setInBuf(&b.in);
    m.setOutBufFixed(&b.out, nullptr);
    run(state, b, m);
}
BENCHMARK(BM_GloFil2);

} // namespace
