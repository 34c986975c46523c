// A host that calls from every thread it has and in no order: the Vek
// plug-in loaded through its record, an audio thread rendering 64-frame
// blocks of noise with MIDI, and three host threads making, at random, the
// calls that touch the plug-in's state: chunks taken and given, programs,
// the rate, the block size, the switch, the editor, parameters and idle.
// Run under AddressSanitizer and ThreadSanitizer, which report any memory
// used after it went and any two accesses that race. The test itself checks
// that the sound stays finite, that every chunk handed out stays whole while
// its thread copies it, and that what the plug-in holds afterwards loads back
// byte for byte.
//
// A run lasts MIRANDEL_CHAOS_SECONDS seconds (2 by default, what CI runs);
// a longer one finds rarer meetings of the threads.
#include "tests/plugin/VekHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace vek_test;
using Chunk = std::vector<char>;

// Set on the threads the host runs; a call from any other thread comes from
// one the plug-in made.
thread_local bool hostThread = false;

// What the host answers, and which of its services the plug-in's own
// threads called.
struct ChaosHost {
    static inline std::atomic<double> samplePos { 0.0 };
    static constexpr int Opcodes = 64;
    static inline std::atomic<long> fromPluginThreads[Opcodes] {};

    static VstIntPtr VSTCALLBACK callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
    {
        if (!hostThread && opcode >= 0 && opcode < Opcodes)
            fromPluginThreads[opcode].fetch_add(1);
        // Each thread reads a transport of its own: the audio thread moves the song on.
        thread_local VstTimeInfo time {};
        time = {};
        time.sampleRate = 44100.0;
        time.tempo = 120.0;
        time.timeSigNumerator = 4;
        time.timeSigDenominator = 4;
        time.samplePos = samplePos.load();
        time.ppqPos = time.samplePos / 44100.0 * 2.0;
        time.barStartPos = std::floor(time.ppqPos / 4.0) * 4.0;
        time.flags
            = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid | kVstTransportPlaying | kVstBarsValid;
        return answerHostQuery(opcode, ptr, &time);
    }
    static long pluginCalls(int opcode) { return fromPluginThreads[opcode].load(); }
    static void reset()
    {
        samplePos.store(0.0);
        for (auto& c : fromPluginThreads)
            c.store(0);
    }
};

// The host calls the three threads make.
enum Call_t {
    GetPreset,
    GetBank,
    SetPreset,
    SetBank,
    SetProgram,
    GetProgramName,
    GetProgramNameIndexed,
    SetRate,
    SetBlockSize,
    SwitchOffOn,
    EditorOpenClose,
    SetParameter,
    GetParameter,
    Idle,
    Calls
};

// How often each call comes, against the others: the calls that replace
// the render's buffers (and at another rate the shared wave tables) take
// long, and would leave the others little time.
constexpr int Weights[Calls] = { 4, 4, 3, 2, 2, 2, 2, 1, 1, 1, 1, 4, 3, 2 };

class VekChaosConcurrency : public VekPlugin {
protected:
    static constexpr int Block = 64;
    static constexpr int HostThreads = 3;
    // The entries a host writes: all it sees but the load lamp, which only shows.
    static constexpr int Writable = VekEntry::LoadActivity;

    void SetUp() override
    {
        VekPlugin::SetUp();
        ChaosHost::reset();
        hostThread = true;
        e = entry(ChaosHost::callback);
        ASSERT_NE(e, nullptr);
        made.push_back(e);
        call(e, effOpen);
        call(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        call(e, effSetBlockSize, 0, Block);
        call(e, effMainsChanged, 0, 1);
        // The chunks the host gives back: the default state, and one with
        // every visible entry moved.
        for (int kind = 0; kind < 2; ++kind)
            chunks[kind].push_back(take(kind == 0));
        for (int p = 0; p < Writable; ++p)
            e->setParameter(e, p, static_cast<float>((p * 37) % 101) / 100.0f);
        for (int kind = 0; kind < 2; ++kind)
            chunks[kind].push_back(take(kind == 0));
        for (const auto& kind : chunks)
            for (const Chunk& c : kind)
                ASSERT_FALSE(c.empty());
    }

    // The chunk the plug-in hands out, copied as soon as the host has it.
    Chunk take(bool preset)
    {
        void* data = nullptr;
        const VstIntPtr n = call(e, effGetChunk, preset ? 1 : 0, 0, &data);
        if (n <= 0 || data == nullptr)
            return {};
        // The thread is slow to copy: another thread's request comes meanwhile.
        std::this_thread::yield();
        const char* bytes = static_cast<const char*>(data);
        return Chunk(bytes, bytes + n);
    }

    void render()
    {
        hostThread = true;
        std::vector<float> in[2] = { std::vector<float>(Block), std::vector<float>(Block) };
        std::vector<float> out[2] = { std::vector<float>(Block), std::vector<float>(Block) };
        MidiList<4> midi(Block);
        uint32_t noise = 2024;
        for (int b = 0; !stop.load(); ++b) {
            for (auto& channel : in)
                for (float& x : channel) {
                    noise = noise * 1664525u + 1013904223u;
                    x = (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f) * 0.5f;
                }
            const int note = 36 + b % 48;
            midi.set(0, 0x90, note, 100);
            midi.set(1, 0xB0, 1, b % 128);
            midi.set(2, 0x80, note - 5, 0);
            midi.set(3, 0xE0, 0, b % 128);
            call(e, effProcessEvents, 0, 0, midi.events());
            float* ins[2] = { in[0].data(), in[1].data() };
            float* outs[2] = { out[0].data(), out[1].data() };
            e->processReplacing(e, ins, outs, Block);
            for (const auto& channel : out)
                for (float x : channel)
                    if (!std::isfinite(x))
                        finite.store(false);
            ChaosHost::samplePos.store(ChaosHost::samplePos.load() + Block);
            blocks.fetch_add(1);
            // A host's audio thread waits for its next buffer between blocks.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    void host(unsigned seed)
    {
        hostThread = true;
        std::mt19937 random(seed);
        Chunk lastTaken[2];
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        int total = 0;
        for (int w : Weights)
            total += w;
        while (!stop.load()) {
            int what = 0;
            for (int r = pick(total); r >= Weights[what]; ++what)
                r -= Weights[what];
            switch (what) {
            case GetPreset:
            case GetBank: {
                Chunk& last = lastTaken[what == GetPreset ? 0 : 1];
                last = take(what == GetPreset);
                if (last.empty())
                    refused.fetch_add(1);
                break;
            }
            case SetPreset:
            case SetBank: {
                const bool preset = what == SetPreset;
                Chunk copy = chunks[preset ? 0 : 1][static_cast<size_t>(pick(2))];
                if (call(e, effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(copy.size()), copy.data())
                    <= 0)
                    refused.fetch_add(1);
                break;
            }
            case SetProgram:
                call(e, effSetProgram, 0, pick(128));
                break;
            case GetProgramName: {
                char name[kVstMaxProgNameLen + 1] = {};
                call(e, effGetProgramName, 0, 0, name);
                (void)call(e, effGetProgram);
                break;
            }
            case GetProgramNameIndexed: {
                char name[kVstMaxProgNameLen + 1] = {};
                call(e, effGetProgramNameIndexed, pick(128), 0, name);
                break;
            }
            case SetRate:
                call(e, effSetSampleRate, 0, 0, nullptr, pick(8) != 0 ? 44100.0f : 48000.0f);
                break;
            case SetBlockSize: {
                static constexpr int sizes[] = { 16, 64, 256, 1024 };
                call(e, effSetBlockSize, 0, sizes[pick(4)]);
                break;
            }
            case SwitchOffOn:
                call(e, effMainsChanged, 0, 0);
                std::this_thread::yield();
                call(e, effMainsChanged, 0, 1);
                break;
            case EditorOpenClose:
                call(e, effEditOpen);
                call(e, effEditIdle);
                call(e, effEditClose);
                break;
            case SetParameter:
                e->setParameter(e, pick(Writable), static_cast<float>(pick(1001)) / 1000.0f);
                break;
            case GetParameter: {
                const int p = pick(Writable);
                (void)e->getParameter(e, p);
                (void)display(e, p);
                break;
            }
            case Idle:
                call(e, effIdle);
                break;
            default:
                break;
            }
            callCounts[what].fetch_add(1);
        }
        // What this thread took last is given back afterwards.
        const std::lock_guard<std::mutex> hold(takenLock);
        for (int kind = 0; kind < 2; ++kind)
            if (!lastTaken[kind].empty())
                taken[kind].push_back(lastTaken[kind]);
    }

    AEffect* e = nullptr;
    std::vector<Chunk> chunks[2]; // presets, banks
    std::mutex takenLock;
    std::vector<Chunk> taken[2]; // the last ones each host thread took
    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::atomic<long> blocks { 0 };
    std::atomic<long> refused { 0 };
    std::atomic<long> callCounts[Calls] {};
};

double chaosSeconds()
{
    const char* text = std::getenv("MIRANDEL_CHAOS_SECONDS");
    const double s = text != nullptr ? std::atof(text) : 0.0;
    return s > 0.0 ? s : 2.0;
}

TEST_F(VekChaosConcurrency, HostCallsFromThreeThreadsWhileAudioRuns)
{
    const double seconds = chaosSeconds();
    const auto begin = std::chrono::steady_clock::now();
    {
        std::thread audio([this] { render(); });
        std::vector<std::thread> threads;
        for (int t = 0; t < HostThreads; ++t)
            threads.emplace_back([this, t] { host(1000u + static_cast<unsigned>(t)); });
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        stop.store(true);
        for (std::thread& t : threads)
            t.join();
        audio.join();
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    long calls = 0;
    for (const auto& m : callCounts)
        calls += m.load();
    std::printf("chaos: %ld host calls (%.0f/s) and %ld blocks (%.0f/s) in %.1f s; from the plug-in's own "
                "threads %ld pin queries, %ld display updates, %ld automation writes\n",
        calls, calls / took, blocks.load(), blocks.load() / took, took,
        ChaosHost::pluginCalls(audioMasterPinConnected), ChaosHost::pluginCalls(audioMasterUpdateDisplay),
        ChaosHost::pluginCalls(audioMasterAutomate));
    EXPECT_TRUE(finite.load());
    EXPECT_EQ(refused.load(), 0);
    EXPECT_GT(blocks.load(), 0);

    // Switched on again at the rate it began with: every chunk the host
    // gave, took during the run or takes now comes back as it was given.
    call(e, effMainsChanged, 0, 0);
    call(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    call(e, effSetBlockSize, 0, Block);
    call(e, effMainsChanged, 0, 1);
    for (int kind = 0; kind < 2; ++kind) {
        const bool preset = kind == 0;
        chunks[kind].insert(chunks[kind].end(), taken[kind].begin(), taken[kind].end());
        chunks[kind].push_back(take(preset));
        for (const Chunk& given : chunks[kind]) {
            Chunk copy = given;
            ASSERT_GT(
                call(e, effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(copy.size()), copy.data()), 0);
            EXPECT_EQ(take(preset), given) << (preset ? "preset" : "bank");
        }
    }
}

// More threads ask for chunks than a host usually has (a pool of workers
// saving, the window thread, an automation thread): each goes on reading
// the copy it was handed until it asks again, however many threads ask,
// presets and banks mixed, while the state changes between the requests.
TEST_F(VekChaosConcurrency, EachOfTwelveThreadsKeepsItsChunkUntilItAsksAgain)
{
    constexpr int Threads = 12;
    constexpr int Requests = 80;
    std::atomic<int> waiting { Threads };
    std::atomic<long> handed { 0 };
    std::atomic<long> changed { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            hostThread = true;
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            const char* held = nullptr;
            Chunk copy;
            const auto stillAsHanded
                = [&] { return held == nullptr || std::equal(copy.begin(), copy.end(), held); };
            for (int r = 0; r < Requests; ++r) {
                e->setParameter(
                    e, (t * 5 + r) % Writable, static_cast<float>((t * 31 + r * 7) % 101) / 100.0f);
                if (!stillAsHanded())
                    changed.fetch_add(1);
                void* data = nullptr;
                const VstIntPtr n = call(e, effGetChunk, (t + r) % 3 == 0 ? 1 : 0, 0, &data);
                held = n > 0 ? static_cast<const char*>(data) : nullptr;
                copy.assign(held, held != nullptr ? held + n : held);
                handed.fetch_add(held != nullptr ? 1 : 0);
                std::this_thread::yield();
            }
            if (!stillAsHanded())
                changed.fetch_add(1);
        });
    for (std::thread& t : threads)
        t.join();
    std::printf("%ld of %ld chunks changed before their thread asked again\n", changed.load(), handed.load());
    EXPECT_EQ(handed.load(), static_cast<long>(Threads) * Requests);
    EXPECT_EQ(changed.load(), 0);
}

// The idle routine runs on the plug-in's own timer thread too: it calls the
// host only when it has something to tell. A bank load asks the host about
// its outputs inside its own call, and a program change the host makes
// again right after giving a chunk, to the program the plug-in has, leaves
// the host's display as it is.
TEST_F(VekChaosConcurrency, TheIdleSideCallsTheHostOnlyForAChange)
{
    std::vector<float> zeros(Block, 0.0f);
    std::vector<float> out[2] = { std::vector<float>(Block), std::vector<float>(Block) };
    const auto block = [&] {
        float* ins[2] = { zeros.data(), zeros.data() };
        float* outs[2] = { out[0].data(), out[1].data() };
        e->processReplacing(e, ins, outs, Block);
    };
    block();
    Chunk bank = chunks[1][1];
    ASSERT_GT(call(e, effSetChunk, 0, static_cast<VstIntPtr>(bank.size()), bank.data()), 0);
    block();
    call(e, effSetProgram, 0, call(e, effGetProgram));
    // A thread the host does not know runs the idle routine, as the timer does.
    std::thread([this] { call(e, effIdle); }).join();
    EXPECT_EQ(ChaosHost::pluginCalls(audioMasterPinConnected), 0);
    EXPECT_EQ(ChaosHost::pluginCalls(audioMasterUpdateDisplay), 0);
}

} // namespace
