// The toolkit's timers, ticked by hand on a clock of the test's own.
#include "platform/vstgui/CVSTGUITimer.h"

#include "platform/vstgui/CFrame.h"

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

// A view whose ticks the test counts.
class Target : public CView {
public:
    Target()
        : CView(CRect(0, 0, 10, 10))
    {
    }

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
        frame = new CFrame(CRect(0, 0, 100, 100), nullptr, nullptr);
    }
    void TearDown() override
    {
        frame->forget();
        CVSTGUITimer::setClock(nullptr);
    }

    // A target held by the container (the frame when none is given).
    Target& add(CViewContainer* container = nullptr)
    {
        auto* target = new Target;
        (container != nullptr ? container : frame)->addView(target);
        return *target;
    }
    void runUntil(uint32_t elapsed, uint32_t step = 10) { runUntilIn(*frame, elapsed, step); }
    // The clock moved on and the frame's timers ticked, on the calling
    // thread.
    static void runUntilIn(const CViewContainer& owner, uint32_t elapsed, uint32_t step = 10)
    {
        const uint32_t start = now;
        while (now - start < elapsed) {
            now += step;
            CVSTGUITimer::fireDue(owner);
        }
    }

    CFrame* frame = nullptr;
};

TEST_F(Timers, FireOncePerPeriodWhileRunning)
{
    Target& target = add();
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
    Target& target = add();
    auto* timer = new CVSTGUITimer(&target, 50);
    timer->start();
    now += 1000;
    CVSTGUITimer::fireDue(*frame);
    EXPECT_EQ(target.ticks.size(), 1u);
    now += 49;
    CVSTGUITimer::fireDue(*frame);
    EXPECT_EQ(target.ticks.size(), 1u);
    timer->forget();
}

TEST_F(Timers, FireTimeRestartsARunningTimer)
{
    Target& target = add();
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
    Target& target = add();
    Target& other = add();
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
    Target& target = add();
    Target& late = add();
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

// Each instance's editor may run on a thread of its own, and a host may
// idle one instance's editor on the thread that handed another's its
// clicks. A control's timers tick in its own editor's idle passes only,
// whichever thread makes them: a pass of another editor runs under another
// instance's exclusion.
class TimersConcurrency : public Timers { };

TEST_F(TimersConcurrency, ATimerTicksOnlyInItsOwnFramesPasses)
{
    // Deep in the frame, as a control on a page.
    auto* page = new CViewContainer(CRect(0, 0, 50, 50), frame);
    frame->addView(page);
    Target& target = add(page);
    auto* other = new CFrame(CRect(0, 0, 100, 100), nullptr, nullptr);
    auto* timer = new CVSTGUITimer(&target, 100);
    // Started on a thread that then idles the other frame only.
    std::thread([&] {
        timer->start();
        runUntilIn(*other, 500);
    }).join();
    EXPECT_TRUE(target.ticks.empty());
    // Its own frame's passes, on this thread or another.
    runUntil(100);
    EXPECT_EQ(target.ticks.size(), 1u);
    std::thread([&] { runUntil(100); }).join();
    EXPECT_EQ(target.ticks.size(), 2u);
    // A view taken out of the frame is no longer the frame's.
    target.remember();
    page->removeView(&target);
    runUntil(500);
    EXPECT_EQ(target.ticks.size(), 2u);
    timer->forget();
    target.forget();
    other->forget();
}

// A stop or a forget on another thread while the timer ticks returns once
// the tick is over, and the timer ticks no more.
TEST_F(TimersConcurrency, AStopOrForgetElsewhereWaitsForTheTickUnderWay)
{
    for (bool forget : { false, true }) {
        SCOPED_TRACE(forget ? "forget" : "stop");
        Target& target = add();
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
            runUntilIn(*frame, 100);
            while (!stopped)
                std::this_thread::yield();
            runUntilIn(*frame, 500);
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
