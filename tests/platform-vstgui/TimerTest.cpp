// The toolkit's timers, ticked by hand on a clock of the test's own.
#include "platform/vstgui/CVSTGUITimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace VSTGUI;

namespace {

uint32_t now = 0;
uint32_t fakeClock()
{
    return now;
}

class Target : public CBaseObject {
public:
    std::vector<uint32_t> ticks;
    std::function<void(CBaseObject*)> onTick;

    CMessageResult notify(CBaseObject* sender, const char* message) override
    {
        if (message != CVSTGUITimer::kMsgTimer)
            return kMessageUnknown;
        ticks.push_back(now);
        if (onTick)
            onTick(sender);
        return kMessageNotified;
    }
};

class Timers : public ::testing::Test {
protected:
    void SetUp() override
    {
        now = 0xFFFFFF00u; // close to the wrap of the clock
        CVSTGUITimer::setClock(&fakeClock);
    }
    void TearDown() override { CVSTGUITimer::setClock(nullptr); }

    void runUntil(uint32_t elapsed, uint32_t step = 10) { runUntilOn(elapsed, step); }
    // The clock moved on and the timers ticked on the calling thread.
    static void runUntilOn(uint32_t elapsed, uint32_t step = 10)
    {
        const uint32_t start = now;
        while (now - start < elapsed) {
            now += step;
            CVSTGUITimer::fireDue();
        }
    }
};

TEST_F(Timers, FireOncePerPeriodWhileRunning)
{
    Target target;
    auto* timer = new CVSTGUITimer(&target, 200);
    runUntil(500);
    EXPECT_TRUE(target.ticks.empty()); // not started
    const uint32_t start = now;
    timer->start();
    runUntil(650);
    ASSERT_EQ(target.ticks.size(), 3u);
    EXPECT_EQ(target.ticks[0] - start, 200u);
    EXPECT_EQ(target.ticks[2] - start, 600u);
    timer->stop();
    runUntil(1000);
    EXPECT_EQ(target.ticks.size(), 3u);
    timer->forget();
}

TEST_F(Timers, ALatePassFiresOnce)
{
    Target target;
    auto* timer = new CVSTGUITimer(&target, 50);
    timer->start();
    now += 1000;
    CVSTGUITimer::fireDue();
    EXPECT_EQ(target.ticks.size(), 1u);
    now += 49;
    CVSTGUITimer::fireDue();
    EXPECT_EQ(target.ticks.size(), 1u);
    timer->forget();
}

TEST_F(Timers, FireTimeRestartsARunningTimer)
{
    Target target;
    auto* timer = new CVSTGUITimer(&target, 0);
    EXPECT_EQ(timer->getFireTime(), 1);
    timer->setFireTime(300);
    timer->start();
    runUntil(200);
    timer->setFireTime(100);
    runUntil(90);
    EXPECT_TRUE(target.ticks.empty());
    runUntil(10);
    EXPECT_EQ(target.ticks.size(), 1u);
    timer->forget();
}

TEST_F(Timers, ATargetMayDropItsOwnTimerAndOthersWhileTicking)
{
    Target target;
    Target other;
    CVSTGUITimer* own = new CVSTGUITimer(&target, 100);
    CVSTGUITimer* second = new CVSTGUITimer(&other, 100);
    target.onTick = [&](CBaseObject* sender) {
        EXPECT_EQ(sender, own);
        own->forget();
        own = nullptr;
        second->forget();
        second = nullptr;
    };
    own->start();
    second->start();
    runUntil(500);
    EXPECT_EQ(target.ticks.size(), 1u);
    EXPECT_TRUE(other.ticks.empty());
}

TEST_F(Timers, ATimerStartedWhileTickingWaitsItsPeriod)
{
    Target target;
    Target late;
    CVSTGUITimer* started = nullptr;
    auto* timer = new CVSTGUITimer(&target, 100);
    target.onTick = [&](CBaseObject*) {
        if (started == nullptr) {
            started = new CVSTGUITimer(&late, 100);
            started->start();
        }
    };
    timer->start();
    runUntil(100);
    EXPECT_EQ(target.ticks.size(), 1u);
    EXPECT_TRUE(late.ticks.empty());
    runUntil(100);
    EXPECT_EQ(late.ticks.size(), 1u);
    timer->forget();
    started->forget();
}

// Each instance's editor may run on a thread of its own; its controls'
// timers tick in its own idle passes only.
class TimersConcurrency : public Timers { };

TEST_F(TimersConcurrency, ATimerTicksOnlyOnTheThreadThatStartedIt)
{
    Target target;
    auto* timer = new CVSTGUITimer(&target, 100);
    std::atomic<bool> started { false };
    std::atomic<bool> passed { false };
    std::thread own([&] {
        timer->start();
        started = true;
        while (!passed)
            std::this_thread::yield();
        runUntilOn(100);
    });
    while (!started)
        std::this_thread::yield();
    runUntil(500);
    EXPECT_TRUE(target.ticks.empty());
    passed = true;
    own.join();
    EXPECT_EQ(target.ticks.size(), 1u);
    // Started again here, it is this thread's.
    timer->start();
    runUntil(100);
    EXPECT_EQ(target.ticks.size(), 2u);
    timer->forget();
}

// A stop or a forget on another thread while the timer ticks returns once
// the tick is over, and the timer ticks no more.
TEST_F(TimersConcurrency, AStopOrForgetElsewhereWaitsForTheTickUnderWay)
{
    for (bool forget : { false, true }) {
        SCOPED_TRACE(forget ? "forget" : "stop");
        Target target;
        std::atomic<bool> inside { false };
        std::atomic<bool> over { false };
        std::atomic<bool> stopped { false };
        target.onTick = [&](CBaseObject*) {
            inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            over = true;
        };
        auto* timer = new CVSTGUITimer(&target, 100);
        std::thread idle([&] {
            timer->start();
            runUntilOn(100);
            while (!stopped)
                std::this_thread::yield();
            runUntilOn(500);
        });
        while (!inside)
            std::this_thread::yield();
        if (forget)
            timer->forget();
        else
            timer->stop();
        const bool overWhenStopped = over;
        stopped = true;
        idle.join();
        EXPECT_TRUE(overWhenStopped);
        EXPECT_EQ(target.ticks.size(), 1u);
        if (!forget)
            timer->forget();
    }
}

} // namespace
