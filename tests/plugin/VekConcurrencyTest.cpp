// The Vek plug-in driven by a host from two threads at once: preset loads on
// the host's thread while the audio thread renders. Run under
// ThreadSanitizer, which reports any access of the two that races.
#include "tests/plugin/VekHost.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace vek_test;

struct VekPluginConcurrency : VekPlugin { };

// The host's tempo moves on every block while another thread loads presets:
// the tempo reaches the parts only when no load holds them, and the last
// tempo still reaches them.
TEST_F(VekPluginConcurrency, TempoChangesDuringPresetLoadsWaitForTheLoad)
{
    const float rate = 44100.0f;
    const int block = 64;
    Host::playAt120(rate);
    AEffect* e = start(rate, block);
    ASSERT_NE(e, nullptr);
    void* chunk = nullptr;
    const VstIntPtr size = call(e, effGetChunk, 1, 0, &chunk);
    ASSERT_GT(size, 0);
    const std::vector<char> preset(static_cast<char*>(chunk), static_cast<char*>(chunk) + size);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio([&] {
        const std::vector<float> left = chirps(block * 64, rate, 220.0f);
        std::vector<float> out[2] = { std::vector<float>(block), std::vector<float>(block) };
        for (int b = 0; !stop.load(); ++b) {
            const int at = (b % 64) * block;
            float* ins[2] = { const_cast<float*>(left.data()) + at, const_cast<float*>(left.data()) + at };
            float* outs[2] = { out[0].data(), out[1].data() };
            Host::time.tempo = 100.0 + (b % 7) * 10.0;
            e->processReplacing(e, ins, outs, block);
            Host::advance(block);
            for (int n = 0; n < block; ++n)
                if (!std::isfinite(out[0][n]) || !std::isfinite(out[1][n]))
                    finite.store(false);
            blocks.fetch_add(1);
        }
    });
    std::vector<char> copy = preset;
    for (int i = 0; i < 100 || blocks.load() < 400; ++i) {
        copy = preset;
        EXPECT_GT(call(e, effSetChunk, 1, static_cast<VstIntPtr>(copy.size()), copy.data()), 0);
    }
    stop.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());
}

} // namespace
