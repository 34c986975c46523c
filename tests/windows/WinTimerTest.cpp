// The Windows timer: a thread timer that fires only while its thread pumps
// messages, run through four process-wide slots that stopping gives back.
#include "foundation/Timer.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <windows.h>

namespace {

struct Counter {
    std::atomic<int> calls { 0 };
    static void tick(void* user) { static_cast<Counter*>(user)->calls++; }
};

// Retrieves and dispatches this thread's messages for a while.
void pump(int milliseconds)
{
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        const DWORD now = GetTickCount();
        if (static_cast<int>(end - now) <= 0)
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
    }
}

// Pumps until the counter reaches calls (at most 5 s); true when it did.
bool pumpUntil(const Counter& counter, int calls)
{
    for (int i = 0; i < 500 && counter.calls < calls; ++i)
        pump(10);
    return counter.calls >= calls;
}

TEST(WinTimer, FiresOnlyWhileItsThreadPumps)
{
    Counter counter;
    Timer_c timer;
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.getPeriod(), 50);
    ASSERT_TRUE(timer.startTimer(Counter::tick, 5, &counter));
    EXPECT_TRUE(timer.isRunning());
    Sleep(100); // no messages retrieved: nothing
    EXPECT_EQ(counter.calls, 0);
    EXPECT_TRUE(pumpUntil(counter, 3));
    timer.stopTimer();
    EXPECT_FALSE(timer.isRunning());
    const int calls = counter.calls;
    Sleep(50); // timer messages may have been queued: none reaches the callback
    pump(50);
    EXPECT_EQ(counter.calls, calls);
}

TEST(WinTimer, ATimerOfAThreadWithoutMessagesNeverFires)
{
    Counter counter;
    Timer_c timer;
    std::thread([&] { EXPECT_TRUE(timer.startTimer(Counter::tick, 1, &counter)); }).join();
    EXPECT_TRUE(timer.isRunning());
    pump(100); // this thread's messages are not the starter's
    EXPECT_EQ(counter.calls, 0);
    timer.stopTimer();
}

TEST(WinTimer, ZeroOrNegativePeriodIsOneMillisecond)
{
    Timer_c timer;
    Counter counter;
    ASSERT_TRUE(timer.startTimer(Counter::tick, 0, &counter));
    EXPECT_EQ(timer.getPeriod(), 1);
    ASSERT_TRUE(timer.startTimer(Counter::tick, -5, &counter));
    EXPECT_EQ(timer.getPeriod(), 1);
    EXPECT_TRUE(pumpUntil(counter, 1));
}

// Four run at once; the fifth waits for a slot, which a stop gives back, so
// any number of starts and stops over a process's life keep working.
TEST(WinTimer, FourRunAtOnceAndStoppingGivesTheSlotBack)
{
    Counter counter;
    std::unique_ptr<Timer_c> timers[5];
    for (auto& timer : timers)
        timer = std::make_unique<Timer_c>();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(timers[i]->startTimer(Counter::tick, 1000, &counter)) << i;
    EXPECT_FALSE(timers[4]->startTimer(Counter::tick, 1000, &counter));
    EXPECT_FALSE(timers[4]->isRunning());
    timers[1]->stopTimer();
    EXPECT_TRUE(timers[4]->startTimer(Counter::tick, 1000, &counter));
    for (auto& timer : timers)
        timer->stopTimer();
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(timers[round % 5]->startTimer(Counter::tick, 1000, &counter)) << round;
        timers[round % 5]->stopTimer();
    }
    // A restart of a running timer keeps to its one slot.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(timers[0]->startTimer(Counter::tick, 1000, &counter)) << i;
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(timers[i]->startTimer(Counter::tick, 1000, &counter)) << i;
    EXPECT_FALSE(timers[4]->startTimer(Counter::tick, 1000, &counter));
    timers[3].reset(); // destruction gives the slot back too
    EXPECT_TRUE(timers[4]->startTimer(Counter::tick, 1000, &counter));
}

// Stopped from another thread, the starter's system timer cannot be killed
// there: it must stay silent, and its slot must serve the next timer.
TEST(WinTimer, StopFromAnotherThreadSilencesTheTimer)
{
    Counter first;
    Counter second;
    Timer_c timer;
    std::atomic<bool> stopped { false };
    std::atomic<int> callsAtStop { -1 };
    std::thread owner([&] {
        EXPECT_TRUE(timer.startTimer(Counter::tick, 1, &first));
        while (!stopped)
            pump(5);
        callsAtStop = first.calls.load();
        pump(100);
    });
    while (first.calls < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timer.stopTimer(); // waits for a callback in progress
    stopped = true;
    EXPECT_FALSE(timer.isRunning());
    owner.join();
    EXPECT_EQ(first.calls, callsAtStop);

    Timer_c next;
    ASSERT_TRUE(next.startTimer(Counter::tick, 1, &second));
    EXPECT_TRUE(pumpUntil(second, 2));
}

struct SelfDeleting {
    Timer_c* timer = nullptr;
    int calls = 0;
    static void tick(void* user)
    {
        auto* self = static_cast<SelfDeleting*>(user);
        ++self->calls;
        delete self->timer;
        self->timer = nullptr;
    }
};

TEST(WinTimer, CallbackMayDestroyItsOwnTimer)
{
    SelfDeleting self;
    self.timer = new Timer_c;
    ASSERT_TRUE(self.timer->startTimer(SelfDeleting::tick, 1, &self));
    for (int i = 0; i < 100 && self.timer != nullptr; ++i)
        pump(10);
    EXPECT_EQ(self.timer, nullptr);
    pump(30);
    EXPECT_EQ(self.calls, 1);
}

} // namespace
