// The main run loop of the stand-in and its timers. One mutex guards the
// loop and every timer's schedule; callouts run without it, so a callout may
// start, stop or free timers.

#include "platform/macos/CFObject.h"
#include "platform/macos/StandIn.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <time.h>
#include <vector>

struct MacCFRunLoopTimer : MacCFObject {
    MacCFRunLoopTimer()
        : MacCFObject(kMacTimerTypeID)
    {
    }
    ~MacCFRunLoopTimer() override
    {
        if (context.release != nullptr)
            context.release(context.info);
    }
    CFAbsoluteTime fireDate = 0.0;
    CFTimeInterval interval = 0.0;
    CFRunLoopTimerCallBack callout = nullptr;
    CFRunLoopTimerContext context {};
    bool valid = true; // until invalidated
    bool scheduled = false; // on the loop, which then holds one reference
};

struct MacCFRunLoop : MacCFObject {
    MacCFRunLoop()
        : MacCFObject(kMacRunLoopTypeID)
    {
        immortal = true;
    }
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<MacCFRunLoopTimer*> timers;
    bool taken = false; // a host or test thread pumps the loop
    std::thread layerThread;
    bool stopLayerThread = false;
};

namespace {

// Never freed: timers may be invalidated from static destructors.
MacCFRunLoop& mainLoop()
{
    static MacCFRunLoop* loop = new MacCFRunLoop;
    return *loop;
}

std::chrono::duration<double> untilDate(CFAbsoluteTime date)
{
    return std::chrono::duration<double>(std::max(0.0, date - CFAbsoluteTimeGetCurrent()));
}

// The earliest fire date of the scheduled timers, or a day from now.
CFAbsoluteTime nextDate(const MacCFRunLoop& loop)
{
    CFAbsoluteTime next = CFAbsoluteTimeGetCurrent() + 86400.0;
    for (const MacCFRunLoopTimer* timer : loop.timers)
        next = std::min(next, timer->fireDate);
    return next;
}

// Takes a timer off the loop; the loop's reference is handed to the caller,
// who releases it once the lock is given back.
MacCFRunLoopTimer* unschedule(MacCFRunLoop& loop, MacCFRunLoopTimer* timer)
{
    timer->valid = false;
    if (!timer->scheduled)
        return nullptr;
    timer->scheduled = false;
    loop.timers.erase(std::remove(loop.timers.begin(), loop.timers.end(), timer), loop.timers.end());
    return timer;
}

// One pass: every timer that is due fires once. Called and returns with the
// lock held; gives it up around each callout.
int fireDueTimers(MacCFRunLoop& loop, std::unique_lock<std::mutex>& lock)
{
    const CFAbsoluteTime now = CFAbsoluteTimeGetCurrent();
    std::vector<MacCFRunLoopTimer*> due;
    for (MacCFRunLoopTimer* timer : loop.timers) {
        if (timer->fireDate <= now) {
            CFRetain(timer);
            due.push_back(timer);
        }
    }
    std::stable_sort(due.begin(), due.end(),
        [](const MacCFRunLoopTimer* a, const MacCFRunLoopTimer* b) { return a->fireDate < b->fireDate; });
    int fired = 0;
    for (MacCFRunLoopTimer* timer : due) {
        MacCFRunLoopTimer* dropped = nullptr;
        const bool fire = timer->valid; // an earlier callout may have invalidated it
        if (fire) {
            if (timer->interval > 0.0) {
                // The next date on the timer's own grid that lies ahead; missed
                // firings are skipped, not caught up.
                CFAbsoluteTime next = timer->fireDate + timer->interval;
                if (next <= now)
                    next += std::ceil((now - next) / timer->interval) * timer->interval;
                timer->fireDate = next > now ? next : now + timer->interval;
            } else {
                dropped = unschedule(loop, timer);
            }
        }
        lock.unlock();
        if (fire) {
            timer->callout(timer, timer->context.info);
            ++fired;
        }
        if (dropped != nullptr)
            CFRelease(dropped);
        CFRelease(timer);
        lock.lock();
    }
    return fired;
}

thread_local bool isLayerThread = false;

void runLayerThread()
{
    isLayerThread = true;
    MacCFRunLoop& loop = mainLoop();
    std::unique_lock<std::mutex> lock(loop.mutex);
    while (!loop.stopLayerThread) {
        fireDueTimers(loop, lock);
        if (loop.stopLayerThread)
            break;
        loop.wake.wait_for(lock, untilDate(nextDate(loop)));
    }
}

void stopLayerThread(MacCFRunLoop& loop)
{
    std::unique_lock<std::mutex> lock(loop.mutex);
    if (!loop.layerThread.joinable())
        return;
    loop.stopLayerThread = true;
    loop.wake.notify_all();
    std::thread thread = std::move(loop.layerThread);
    lock.unlock();
    thread.join();
    lock.lock();
    loop.stopLayerThread = false;
}

// Stops the layer's thread before the process takes down what callouts use.
struct LayerThreadStopper {
    ~LayerThreadStopper() { stopLayerThread(mainLoop()); }
};

// Called with the lock held.
void startLayerThreadIfNeeded(MacCFRunLoop& loop)
{
    if (loop.taken || loop.layerThread.joinable() || loop.timers.empty())
        return;
    static LayerThreadStopper stopper;
    loop.layerThread = std::thread(runLayerThread);
}

} // namespace

namespace MacStandIn {

void takeMainRunLoop()
{
    MacCFRunLoop& loop = mainLoop();
    {
        std::lock_guard<std::mutex> lock(loop.mutex);
        loop.taken = true;
    }
    stopLayerThread(loop);
}

void releaseMainRunLoop()
{
    MacCFRunLoop& loop = mainLoop();
    std::lock_guard<std::mutex> lock(loop.mutex);
    loop.taken = false;
    startLayerThreadIfNeeded(loop);
}

bool onLayerThread()
{
    return isLayerThread;
}

int runMainLoop(double maxSeconds)
{
    MacCFRunLoop& loop = mainLoop();
    const CFAbsoluteTime deadline = CFAbsoluteTimeGetCurrent() + std::max(0.0, maxSeconds);
    std::unique_lock<std::mutex> lock(loop.mutex);
    for (;;) {
        const int fired = fireDueTimers(loop, lock);
        if (fired > 0 || CFAbsoluteTimeGetCurrent() >= deadline)
            return fired;
        loop.wake.wait_for(lock, untilDate(std::min(deadline, nextDate(loop))));
    }
}

} // namespace MacStandIn

extern "C" {

const CFStringRef kCFRunLoopDefaultMode = CFSTR("kCFRunLoopDefaultMode");
const CFStringRef kCFRunLoopCommonModes = CFSTR("kCFRunLoopCommonModes");

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void)
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    constexpr double secondsFrom1970To2001 = 978307200.0;
    return static_cast<double>(now.tv_sec) - secondsFrom1970To2001 + now.tv_nsec * 1e-9;
}

CFRunLoopRef CFRunLoopGetMain(void)
{
    return &mainLoop();
}

CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval,
    CFOptionFlags, CFIndex, CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context)
{
    if (callout == nullptr || std::isnan(fireDate) || std::isnan(interval))
        return nullptr;
    auto* timer = new MacCFRunLoopTimer;
    timer->fireDate = fireDate;
    timer->interval = interval;
    timer->callout = callout;
    if (context != nullptr) {
        timer->context = *context;
        if (context->retain != nullptr)
            timer->context.info = const_cast<void*>(context->retain(context->info));
    }
    return timer;
}

void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFStringRef)
{
    if (rl == nullptr || timer == nullptr)
        return;
    MacCFRunLoop& loop = *rl;
    std::lock_guard<std::mutex> lock(loop.mutex);
    if (!timer->valid || timer->scheduled)
        return;
    CFRetain(timer);
    timer->scheduled = true;
    loop.timers.push_back(timer);
    loop.wake.notify_all();
    startLayerThreadIfNeeded(loop);
}

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer)
{
    if (timer == nullptr)
        return;
    MacCFRunLoop& loop = mainLoop();
    MacCFRunLoopTimer* dropped = nullptr;
    {
        std::lock_guard<std::mutex> lock(loop.mutex);
        dropped = unschedule(loop, timer);
    }
    if (dropped != nullptr)
        CFRelease(dropped);
}

Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer)
{
    std::lock_guard<std::mutex> lock(mainLoop().mutex);
    return timer != nullptr && timer->valid;
}

CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer)
{
    std::lock_guard<std::mutex> lock(mainLoop().mutex);
    return timer != nullptr ? timer->fireDate : 0.0;
}

} // extern "C"
