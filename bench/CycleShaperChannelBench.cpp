/*
 * Times one CycleShaperChannel_c on a fixed 44,100-sample input, read block by block. One
 * benchmark runs analysis alone with playback held off, the other runs analysis and rendering in
 * each of three play modes. BenchHost supplies neutral modulation and signal builds an input that
 * is the same on every run.
 */
#include "effect/CycleHost.h"
#include "effect/CycleShaperChannel.h"
#include "foundation/BlockSize.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Neutral modulation: unity gains, everything else 0.
class BenchHost : public CycleHost_i {
public:
    BenchHost()
    {
        for (int d = 0; d < 32; ++d)
            for (int i = 0; i < 10; ++i)
                values[d][i] = (d == 7 || d == 12 || d == 14) ? 1.0f : 0.0f;
    }
    // Sources 0 to 31 get their row of ten values; any other index gets nullptr.
    const float* getModSamplesDelayed(int d) override { return d >= 0 && d < 32 ? values[d] : nullptr; }
    int getNoteNr(float) override { return 60; }
    float values[32][10];
};

std::vector<float> signal(int kind)
{
    std::vector<float> v(44100);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = kind == 0 ? 0.5f * (float)std::sin(2.0 * std::numbers::pi * 441.0 * i / 44100.0 + 0.3)
                         : 0.5f * u(rng);
    return v;
}

// One channel's input work per sample: ring, detection, cycle records.
void CycleAnalysis(benchmark::State& state)
{
    BenchHost host;
    CycleShaperChannel_c ch;
    ch.create(0, nullptr, &host, 7);
    ch.setSampleRate(44100.0f);
    auto in = signal((int)state.range(0));
    std::vector<float> out(MaxBlockSize);
    size_t at = 0;
    for (auto _ : state) {
        ch.analyze(in.data() + at, MaxBlockSize);
        // Playback off: only the write counter moves on.
        ch.playMode = CycleShaperChannel_c::Locked;
        // These are set after analyze and before render in every iteration, so render sees them
        // whatever analyze left behind.
        ch.longestLength = 0.0f;
        ch.render(out.data(), MaxBlockSize);
        // The wrap keeps at below the size minus one block, so each block read from at stays
        // inside the buffer.
        at = (at + MaxBlockSize) % (in.size() - MaxBlockSize);
    }
    state.SetItemsProcessed(state.iterations() * MaxBlockSize);
}
// Arg 0 measures the sine input, Arg 1 the noise.
BENCHMARK(CycleAnalysis)->Arg(0)->Arg(1);

// Analysis and playback of one channel in each play mode.
void CycleAnalysisAndPlayback(benchmark::State& state)
{
    BenchHost host;
    CycleShaperChannel_c ch;
    ch.create(0, nullptr, &host, 7);
    ch.setSampleRate(44100.0f);
    // Set once before the loop, unlike CycleAnalysis, which rewrites it on every block.
    ch.longestLength = 1e6f;
    ch.playMode = (int)state.range(0);
    auto in = signal(0);
    std::vector<float> out(MaxBlockSize);
    size_t at = 0;
    for (auto _ : state) {
        ch.analyze(in.data() + at, MaxBlockSize);
        ch.render(out.data(), MaxBlockSize);
        benchmark::DoNotOptimize(out.data());
        at = (at + MaxBlockSize) % (in.size() - MaxBlockSize);
    }
    state.SetItemsProcessed(state.iterations() * MaxBlockSize);
}
BENCHMARK(CycleAnalysisAndPlayback)->Arg(0)->Arg(1)->Arg(2);

} // namespace
