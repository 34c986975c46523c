#pragma once

// The host's audio thread for the tests that drive the plug-in from two
// threads: blocks of chirps through it while the song moves on.
#include "tests/effect/AllocationCount.h"
#include "tests/plugin/VekHost.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace vek_test {

// Renders blocks until finish(); `beforeBlock` (b) runs on the thread just
// before block b, as a host's automation lane does. Counts the blocks, the
// allocations of beforeBlock and the block from block 16 on (the first
// blocks may set up what the host did not ask for before), and whether
// every sample that came out was finite.
class HostAudioThread {
public:
    HostAudioThread(AEffect* e, float rate, int block, std::function<void(int)> beforeBlock = nullptr)
        : thread([this, e, rate, block, beforeBlock] { run(e, rate, block, beforeBlock); })
    {
    }
    ~HostAudioThread() { finish(); }
    HostAudioThread(const HostAudioThread&) = delete;
    HostAudioThread& operator=(const HostAudioThread&) = delete;

    void finish()
    {
        stop.store(true);
        if (thread.joinable())
            thread.join();
    }
    int blocks() const { return blockCount.load(); }
    long allocations() const { return allocationsSeen.load(); }
    bool finite() const { return allFinite.load(); }

private:
    void run(AEffect* e, float rate, int block, const std::function<void(int)>& beforeBlock)
    {
        const std::vector<float> left = chirps(block * 64, rate, 220.0f);
        const std::vector<float> right = chirps(block * 64, rate, 330.0f);
        std::vector<float> out[2] = { std::vector<float>(static_cast<size_t>(block)),
            std::vector<float>(static_cast<size_t>(block)) };
        for (int b = 0; !stop.load(); ++b) {
            const int at = (b % 64) * block;
            float* ins[2] = { const_cast<float*>(left.data()) + at, const_cast<float*>(right.data()) + at };
            float* outs[2] = { out[0].data(), out[1].data() };
            const long before = allocationCount();
            if (beforeBlock)
                beforeBlock(b);
            e->processReplacing(e, ins, outs, block);
            if (b >= 16)
                allocationsSeen.fetch_add(allocationCount() - before);
            Host::advance(block);
            for (int n = 0; n < block; ++n)
                if (!std::isfinite(out[0][static_cast<size_t>(n)]) || !std::isfinite(out[1][static_cast<size_t>(n)]))
                    allFinite.store(false);
            blockCount.fetch_add(1);
        }
    }

    std::atomic<bool> stop { false };
    std::atomic<int> blockCount { 0 };
    std::atomic<long> allocationsSeen { 0 };
    std::atomic<bool> allFinite { true };
    std::thread thread; // last: it starts once the counters stand
};

} // namespace vek_test
