// The Mac OS X body of Timer_c on the stand-in's main run loop. (Windows has
// its own body.)
#ifndef _WIN32

#include "foundation/Timer.h"
#include "platform/macos/StandIn.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Counter {
    std::atomic<int> calls { 0 };
    static void tick(void* user) { static_cast<Counter*>(user)->calls++; }
};

// The test thread is the main thread: callbacks run only when it pumps.
class TimerOnMainLoop : public ::testing::Test {
protected:
    void SetUp() override { MacStandIn::takeMainRunLoop(); }
    void TearDown() override { MacStandIn::releaseMainRunLoop(); }
    static int pump(double seconds = 0.0) { return MacStandIn::runMainLoop(seconds); }
};

TEST_F(TimerOnMainLoop, StartedFromAnotherThreadFiresAtTheNextPass)
{
    Counter counter;
    Timer_c timer;
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.getPeriod(), 50);
    std::thread([&] { EXPECT_TRUE(timer.startTimer(Counter::tick, 10000, &counter)); }).join();
    EXPECT_TRUE(timer.isRunning());
    EXPECT_EQ(counter.calls, 0); // only inside the loop
    EXPECT_EQ(pump(), 1); // without waiting a period
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(pump(), 0);
    timer.stopTimer();
    EXPECT_FALSE(timer.isRunning());
}

TEST_F(TimerOnMainLoop, NothingAfterStopOrDestruction)
{
    Counter counter;
    Timer_c timer;
    ASSERT_TRUE(timer.startTimer(Counter::tick, 1, &counter));
    EXPECT_EQ(pump(), 1);
    timer.stopTimer();
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(pump(0.02), 0);
    EXPECT_EQ(counter.calls, 1);

    auto owned = std::make_unique<Timer_c>();
    auto user = std::make_unique<Counter>();
    ASSERT_TRUE(owned->startTimer(Counter::tick, 1, user.get()));
    owned.reset();
    user.reset(); // a late callback would now touch freed memory
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(pump(0.02), 0);
}

struct PeriodCase {
    int asked;
    int period;
    bool againAfter5ms;
};

class TimerPeriod : public TimerOnMainLoop, public ::testing::WithParamInterface<PeriodCase> { };

TEST_P(TimerPeriod, ZeroOrLessRunsEveryMillisecond)
{
    Counter counter;
    Timer_c timer;
    ASSERT_TRUE(timer.startTimer(Counter::tick, GetParam().asked, &counter));
    EXPECT_EQ(timer.getPeriod(), GetParam().period);
    EXPECT_EQ(pump(), 1);
    std::this_thread::sleep_for(5ms);
    pump();
    EXPECT_EQ(counter.calls, GetParam().againAfter5ms ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Table, TimerPeriod,
    ::testing::Values(PeriodCase { 0, 1, true }, PeriodCase { -25, 1, true }, PeriodCase { 1, 1, true },
        PeriodCase { 10000, 10000, false }));

// A second start must not leave the first run-loop timer behind, calling a
// callback that nobody can stop any more.
TEST_F(TimerOnMainLoop, SecondStartReplacesTheFirst)
{
    Counter first, second;
    {
        Timer_c timer;
        ASSERT_TRUE(timer.startTimer(Counter::tick, 1, &first));
        ASSERT_TRUE(timer.startTimer(Counter::tick, 1, &second));
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(2ms);
            pump();
        }
    }
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(pump(0.01), 0);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 3);
}

struct SelfStopping {
    Timer_c timer;
    int calls = 0;
    static void tick(void* user)
    {
        auto* self = static_cast<SelfStopping*>(user);
        if (++self->calls == 2)
            self->timer.stopTimer();
    }
};

TEST_F(TimerOnMainLoop, CallbackMayStopItsOwnTimer)
{
    SelfStopping s;
    ASSERT_TRUE(s.timer.startTimer(SelfStopping::tick, 1, &s));
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(2ms);
        pump();
    }
    EXPECT_EQ(s.calls, 2);
    EXPECT_FALSE(s.timer.isRunning());
}

// With nobody pumping, the layer's own thread runs the loop. Starts and
// stops race with the callbacks from another thread; once stopTimer has
// returned no callback may run (ThreadSanitizer and AddressSanitizer watch).
TEST(TimerOnLayerThread, StartAndStopRaceWithCallbacks)
{
    Counter counter;
    auto timer = std::make_unique<Timer_c>();
    std::thread controller([&] {
        for (int i = 0; i < 200; ++i) {
            timer->startTimer(Counter::tick, 1, &counter);
            if (i % 3 == 0)
                std::this_thread::sleep_for(1ms);
            timer->stopTimer();
        }
        timer->startTimer(Counter::tick, 1, &counter);
    });
    controller.join();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    const int before = counter.calls;
    while (counter.calls == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_GT(counter.calls, before); // the loop runs by itself
    timer.reset();
    const int atStop = counter.calls;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(counter.calls, atStop);
}

} // namespace

#endif
