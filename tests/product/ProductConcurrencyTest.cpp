// The plug-in object with an audio thread rendering and sending notes while
// the host's user-interface thread resumes, suspends, changes parameters,
// sends events and runs the idle routine, then closes. Meant for the tsan
// preset: a data race or a block that runs into a resume shows there.
#include "tests/product/ProductHost.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace product_test;

void sendNote(AEffect* e, int status, int note, int velocity, int delta)
{
    VstMidiEvent ev {};
    ev.type = kVstMidiType;
    ev.byteSize = sizeof(VstMidiEvent);
    ev.deltaFrames = delta;
    ev.midiData[0] = static_cast<char>(status);
    ev.midiData[1] = static_cast<char>(note);
    ev.midiData[2] = static_cast<char>(velocity);
    VstEvents events {};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&ev);
    e->dispatcher(e, effProcessEvents, 0, 0, &events, 0.0f);
}

struct ProductConcurrency : Product { };

TEST_F(ProductConcurrency, AudioRunsWhileTheHostResumesSuspendsAndSendsEvents)
{
    AEffect* e = make();
    ASSERT_NE(e, nullptr);
    call(e, effOpen);
    call(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    call(e, effSetBlockSize, 0, 256);
    resume(e);
    ASSERT_EQ(ask(e, QueryReady), 1);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio([&] {
        std::vector<float> in[2] = { std::vector<float>(256, 0.5f), std::vector<float>(256, -0.5f) };
        std::vector<float> out[2] = { std::vector<float>(256), std::vector<float>(256) };
        float* ins[2] = { in[0].data(), in[1].data() };
        float* outs[2] = { out[0].data(), out[1].data() };
        for (int b = 0; !stop.load(); ++b) {
            const int frames = 1 + (b * 37) % 256;
            if (b % 3 == 0)
                sendNote(e, b % 6 == 0 ? 0x90 : 0x80, 40 + b % 24, 100, b % frames);
            e->processReplacing(e, ins, outs, frames);
            for (int n = 0; n < frames; ++n) {
                if (!std::isfinite(out[0][n]) || !std::isfinite(out[1][n]))
                    finite.store(false);
            }
            blocks.fetch_add(1);
            // A host's period: gaps in which a resume finds no block running.
            std::this_thread::yield();
        }
    });

    // The user-interface side, until the audio thread has run a good while.
    for (int i = 0; i < 200 || blocks.load() < 400; ++i) {
        switch (i % 6) {
        case 0:
            suspend(e);
            break;
        case 1: {
            // Resume, then let blocks render before the next suspend.
            const VstIntPtr before = ask(e, QueryBlocks);
            resume(e);
            for (int k = 0; k < 500 && ask(e, QueryBlocks) == before; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            break;
        }
        case 2:
            e->setParameter(e, 0, 0.25f * static_cast<float>(i % 4));
            break;
        case 3:
            sendNote(e, 0xC0, i % 128, 0, 0);
            break;
        case 4:
            sendNote(e, 0xB0, 123, 0, 0); // all notes off
            break;
        default:
            call(e, effIdle);
            break;
        }
    }
    stop.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_GT(ask(e, QueryBlocks), 0); // the object rendered, not only the straight path
    close(e);
}

} // namespace
