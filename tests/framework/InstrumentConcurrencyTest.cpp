// The audio thread only ever tries the instrument's locks: a program load
// in progress makes it skip the stretch, a queue being written or emptied
// makes it skip the block, and neither ever makes it wait.
#include "FakeInstrumentHost.h"
#include "tests/support/LockProbe.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

class InstrumentConcurrency : public InstrumentFixture { };

TEST_F(InstrumentConcurrency, AHeldProgramLockSkipsTheStretchButMovesOn)
{
    sendMidi(ins, 10, 0x80, 60, 0);
    {
        LockHolder holder(ins.getProgramLock());
        ASSERT_TRUE(holder.isHolding());
        std::thread audio([&] { ins.processCore(200); });
        audio.join();
    }
    EXPECT_TRUE(ins.rendered.empty());
    // The events still ran, the block position reached the end, and the
    // input read position came back.
    ASSERT_EQ(ins.runs.size(), 1u);
    EXPECT_EQ(ins.runs[0].pos, 10);
    EXPECT_EQ(ins.getBlockPos(), 200);
    EXPECT_EQ(host.readPos, host.input);

    std::thread audio([&] { ins.processCore(200); });
    audio.join();
    EXPECT_EQ(ins.rendered, (std::vector<int> { 64, 64, 64, 8 }));
}

TEST_F(InstrumentConcurrency, AHeldParameterLockStillRenders)
{
    LockHolder holder(ins.getParameterLock());
    ASSERT_TRUE(holder.isHolding());
    std::thread audio([&] { ins.processCore(100); });
    audio.join();
    EXPECT_EQ(ins.rendered, (std::vector<int> { 64, 36 }));
}

TEST_F(InstrumentConcurrency, AHeldEventLockSkipsTheBlockAndKeepsTheEvents)
{
    sendMidi(ins, 10, 0x80, 60, 0);
    {
        LockHolder holder(ins.getEventLock());
        ASSERT_TRUE(holder.isHolding());
        std::thread audio([&] {
            ins.processCore(200);
            // Queued while the lock is busy elsewhere: dropped, not waited for.
            sendMidi(ins, 20, 0x80, 61, 0);
        });
        audio.join();
    }
    EXPECT_TRUE(ins.rendered.empty());
    EXPECT_TRUE(ins.runs.empty());
    EXPECT_EQ(ins.getEventCount(), 1);

    std::thread audio([&] { ins.processCore(200); });
    audio.join();
    ASSERT_EQ(ins.runs.size(), 1u);
    EXPECT_EQ(ins.runs[0].pos, 10);
    EXPECT_EQ(ins.getEventCount(), 0);
}

// Program loads on one thread while the audio thread renders block after
// block: every block completes, and rendering never overlaps a load.
TEST_F(InstrumentConcurrency, ProgramLoadsAndRenderingNeverOverlap)
{
    std::atomic<bool> stop { false };
    std::atomic<int> loading { 0 };
    std::atomic<int> overlaps { 0 };
    struct Watching : RecordingInstrument {
        std::atomic<int>* loading = nullptr;
        std::atomic<int>* overlaps = nullptr;
        void render(int n) override
        {
            if (loading->load() != 0)
                overlaps->fetch_add(1);
            RecordingInstrument::render(n);
        }
    } watched;
    watched.loading = &loading;
    watched.overlaps = &overlaps;
    watched.create(&host, 0, 4, false);
    watched.setFlagAlwaysRender(true);

    std::thread loader([&] {
        while (!stop.load()) {
            if (watched.getProgramLock().getPermission()) {
                loading.store(1);
                std::this_thread::yield();
                loading.store(0);
                watched.getProgramLock().releasePermission();
            }
        }
    });
    std::thread events([&] {
        for (int i = 0; i < 2000 && !stop.load(); ++i)
            sendMidi(watched, i % 300, 0xB0, 1, static_cast<unsigned char>(i & 0x7F));
    });
    for (int block = 0; block < 300; ++block) {
        watched.processCore(256);
        EXPECT_EQ(watched.getBlockPos() == 0 || watched.getBlockPos() == 256, true);
    }
    stop.store(true);
    loader.join();
    events.join();
    EXPECT_EQ(overlaps.load(), 0);
}

} // namespace
