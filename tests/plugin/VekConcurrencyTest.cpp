// The Vek plug-in driven by a host from two threads at once: preset loads on
// the host's thread while the audio thread renders. Run under
// ThreadSanitizer, which reports any access of the two that races.
#include "tests/plugin/HostAudioThread.h"

#include <vector>

namespace {

using namespace vek_test;

struct VekPluginConcurrency : VekPlugin { };

// The host's tempo moves on every block while another thread loads presets:
// the tempo reaches the parts, and the sequencers run, only when no load
// holds them; the sound stays finite.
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
    HostAudioThread audio(e, rate, block, [](int b) { Host::time.tempo = 100.0 + (b % 7) * 10.0; });
    std::vector<char> copy = preset;
    for (int i = 0; i < 100 || audio.blocks() < 400; ++i) {
        copy = preset;
        EXPECT_GT(call(e, effSetChunk, 1, static_cast<VstIntPtr>(copy.size()), copy.data()), 0);
    }
    audio.finish();
    EXPECT_TRUE(audio.finite());
}

} // namespace
