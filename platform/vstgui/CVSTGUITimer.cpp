#include "platform/vstgui/CVSTGUITimer.h"

#include "platform/vstgui/CViewContainer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace VSTGUI {

const char* const CVSTGUITimer::kMsgTimer = "timer";

namespace {
std::atomic<CVSTGUITimer::Clock> clockSource { nullptr };

// A notify under way: the timer, and the thread that called it.
struct Tick {
    const CVSTGUITimer* timer;
    std::thread::id thread;
};

// Every timer alive, for all threads; a timer deleted while the list is
// walked leaves a null entry that the last walk to end sweeps away. The
// lock is never held while a target is notified, so a target may make,
// start, stop and forget timers.
struct TimerList {
    std::mutex lock;
    std::vector<CVSTGUITimer*> timers;
    int walking = 0;
    std::vector<const Tick*> ticks;
    // A tick has ended.
    std::condition_variable ticked;
};

TimerList& list()
{
    static TimerList timers;
    return timers;
}
} // namespace

CVSTGUITimer::CVSTGUITimer(CBaseObject* target, int fireTime)
    : target(target)
    , fireTime(std::max(fireTime, 1))
{
    TimerList& all = list();
    const std::lock_guard<std::mutex> hold(all.lock);
    all.timers.push_back(this);
}

CVSTGUITimer::~CVSTGUITimer()
{
    TimerList& all = list();
    std::unique_lock<std::mutex> hold(all.lock);
    waitForTicksElsewhere(hold);
    auto found = std::find(all.timers.begin(), all.timers.end(), this);
    if (found == all.timers.end())
        return;
    if (all.walking > 0)
        *found = nullptr;
    else
        all.timers.erase(found);
}

void CVSTGUITimer::waitForTicksElsewhere(std::unique_lock<std::mutex>& hold) const
{
    const std::thread::id self = std::this_thread::get_id();
    // A tick on this thread is the caller's own notify, which goes on.
    list().ticked.wait(hold, [this, self] {
        const auto& ticks = list().ticks;
        return std::none_of(ticks.begin(), ticks.end(),
            [this, self](const Tick* t) { return t->timer == this && t->thread != self; });
    });
}

bool CVSTGUITimer::start()
{
    const std::lock_guard<std::mutex> hold(list().lock);
    due = now() + uint32_t(fireTime);
    running = true;
    return true;
}

bool CVSTGUITimer::stop()
{
    std::unique_lock<std::mutex> hold(list().lock);
    running = false;
    waitForTicksElsewhere(hold);
    return true;
}

bool CVSTGUITimer::setFireTime(int milliseconds)
{
    bool restart = false;
    {
        const std::lock_guard<std::mutex> hold(list().lock);
        fireTime = std::max(milliseconds, 1);
        restart = running;
    }
    if (restart)
        start();
    return true;
}

int CVSTGUITimer::getFireTime() const
{
    const std::lock_guard<std::mutex> hold(list().lock);
    return fireTime;
}

bool CVSTGUITimer::isRunning() const
{
    const std::lock_guard<std::mutex> hold(list().lock);
    return running;
}

void CVSTGUITimer::fireDue(const CViewContainer& owner)
{
    TimerList& all = list();
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold(all.lock);
    ++all.walking;
    const uint32_t time = now();
    // Timers made or started during the walk are due one period later, so
    // the walk ends with the timers there were at its start.
    const size_t count = all.timers.size();
    for (size_t i = 0; i < count; ++i) {
        CVSTGUITimer* timer = all.timers[i];
        if (timer == nullptr || !timer->running || int32_t(time - timer->due) < 0 || timer->target == nullptr)
            continue;
        // Another editor's target is only compared, never touched: it is
        // that editor's, on that editor's thread.
        if (timer->target != &owner && !owner.isChildDeep(timer->target))
            continue;
        timer->due = time + uint32_t(timer->fireTime);
        CBaseObject* target = timer->target;
        const Tick tick { timer, self };
        all.ticks.push_back(&tick);
        hold.unlock();
        // The timer may be gone once notify returns.
        target->notify(timer, kMsgTimer);
        hold.lock();
        all.ticks.erase(std::find(all.ticks.begin(), all.ticks.end(), &tick));
        all.ticked.notify_all();
    }
    if (--all.walking == 0)
        all.timers.erase(std::remove(all.timers.begin(), all.timers.end(), nullptr), all.timers.end());
}

void CVSTGUITimer::setClock(Clock clock)
{
    clockSource.store(clock);
}

uint32_t CVSTGUITimer::now()
{
    if (const Clock clock = clockSource.load())
        return clock();
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace VSTGUI
