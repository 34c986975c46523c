#include "effect/WaveROM3C2.h"
#include "framework/ParaSet.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// One wave part as the effect holds it, built at 44,100 Hz.
struct Waves {
    Waves()
    {
        part = std::make_unique<WaveROM3C2_c>(1);
        part->getParaSetPtr(&slot, 1);
        part->create();
        part->setSampleRate(44100.0f);
    }
    ~Waves() { part.reset(); }
    ParaSet_c* slot = nullptr;
    std::unique_ptr<WaveROM3C2_c> part;
};

} // namespace

// The one-shot oscillator reads one interpolated sample per output frame.
static void WaveTableRead(benchmark::State& state)
{
    Waves w;
    const float* table = nullptr;
    float factor = 1.0f;
    w.part->getWaveform(0, 60, &table, &factor);
    double phase = 0.0;
    const double inc = 1024.0 / 100.37;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < 64; ++i) {
            sum += WaveBase_c::readTable(table, phase);
            phase += inc;
            if (phase >= 1024.0)
                phase -= 1024.0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(WaveTableRead);

// A voice start looks up its table.
static void WaveLookup(benchmark::State& state)
{
    Waves w;
    int note = 0;
    for (auto _ : state) {
        const float* table = nullptr;
        float factor = 1.0f;
        benchmark::DoNotOptimize(w.part->getWaveform(0, note, &table, &factor));
        benchmark::DoNotOptimize(table);
        note = (note + 7) & 127;
    }
}
BENCHMARK(WaveLookup);

// A parameter change reblends all zones; a new sample rate rebuilds all waves.
static void WaveBlend(benchmark::State& state)
{
    Waves w;
    int wave = 0;
    for (auto _ : state) {
        w.part->calcCurrentWaveform(0, wave, 0, 0.5f, 8, 1);
        wave = (wave + 1) % 48;
    }
}
BENCHMARK(WaveBlend);

static void WaveBuild(benchmark::State& state)
{
    Waves w;
    float rate = 44100.0f;
    for (auto _ : state) {
        rate = rate == 44100.0f ? 48000.0f : 44100.0f;
        w.part->setSampleRate(rate);
    }
}
BENCHMARK(WaveBuild)->Unit(benchmark::kMillisecond);
