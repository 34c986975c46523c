// The Vek plug-in driven by a host from two threads at once: preset loads on
// the host's thread while the audio thread renders. Run under
// ThreadSanitizer, which reports any access of the two that races.
#include "tests/plugin/HostAudioThread.h"
#include "tests/support/Signal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

using namespace vek_test;

std::vector<char> copyOf(const void* data, VstIntPtr size)
{
    const char* bytes = static_cast<const char*>(data);
    return size > 0 && data != nullptr ? std::vector<char>(bytes, bytes + size) : std::vector<char>();
}

struct VekPluginConcurrency : VekPlugin {
    static constexpr float Rate = 44100.0f;
    static constexpr int Block = 64;

    // The chunk as a host keeps it: a copy, since the plug-in's own may be
    // replaced by this thread's next request.
    std::vector<char> chunkOf(AEffect* e, int preset)
    {
        void* data = nullptr;
        const VstIntPtr size = call(e, effGetChunk, preset, 0, &data);
        return copyOf(data, size);
    }

    // The plug-in playing at 120 bpm, and its own program as a preset.
    AEffect* startWithPreset()
    {
        Host::playAt120(Rate);
        AEffect* e = start(Rate, Block);
        if (e != nullptr)
            preset = chunkOf(e, 1);
        return e;
    }
    // Loads the preset on this thread until the audio thread has rendered
    // enough blocks, then stops it.
    void loadWhileRendering(AEffect* e, HostAudioThread& audio)
    {
        ASSERT_FALSE(preset.empty());
        std::vector<char> copy;
        for (int i = 0; i < 100 || audio.blocks() < 400; ++i) {
            copy = preset;
            EXPECT_GT(call(e, effSetChunk, 1, static_cast<VstIntPtr>(copy.size()), copy.data()), 0);
        }
        audio.finish();
        EXPECT_TRUE(audio.finite());
    }

    std::vector<char> preset;
};

// The host's tempo moves on every block while another thread loads presets:
// the tempo reaches the parts, and the sequencers run, only when no load
// holds them; the sound stays finite.
TEST_F(VekPluginConcurrency, TempoChangesDuringPresetLoadsWaitForTheLoad)
{
    AEffect* e = startWithPreset();
    ASSERT_NE(e, nullptr);
    HostAudioThread audio(e, Rate, Block, [](int b) { Host::time.tempo = 100.0 + (b % 7) * 10.0; });
    loadWhileRendering(e, audio);
}

// A keyboard plays on the audio thread while another thread loads presets:
// every block brings note-ons and note-offs, the sustain pedal, pitch bend
// and now and then all-notes-off, taken in by the event queue and played by
// the block, while the load stops the internal note that drives the
// sequencers. The sound stays finite.
TEST_F(VekPluginConcurrency, MidiNotesDuringPresetLoads)
{
    AEffect* e = startWithPreset();
    ASSERT_NE(e, nullptr);
    MidiList<5> midi(Block);
    HostAudioThread audio(e, Rate, Block, [&](int b) {
        const int note = 48 + b % 24;
        midi.set(0, 0x90, note, 100);
        midi.set(1, 0xB0, 64, b % 2 ? 127 : 0);
        midi.set(2, 0x80, note - 3, 0);
        midi.set(3, 0xE0, b % 128, 64);
        midi.set(4, 0xB0, b % 16 == 0 ? 123 : 1, b % 128);
        call(e, effProcessEvents, 0, 0, midi.events());
    });
    loadWhileRendering(e, audio);
}

// Notes with key and channel pressure on the audio thread while another
// thread loads presets: the pressure looks the notes up in the note table,
// which the load's stop of the internal note would change under it were the
// stop made on the loading thread.
TEST_F(VekPluginConcurrency, AftertouchDuringPresetLoads)
{
    AEffect* e = startWithPreset();
    ASSERT_NE(e, nullptr);
    constexpr int Internal = 60; // the note the effect holds itself
    MidiList<4> midi(Block);
    HostAudioThread audio(e, Rate, Block, [&](int b) {
        const int note = b % 2 != 0 ? Internal : 48 + b % 24;
        midi.set(0, 0x90, note, 100);
        midi.set(1, 0xA0, Internal, b % 128);
        midi.set(2, 0xD0, (b * 5) % 128, 0);
        midi.set(3, 0x80, note, 0);
        call(e, effProcessEvents, 0, 0, midi.events());
    });
    loadWhileRendering(e, audio);
}

// A program change while audio plays keeps the sound going: no stretch of
// silence, and no step between two frames larger than a fade of 5 ms makes
// on the sine that plays (-6 dB, 440 Hz) beyond the sine's own largest step.
// The audio thread renders as fast as it can; the load waits for the fade on
// this thread.
TEST_F(VekPluginConcurrency, ProgramChangesFadeTheSoundRatherThanCuttingIt)
{
    AEffect* e = startWithPreset();
    ASSERT_NE(e, nullptr);
    ASSERT_FALSE(preset.empty());
    constexpr int Max = 8 * static_cast<int>(Rate); // frames the recording may take
    const int warm = static_cast<int>(0.5 * Rate), after = static_cast<int>(0.3 * Rate);
    std::vector<float> recorded[2] = { std::vector<float>(Max), std::vector<float>(Max) };
    std::atomic<int> done { 0 }; // frames rendered
    std::atomic<int> stopAt { Max };
    std::thread audio([&] {
        float in[Block], outL[Block], outR[Block];
        for (int at = 0; at + Block <= stopAt.load(); at += Block) {
            for (int n = 0; n < Block; ++n)
                in[n] = 0.5f * static_cast<float>(std::sin(2.0 * Pi * 440.0 * (at + n) / Rate));
            float* ins[2] = { in, in };
            float* outs[2] = { outL, outR };
            e->processReplacing(e, ins, outs, Block);
            std::copy_n(outL, Block, recorded[0].begin() + at);
            std::copy_n(outR, Block, recorded[1].begin() + at);
            done.store(at + Block);
        }
    });
    while (done.load() < warm)
        std::this_thread::yield();
    const int loadFrom = done.load();
    std::vector<char> copy = preset;
    const VstIntPtr loaded = call(e, effSetChunk, 1, static_cast<VstIntPtr>(copy.size()), copy.data());
    stopAt.store(std::min(done.load() + after, Max));
    audio.join();
    ASSERT_GT(loaded, 0);
    const int end = done.load();
    ASSERT_GT(end, loadFrom + after / 2);

    // The sine's own: its largest step and its level, settled, before the load.
    const int settled = static_cast<int>(0.2 * Rate);
    double natural = 0.0, level = 0.0;
    for (int c = 0; c < 2; ++c) {
        natural = std::max(natural, audio::largestStep(recorded[c], settled, loadFrom));
        level = std::max(level, audio::peak(recorded[c], settled, loadFrom));
    }
    ASSERT_GT(level, 0.25);
    const double bound = natural + level / (0.005 * Rate);
    for (int c = 0; c < 2; ++c) {
        double largest = 0.0;
        int at = 0, silent = 0, longestSilence = 0;
        for (int n = loadFrom; n < end; ++n) {
            const double step = std::fabs(static_cast<double>(recorded[c][n] - recorded[c][n - 1]));
            if (step > largest) {
                largest = step;
                at = n;
            }
            silent = recorded[c][n] == 0.0f ? silent + 1 : 0;
            longestSilence = std::max(longestSilence, silent);
        }
        EXPECT_LT(largest, bound) << "channel " << c << ": at frame " << at << " (the load began at " << loadFrom
                                  << "); the sine's own step " << natural;
        EXPECT_LT(longestSilence, 8) << "channel " << c;
    }
}

// A host saves its project on a worker thread while its window thread asks
// for the chunks too: what each thread was handed stays as it was until the
// same thread asks again, whatever the other asked and changed meanwhile.
TEST_F(VekPluginConcurrency, EveryThreadKeepsItsChunkUntilItAsksAgain)
{
    AEffect* e = startWithPreset();
    ASSERT_NE(e, nullptr);
    for (int preset = 0; preset < 2; ++preset) {
        void* mine = nullptr;
        const VstIntPtr size = call(e, effGetChunk, preset, 0, &mine);
        const std::vector<char> handed = copyOf(mine, size);
        ASSERT_FALSE(handed.empty());
        std::thread([e] {
            e->setParameter(e, VekEntry::DelayFeedback, 0.9f);
            void* theirs = nullptr;
            for (int kind = 0; kind < 2; ++kind)
                EXPECT_GT(call(e, effGetChunk, kind, 0, &theirs), 0);
        }).join();
        EXPECT_EQ(copyOf(mine, size), handed) << (preset != 0 ? "preset" : "bank");
        e->setParameter(e, VekEntry::DelayFeedback, 0.1f);
    }
}

// Two host threads ask for the editor's size at once, as a host that lays
// out its window on one thread and sizes it on another: each reads the
// answer after its call, while the other asks again, and finds the size it
// was given, the same every time.
TEST_F(VekPluginConcurrency, TwoThreadsAskForTheEditorsSizeAtOnce)
{
    AEffect* e = start(Rate, Block);
    ASSERT_NE(e, nullptr);
    const auto ask = [e](ERect& first) {
        for (int i = 0; i < 500; ++i) {
            ERect* size = nullptr;
            ASSERT_EQ(call(e, effEditGetRect, 0, 0, &size), 1);
            ASSERT_NE(size, nullptr);
            const ERect read = *size;
            if (i == 0)
                first = read;
            ASSERT_TRUE(read.top == first.top && read.left == first.left && read.bottom == first.bottom
                && read.right == first.right);
        }
    };
    ERect theirs {};
    std::thread other(ask, std::ref(theirs));
    ERect mine {};
    ask(mine);
    other.join();
    EXPECT_GT(mine.right, 0);
    EXPECT_GT(mine.bottom, 0);
    EXPECT_TRUE(theirs.right == mine.right && theirs.bottom == mine.bottom);
}

// Two host threads load and save at once while the audio thread renders:
// the loads take turns, and no thread reads a text or a program memory that
// another one is replacing.
TEST_F(VekPluginConcurrency, TwoThreadsLoadAndSaveAtOnce)
{
    AEffect* e = startWithPreset();
    ASSERT_NE(e, nullptr);
    const std::vector<char> bank = chunkOf(e, 0);
    ASSERT_FALSE(bank.empty());
    HostAudioThread audio(e, Rate, Block);
    // One thread loads programs and saves banks, the other the reverse.
    const auto loadAndSave = [&](bool program) {
        std::vector<char> copy;
        for (int i = 0; i < 40; ++i) {
            copy = program ? preset : bank;
            EXPECT_GT(
                call(e, effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(copy.size()), copy.data()), 0);
            EXPECT_FALSE(chunkOf(e, program ? 0 : 1).empty());
        }
    };
    std::thread other(loadAndSave, true);
    loadAndSave(false);
    other.join();
    audio.finish();
    EXPECT_TRUE(audio.finite());
}

// A host that changes the block size or the rate without switching the
// plug-in off goes on calling processReplacing meanwhile: the blocks that
// meet a change render nothing, and no block reads a buffer being replaced.
TEST_F(VekPluginConcurrency, BlockSizeAndRateChangeWhileTheHostStillRenders)
{
    AEffect* e = startWithPreset();
    ASSERT_NE(e, nullptr);
    HostAudioThread audio(e, Rate, Block);
    // The rate less often: its buffers take long to make.
    for (int i = 0; i < 400 || audio.blocks() < 400; ++i) {
        call(e, effSetBlockSize, 0, i % 2 != 0 ? 32 : 512);
        if (i % 50 == 0)
            call(e, effSetSampleRate, 0, 0, nullptr, Rate);
    }
    audio.finish();
    EXPECT_TRUE(audio.finite());
    EXPECT_EQ(audio.allocations(), 0);
}

// A host that compares chunks to see whether its project changed: taken
// while the audio plays (and the step modulators step), the chunk is the same
// every time.
TEST_F(VekPluginConcurrency, AChunkTakenWhileTheAudioPlaysStaysTheSame)
{
    AEffect* e = startWithPreset();
    ASSERT_NE(e, nullptr);
    HostAudioThread audio(e, Rate, Block);
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<char> first = chunkOf(e, kind);
        ASSERT_FALSE(first.empty());
        const int from = audio.blocks();
        int taken = 0;
        int changed = 0;
        for (; taken < 20 || audio.blocks() < from + 100; ++taken) {
            changed += chunkOf(e, kind) != first ? 1 : 0;
            std::this_thread::yield();
        }
        EXPECT_EQ(changed, 0) << "of " << taken << (kind != 0 ? " presets" : " banks");
    }
    audio.finish();
}

// Automation comes on a thread of the host's own while its window thread
// loads programs and banks and sets the rate, and the audio thread renders:
// each parameter write waits for the call under way, which may be resetting
// or resizing what the write reaches.
TEST_F(VekPluginConcurrency, AutomationFromAnotherThreadDuringLoadsAndRateChanges)
{
    AEffect* e = startWithPreset();
    ASSERT_NE(e, nullptr);
    const std::vector<char> bank = chunkOf(e, 0);
    ASSERT_FALSE(bank.empty());
    HostAudioThread audio(e, Rate, Block);
    std::atomic<bool> done { false };
    std::thread automation([&] {
        for (int i = 0; !done.load(); ++i)
            e->setParameter(e, (i * 7) % VekEntry::Visible, static_cast<float>(i % 101) / 100.0f);
    });
    std::vector<char> copy;
    for (int i = 0; i < 40; ++i) {
        const bool program = i % 2 == 0;
        copy = program ? preset : bank;
        EXPECT_GT(call(e, effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(copy.size()), copy.data()), 0);
        if (i % 10 == 0)
            call(e, effSetSampleRate, 0, 0, nullptr, Rate);
    }
    done.store(true);
    automation.join();
    audio.finish();
    EXPECT_TRUE(audio.finite());
}

} // namespace
