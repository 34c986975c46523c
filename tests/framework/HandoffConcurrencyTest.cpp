#include "framework/AudioThreadMark.h"
#include "framework/Handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <thread>
#include <vector>

// Stands for writers that the system stopped in the middle of their copy:
// holds every slot but the one readers are sent to, as such writers do.
template <class H> struct HandoffProbe {
    // Each call makes the other slots' counts odd (held) or even again.
    static void holdOrLetGoTheOtherSlots(H& h)
    {
        const int current = h.current.load();
        for (int i = 0; i < static_cast<int>(std::size(h.slots)); ++i)
            if (i != current)
                h.slots[i].count.fetch_add(1);
    }
};

namespace {

// As large as the largest set a module hands over: one value per word and
// more, so that a torn copy shows.
struct Set {
    double first = 0.0;
    float values[17] = {};
    int32_t mode = 0;
    bool flag = false;
    double last = 0.0;
};

// Every field worked out from one number.
Set setOf(int k)
{
    Set s;
    s.first = k * 1.5;
    for (int i = 0; i < 17; ++i)
        s.values[i] = static_cast<float>(k * 17 + i);
    s.mode = k;
    s.flag = (k & 1) != 0;
    s.last = -k;
    return s;
}

// The number a set was worked out from, or -1 when its fields come from
// more than one.
int wholeSetNumber(const Set& s)
{
    const int k = s.mode;
    const Set want = setOf(k);
    if (s.first != want.first || s.flag != want.flag || s.last != want.last)
        return -1;
    for (int i = 0; i < 17; ++i)
        if (s.values[i] != want.values[i])
            return -1;
    return k;
}

TEST(HandoffConcurrency, TakesTheLastSetPublished)
{
    Handoff<Set> h(setOf(3));
    Set got;
    ASSERT_TRUE(h.tryTake(got));
    EXPECT_EQ(wholeSetNumber(got), 3);
    for (int k = 4; k < 20; ++k) {
        h.publish(setOf(k));
        ASSERT_TRUE(h.tryTake(got));
        EXPECT_EQ(wholeSetNumber(got), k);
        EXPECT_EQ(wholeSetNumber(h.read()), k);
    }
}

// The audio thread publishes (a learned controller) while the host's,
// editor's and idle writers all stand in the middle of a copy: its publish
// returns at once rather than waiting for a writer, and its next take
// publishes the set once a slot is free again.
TEST(HandoffConcurrency, TheAudioThreadNeverWaitsForAWriterToPublish)
{
    using H = Handoff<Set>;
    H h(setOf(1));
    HandoffProbe<H>::holdOrLetGoTheOtherSlots(h);
    std::atomic<bool> published { false };
    std::atomic<bool> freed { false };
    int taken = -2;
    std::thread audio([&] {
        AudioThreadMark_c mark;
        h.publish(setOf(2));
        published.store(true);
        while (!freed.load())
            std::this_thread::yield();
        Set s;
        if (h.tryTake(s))
            taken = wholeSetNumber(s);
    });
    // Only a publish that waits takes this long; the writers then go on.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!published.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    const bool returned = published.load();
    HandoffProbe<H>::holdOrLetGoTheOtherSlots(h);
    freed.store(true);
    audio.join();
    EXPECT_TRUE(returned) << "the audio thread's publish waited for the writers";
    EXPECT_EQ(taken, 2);
}

// A set the audio thread kept, as every other slot was held, is not
// published over one that another thread published after it: its next take
// finds the newer set and keeps that.
TEST(HandoffConcurrency, AKeptSetNeverReplacesANewerOne)
{
    using H = Handoff<Set>;
    H h(setOf(1));
    const auto onTheAudioThread = [](auto work) {
        std::thread([&work] {
            AudioThreadMark_c mark;
            work();
        }).join();
    };
    HandoffProbe<H>::holdOrLetGoTheOtherSlots(h);
    onTheAudioThread([&h] { h.publish(setOf(2)); });
    HandoffProbe<H>::holdOrLetGoTheOtherSlots(h);
    h.publish(setOf(3));
    int taken = -2;
    onTheAudioThread([&h, &taken] {
        Set s;
        if (h.tryTake(s))
            taken = wholeSetNumber(s);
    });
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(wholeSetNumber(h.read()), 3);
}

// Writer threads publish sets by turns (the host's, the editor's and the
// audio thread's own writes can meet) while a reader takes as a sub-block
// does: every set it takes is whole, and it sees the writers' sets move on.
// Some 0.3 s each.
TEST(HandoffConcurrency, ASubBlockNeverTakesAMixOfTwoSets)
{
    for (const int writers : { 1, 3 }) {
        Handoff<Set> h(setOf(0));
        std::atomic<bool> stop { false };
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w) {
            threads.emplace_back([&h, &stop, w, writers] {
                // Writer w publishes the numbers w + 1, w + 1 + writers, ...,
                // and its first two by turns once past 1000.
                for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                    const int k = 1 + w + writers * (i < 1000 ? i : 1000 + i % 2);
                    h.publish(setOf(k));
                }
            });
        }
        int taken = 0, failed = 0, mixed = 0, changes = 0, previous = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < end) {
            Set s;
            if (!h.tryTake(s)) {
                ++failed;
                continue;
            }
            ++taken;
            const int k = wholeSetNumber(s);
            if (k < 0)
                ++mixed;
            else if (k != previous)
                ++changes;
            previous = k;
        }
        stop.store(true);
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(mixed, 0) << writers << " writers; " << taken << " taken, " << failed << " tries failed";
        EXPECT_GT(changes, 1) << writers << " writers";
        EXPECT_GE(wholeSetNumber(h.read()), 1) << writers << " writers";
    }
}

} // namespace
