// The whole plug-in through the VST 2 ABI, as a host runs it: loaded from
// its shared library, 48 kHz, blocks of 64 frames, the host's noise in.
// Block times (mean and 99.9th percentile, also as a share of the block's
// period), the set-up of the first instance (it builds the shared wavetables)
// and of a further one, the heap each takes, 16 instances in one process, a
// bank given while the audio plays, the first block after a switch-on
// against the blocks around it, and the slowest block after a program
// change, at 48 and 192 kHz.
//
// The plug-in is the effect (or, without it, the test product); another one
// is named by MIRANDEL_BENCH_PLUGIN, its program files by
// MIRANDEL_BENCH_PROGRAMS (a folder with default.fxp and worst-case.fxp, and
// the factory bank in "Factory Presets").
#include "tests/support/Signal.h"
#include "tools/host/HostedPlugin.h"
#include "tools/host/Noise.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 64;
constexpr double kPeriodMicroseconds = 1e6 * kBlock / kRate;

std::string pluginPath()
{
    const char* named = std::getenv("MIRANDEL_BENCH_PLUGIN");
    return named != nullptr ? named : MIRANDEL_BENCH_PLUGIN;
}

std::string programPath(const std::string& program)
{
    const char* named = std::getenv("MIRANDEL_BENCH_PROGRAMS");
    const std::string folder = named != nullptr ? named : MIRANDEL_BENCH_PROGRAMS;
    return folder.empty() ? std::string() : folder + "/" + program + ".fxp";
}

// Heap in use by the process, mapped blocks included.
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// One instance, switched on, with a program file's program when one is named.
struct Instance {
    explicit Instance(float sampleRate = kRate, int blockFrames = kBlock)
        : rate(sampleRate)
        , frames(blockFrames)
    {
    }

    float rate;
    int frames;
    HostedPlugin host;
    std::vector<float> in[2] = { std::vector<float>(frames), std::vector<float>(frames) };
    std::vector<float> out[2] = { std::vector<float>(frames), std::vector<float>(frames) };
    float* inputs[2] = { in[0].data(), in[1].data() };
    float* outputs[2] = { out[0].data(), out[1].data() };
    Noise noise[2] = { Noise(0), Noise(1) };
    std::int64_t frame = 0;

    bool load(const std::string& program, std::string& error)
    {
        if (!host.load(pluginPath(), rate, frames, error)) {
            return false;
        }
        AEffect* e = host.effect();
        if (e->numInputs < 2 || e->numOutputs < 2) {
            error = "not a stereo plug-in";
            return false;
        }
        if (!program.empty() && !host.loadProgramFile(program, error)) {
            return false;
        }
        host.switchOn();
        return true;
    }

    // A block of the host's noise.
    void block()
    {
        for (int c = 0; c < 2; ++c) {
            for (float& sample : in[c]) {
                sample = noise[c].next();
            }
        }
        play();
    }

    // A block of what `in` holds.
    void play()
    {
        host.process(inputs, outputs, frames, frame);
        frame += frames;
    }
};

void report(benchmark::State& state, std::vector<double>& times, const char* prefix)
{
    if (times.empty()) {
        return;
    }
    double sum = 0.0;
    for (double t : times) {
        sum += t;
    }
    const auto rank = static_cast<std::ptrdiff_t>(static_cast<double>(times.size()) * 0.999);
    std::nth_element(times.begin(), times.begin() + rank, times.end());
    const double p999 = times[static_cast<std::size_t>(rank)];
    state.counters[std::string(prefix) + "mean_us"] = sum / static_cast<double>(times.size());
    state.counters[std::string(prefix) + "p99.9_us"] = p999;
    state.counters[std::string(prefix) + "p99.9_period_%"] = 100.0 * p999 / kPeriodMicroseconds;
}

// Set-up and memory first: the first instance of the process builds the
// shared wavetables, a further one finds them built.
void PluginSetUp(benchmark::State& state)
{
    for (auto _ : state) {
        std::string error;
        const double heap0 = heapBytes();
        const auto t0 = Clock::now();
        auto first = std::make_unique<Instance>();
        if (!first->load("", error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const auto t1 = Clock::now();
        const double heap1 = heapBytes();
        auto further = std::make_unique<Instance>();
        if (!further->load("", error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const auto t2 = Clock::now();
        const double heap2 = heapBytes();
        state.counters["first_ms"] = microseconds(t1 - t0) / 1000.0;
        state.counters["further_ms"] = microseconds(t2 - t1) / 1000.0;
        state.counters["first_MB"] = (heap1 - heap0) / 1e6;
        state.counters["further_MB"] = (heap2 - heap1) / 1e6;
    }
}
BENCHMARK(PluginSetUp)->Iterations(1)->Unit(benchmark::kMillisecond);

// One instance, one block of 64 frames per iteration, each timed on its own;
// a second of audio first so that every delay line and table is in use.
void PluginBlock(benchmark::State& state, const char* program)
{
    Instance instance;
    std::string error;
    const std::string path = programPath(program);
    if (std::string(program) != "default" && path.empty()) {
        state.SkipWithError("no program files for this plug-in");
        return;
    }
    if (!instance.load(path, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int n = 0; n < 750; ++n) {
        instance.block();
    }
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = Clock::now();
        instance.block();
        times.push_back(microseconds(Clock::now() - t0));
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    report(state, times, "");
}
BENCHMARK_CAPTURE(PluginBlock, default, "default")->Iterations(75000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PluginBlock, worst_case, "worst-case")->Iterations(75000)->Unit(benchmark::kMicrosecond);

// Sixteen instances of the default program in one process, one thread: an
// iteration runs one block on each; the block times are per instance.
void PluginInstances16(benchmark::State& state)
{
    constexpr int kInstances = 16;
    std::vector<std::unique_ptr<Instance>> instances;
    std::string error;
    const double heap0 = heapBytes();
    for (int i = 0; i < kInstances; ++i) {
        instances.push_back(std::make_unique<Instance>());
        if (!instances.back()->load("", error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["heap_MB"] = (heapBytes() - heap0) / 1e6;
    for (int n = 0; n < 750; ++n) {
        for (auto& instance : instances) {
            instance->block();
        }
    }
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(state.max_iterations) * kInstances);
    std::vector<double> rounds;
    rounds.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = Clock::now();
        for (auto& instance : instances) {
            const auto t0 = Clock::now();
            instance->block();
            times.push_back(microseconds(Clock::now() - t0));
        }
        rounds.push_back(microseconds(Clock::now() - start));
    }
    state.SetItemsProcessed(state.iterations() * kBlock * kInstances);
    report(state, times, "");
    report(state, rounds, "all16_");
}
BENCHMARK(PluginInstances16)->Iterations(7500)->Unit(benchmark::kMicrosecond);

// A host restoring its session while the audio plays: each iteration gives
// the plug-in its own bank chunk back on this thread while another thread
// renders a block of the default program every period, as a host's audio
// thread does.
void PluginBankLoadWhilePlaying(benchmark::State& state)
{
    Instance instance;
    std::string error;
    if (!instance.load("", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    void* data = nullptr;
    const VstIntPtr size = instance.host.dispatch(effGetChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr) {
        state.SkipWithError("the plug-in hands out no bank");
        return;
    }
    const std::vector<char> bank(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::micro>(kPeriodMicroseconds));
        for (auto next = Clock::now(); !stop.load(); next += period) {
            instance.block();
            std::this_thread::sleep_until(next + period);
        }
    });
    std::vector<char> copy;
    std::vector<double> times;
    for (auto _ : state) {
        copy = bank;
        const auto t0 = Clock::now();
        instance.host.dispatch(effSetChunk, 0, size, copy.data());
        times.push_back(microseconds(Clock::now() - t0));
    }
    stop.store(true);
    audio.join();
    double sum = 0.0;
    for (double t : times) {
        sum += t;
    }
    state.counters["load_ms"] = times.empty() ? 0.0 : sum / static_cast<double>(times.size()) / 1000.0;
}
BENCHMARK(PluginBankLoadWhilePlaying)->Iterations(40)->Unit(benchmark::kMillisecond);

double median(std::vector<double> times)
{
    if (times.empty()) {
        return 0.0;
    }
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    return *middle;
}

// One instance with a factory program over the drum loop's first 2 s,
// played round (drums, bass and pad throughout), a second of it played
// already: what a host meets while a song plays.
struct LoopedInstance {
    Instance instance;
    audio::Channel loop;
    std::size_t at = 0;
    int second; // blocks of a second

    LoopedInstance(float rate, int frames)
        : instance(rate, frames)
        , loop(audio::loop(rate))
        , second(static_cast<int>(rate) / frames)
    {
        loop.resize(static_cast<std::size_t>(2.0f * rate));
    }
    // Loads the program, or says why not in the state.
    bool start(benchmark::State& state, const std::string& program)
    {
        std::string error;
        if (program.empty()) {
            state.SkipWithError("no factory bank for this plug-in");
            return false;
        }
        if (!instance.load(program, error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        for (int n = 0; n < second; ++n) {
            play();
        }
        return true;
    }
    // The next block of the loop, and its time in microseconds.
    double play()
    {
        for (int i = 0; i < instance.frames; ++i) {
            instance.in[0][static_cast<std::size_t>(i)] = loop[at];
            instance.in[1][static_cast<std::size_t>(i)] = loop[at];
            at = (at + 1) % loop.size();
        }
        const auto t0 = Clock::now();
        instance.play();
        return microseconds(Clock::now() - t0);
    }
};

// A host that switches the plug-in off and on while the song plays on:
// "Dark Quarter Echo" over a drum loop, each iteration a quarter of a
// second of blocks, then the switch-off and the switch-on, then the first
// block after it, whose time is the iteration's. Counters: `normal_us`, the
// median of the blocks between; `first_us` and `first_worst_us`, the median
// and the slowest first block; `first_x`, the ratio of the two medians;
// `budget_us`, the block's period, and `overruns`, the first blocks past it;
// `switch_on_us`, the median of the switch-on calls (effMainsChanged 1).
void PluginSwitchOn(benchmark::State& state)
{
    LoopedInstance song(static_cast<float>(state.range(0)), static_cast<int>(state.range(1)));
    if (!song.start(state, programPath("Factory Presets/Dark Quarter Echo"))) {
        return;
    }
    Instance& instance = song.instance;
    const float rate = instance.rate;
    const int frames = instance.frames;
    std::vector<double> normal;
    std::vector<double> first;
    std::vector<double> switchOn;
    for (auto _ : state) {
        for (int n = 0; n < song.second / 4; ++n) {
            normal.push_back(song.play());
        }
        instance.host.switchOff();
        const auto t0 = Clock::now();
        instance.host.switchOn();
        switchOn.push_back(microseconds(Clock::now() - t0));
        first.push_back(song.play());
        state.SetIterationTime(first.back() / 1e6);
    }
    const double budget = 1e6 * frames / rate;
    const double normalMedian = median(normal);
    const double firstMedian = median(first);
    state.counters["normal_us"] = normalMedian;
    state.counters["first_us"] = firstMedian;
    state.counters["first_worst_us"] = first.empty() ? 0.0 : *std::max_element(first.begin(), first.end());
    state.counters["first_x"] = normalMedian > 0.0 ? firstMedian / normalMedian : 0.0;
    state.counters["budget_us"] = budget;
    state.counters["overruns"] = static_cast<double>(
        std::count_if(first.begin(), first.end(), [budget](double t) { return t > budget; }));
    state.counters["switch_on_us"] = median(switchOn);
}
BENCHMARK(PluginSwitchOn)
    ->ArgNames({ "rate", "block" })
    ->Args({ 48000, 32 })
    ->Args({ 48000, 64 })
    ->Args({ 192000, 32 })
    ->Args({ 192000, 64 })
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A host that changes the program while the song plays: "Dark Quarter
// Echo" and "Dotted Echo" in turn over the drum loop, each iteration a
// quarter of a second of blocks, then the program given as a chunk between
// two blocks, then 0.2 s of blocks: the old echoes fade out and the delay's
// lines are made ready for the new ones. The iteration's time is its
// slowest block after the change. Counters: `normal_us`, the median of the
// blocks before the changes; `change_worst_us`, the median of each
// change's slowest block, and `change_x` its ratio to a normal block;
// `budget_us`, the block's period, and `overruns`, the changes with a block
// past it.
void PluginProgramChange(benchmark::State& state)
{
    LoopedInstance song(static_cast<float>(state.range(0)), static_cast<int>(state.range(1)));
    const std::string programs[2]
        = { programPath("Factory Presets/Dark Quarter Echo"), programPath("Factory Presets/Dotted Echo") };
    if (!song.start(state, programs[0])) {
        return;
    }
    Instance& instance = song.instance;
    const float rate = instance.rate;
    const int frames = instance.frames;
    std::string error;
    std::vector<double> normal;
    std::vector<double> worst;
    int next = 1;
    for (auto _ : state) {
        for (int n = 0; n < song.second / 4; ++n) {
            normal.push_back(song.play());
        }
        if (!instance.host.loadProgramFile(programs[next], error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        next = 1 - next;
        double slowest = 0.0;
        for (int n = 0; n < song.second / 5; ++n) {
            slowest = std::max(slowest, song.play());
        }
        worst.push_back(slowest);
        state.SetIterationTime(slowest / 1e6);
    }
    const double budget = 1e6 * frames / rate;
    const double normalMedian = median(normal);
    const double worstMedian = median(worst);
    state.counters["normal_us"] = normalMedian;
    state.counters["change_worst_us"] = worstMedian;
    state.counters["change_x"] = normalMedian > 0.0 ? worstMedian / normalMedian : 0.0;
    state.counters["budget_us"] = budget;
    state.counters["overruns"] = static_cast<double>(
        std::count_if(worst.begin(), worst.end(), [budget](double t) { return t > budget; }));
}
BENCHMARK(PluginProgramChange)
    ->ArgNames({ "rate", "block" })
    ->Args({ 48000, 32 })
    ->Args({ 192000, 32 })
    ->Args({ 192000, 64 })
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
