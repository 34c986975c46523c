// The audio thread of the Vek plug-in under host automation: every host
// parameter written from the host's thread and from the audio thread
// itself while blocks render with the transport running: the audio thread
// never allocates and the sound stays finite; under ThreadSanitizer, no
// read of a parameter on the audio thread races with the host's writes.
#include "tests/plugin/HostAudioThread.h"

#include <cmath>
#include <thread>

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
    // The host's automation lane, written before the block it plays in.
    HostAudioThread audio(e, rate, block,
        [e](int b) { e->setParameter(e, b % VekEntry::Visible, static_cast<float>((b * 7) % 11) / 10.0f); });
    // The host's thread sweeps every parameter while the audio runs.
    for (int i = 0; audio.blocks() < 1500; ++i) {
        for (int entry = 0; entry < VekEntry::Visible; ++entry)
            e->setParameter(e, entry, std::fmod(0.37f * static_cast<float>(i + entry), 1.0f));
        std::this_thread::yield();
    }
    audio.finish();
    EXPECT_EQ(audio.allocations(), 0);
    EXPECT_TRUE(audio.finite());
}

} // namespace
