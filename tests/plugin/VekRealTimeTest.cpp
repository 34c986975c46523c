// The audio thread of the Vek plug-in under host automation: every host
// parameter written from the host's thread and from the audio thread
// itself while blocks render with the transport running: the audio thread
// never allocates and the sound stays finite; under ThreadSanitizer, no
// read of a parameter on the audio thread races with the host's writes.
#include "tests/effect/AllocationCount.h"
#include "tests/plugin/VekHost.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace vek_test;

struct VekPluginRealTime : VekPlugin { };

TEST_F(VekPluginRealTime, AutomationFromEveryThreadNeverAllocatesOnTheAudioThread)
{
    const float rate = 44100.0f;
    const int block = 128;
    Host::playAt120(rate);
    AEffect* e = start(rate, block);
    ASSERT_NE(e, nullptr);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<long> audioAllocations { 0 };
    std::atomic<bool> finite { true };
    std::thread audio([&] {
        const std::vector<float> left = chirps(block * 64, rate, 220.0f);
        const std::vector<float> right = chirps(block * 64, rate, 330.0f);
        std::vector<float> out[2] = { std::vector<float>(block), std::vector<float>(block) };
        for (int b = 0; !stop.load(); ++b) {
            const int at = (b % 64) * block;
            float* ins[2] = { const_cast<float*>(left.data()) + at, const_cast<float*>(right.data()) + at };
            float* outs[2] = { out[0].data(), out[1].data() };
            const long before = allocationCount();
            // The host's automation lane, written before the block it plays in.
            e->setParameter(e, b % VisibleEntries, static_cast<float>((b * 7) % 11) / 10.0f);
            e->processReplacing(e, ins, outs, block);
            // The first blocks may set up what the host did not ask for
            // before; from then on nothing is allocated.
            if (b >= 16)
                audioAllocations.fetch_add(allocationCount() - before);
            Host::advance(block);
            for (int n = 0; n < block; ++n)
                if (!std::isfinite(out[0][n]) || !std::isfinite(out[1][n]))
                    finite.store(false);
            blocks.fetch_add(1);
        }
    });
    // The host's thread sweeps every parameter while the audio runs.
    for (int i = 0; blocks.load() < 1500; ++i) {
        for (int entry = 0; entry < VisibleEntries; ++entry)
            e->setParameter(e, entry, std::fmod(0.37f * static_cast<float>(i + entry), 1.0f));
        std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(audioAllocations.load(), 0);
    EXPECT_TRUE(finite.load());
}

} // namespace
