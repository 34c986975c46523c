// The Vek plug-in in a host that answers every callback on its window
// thread (see WindowThreadHost).
#include "tests/plugin/VekHost.h"
#include "tests/support/WindowThreadHost.h"

#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace vek_test;

struct VekWindowThreadHostConcurrency : VekPlugin {
    static constexpr float Rate = 44100.0f;

    // Made, opened and set up on the window thread, as hosts do.
    AEffect* startOnWindow()
    {
        return host.onWindow([this] {
            AEffect* e = entry(WindowThreadHost::callback);
            if (e != nullptr) {
                call(e, effOpen);
                call(e, effSetSampleRate, 0, 0, nullptr, Rate);
                call(e, effSetBlockSize, 0, 64);
            }
            return e;
        });
    }
    void closeOnWindow(AEffect* e)
    {
        host.onWindow([e] {
            call(e, effMainsChanged, 0, 0);
            call(e, effClose);
            return 0;
        });
    }
    WindowThreadHost host;
};

// The host's worker switches the plug-in on, loads a bank and a program and
// switches it off and on again while an automation lane writes parameters;
// the plug-in tells the host of its display, its delay and the events it
// wants, and asks which outputs are connected. Every callback that came on
// a thread other than the window thread is answered there.
TEST_F(VekWindowThreadHostConcurrency, CallbacksFromOtherThreadsAreAnsweredByTheWindowThread)
{
    AEffect* e = startOnWindow();
    ASSERT_NE(e, nullptr);
    std::vector<char> chunks[2]; // bank, program
    for (int preset = 0; preset < 2; ++preset) {
        void* data = nullptr;
        const VstIntPtr size
            = host.onWindow([e, &data, preset] { return call(e, effGetChunk, preset, 0, &data); });
        ASSERT_GT(size, 0);
        chunks[preset].assign(static_cast<char*>(data), static_cast<char*>(data) + size);
    }
    std::thread worker([e, &chunks] {
        call(e, effMainsChanged, 0, 1);
        for (int preset = 0; preset < 2; ++preset) {
            std::vector<char> copy = chunks[preset];
            EXPECT_GT(call(e, effSetChunk, preset, static_cast<VstIntPtr>(copy.size()), copy.data()), 0);
        }
        call(e, effMainsChanged, 0, 0);
        call(e, effMainsChanged, 0, 1);
    });
    std::thread automation([e] {
        for (int i = 0; i < 200; ++i)
            e->setParameter(e, i % VekEntry::LoadActivity, static_cast<float>(i % 7) / 6.0f);
    });
    worker.join();
    automation.join();
    closeOnWindow(e);
    std::printf(
        "callbacks handed to the window thread: %d, timed out: %d\n", host.handedOver(), host.timedOut());
    EXPECT_GT(host.handedOver(), 0);
    EXPECT_EQ(host.timedOut(), 0) << "opcodes that waited in vain: " << host.timedOutOpcodes();
}

} // namespace
