#include "platform/vstgui/CVSTGUITimer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace VSTGUI {

const char* const CVSTGUITimer::kMsgTimer = "timer";

namespace {
CVSTGUITimer::Clock clockSource = nullptr;

// Every timer alive; a timer deleted while the list is walked leaves a
// null entry that the outermost walk sweeps away.
std::vector<CVSTGUITimer*>& allTimers()
{
    static std::vector<CVSTGUITimer*> timers;
    return timers;
}
int walking = 0;
} // namespace

CVSTGUITimer::CVSTGUITimer(CBaseObject* target, int fireTime)
    : target(target)
    , fireTime(std::max(fireTime, 1))
{
    allTimers().push_back(this);
}

CVSTGUITimer::~CVSTGUITimer()
{
    auto& timers = allTimers();
    auto found = std::find(timers.begin(), timers.end(), this);
    if (found == timers.end())
        return;
    if (walking > 0)
        *found = nullptr;
    else
        timers.erase(found);
}

bool CVSTGUITimer::start()
{
    due = now() + uint32_t(fireTime);
    running = true;
    return true;
}

bool CVSTGUITimer::stop()
{
    running = false;
    return true;
}

bool CVSTGUITimer::setFireTime(int milliseconds)
{
    fireTime = std::max(milliseconds, 1);
    if (running)
        start();
    return true;
}

void CVSTGUITimer::fireDue()
{
    auto& timers = allTimers();
    ++walking;
    const uint32_t time = now();
    // Timers started during the walk are due one period later, so the
    // growing list ends the walk.
    for (size_t i = 0; i < timers.size(); ++i) {
        CVSTGUITimer* timer = timers[i];
        if (timer == nullptr || !timer->running || int32_t(time - timer->due) < 0)
            continue;
        timer->due = time + uint32_t(timer->fireTime);
        // The timer may be gone once notify returns.
        if (timer->target != nullptr)
            timer->target->notify(timer, kMsgTimer);
    }
    if (--walking == 0)
        timers.erase(std::remove(timers.begin(), timers.end(), nullptr), timers.end());
}

void CVSTGUITimer::setClock(Clock clock)
{
    clockSource = clock;
}

uint32_t CVSTGUITimer::now()
{
    if (clockSource != nullptr)
        return clockSource();
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace VSTGUI
