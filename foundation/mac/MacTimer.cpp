// Mac OS X body of the timer: a repeating run-loop timer on the main run loop.
//
// The run-loop timer does not point at the Timer_c itself but at a small
// shared record (Platform) that it keeps alive through the context's retain
// and release. The record's mutex is held while the callback runs and while
// the timer is started or stopped, so stopping from any thread waits for a
// callback in progress, and a callout that comes late (its run-loop timer
// already replaced, or the Timer_c gone) finds that out and does nothing.

#include "foundation/Timer.h"

#include <CoreFoundation/CoreFoundation.h>
#include <pthread.h>
#ifdef MIRANDEL_MAC_STAND_IN
#include "platform/macos/StandIn.h"
#endif

struct Timer_c::Platform {
    explicit Platform(Timer_c* timer)
        : owner(timer)
    {
        // Recursive: a callback may stop, restart or delete its own timer.
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~Platform() { pthread_mutex_destroy(&mutex); }

    static const void* retain(const void* info)
    {
        static_cast<Platform*>(const_cast<void*>(info))->references.fetch_add(1, std::memory_order_relaxed);
        return info;
    }

    static void release(const void* info)
    {
        auto* platform = static_cast<Platform*>(const_cast<void*>(info));
        if (platform->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete platform;
    }

    static void fire(CFRunLoopTimerRef timer, void* info)
    {
        auto* platform = static_cast<Platform*>(info);
        if (platform == nullptr)
            return;
        pthread_mutex_lock(&platform->mutex);
        Timer_c* owner = platform->owner;
        if (owner != nullptr && platform->timer == timer && owner->callback != nullptr)
            owner->callback(owner->user); // may delete owner: touch only platform afterwards
        pthread_mutex_unlock(&platform->mutex);
    }

    // Called with the mutex held.
    void stop()
    {
        if (timer != nullptr) {
            CFRunLoopTimerInvalidate(timer);
            CFRelease(timer);
            timer = nullptr;
        }
        owner->running.store(false, std::memory_order_release);
    }

    pthread_mutex_t mutex;
    std::atomic<int> references { 1 }; // the Timer_c's, and one per run-loop timer
    Timer_c* owner; // null once the Timer_c is destroyed
    CFRunLoopTimerRef timer = nullptr;
};

Timer_c::Timer_c()
    : platform(new Platform(this))
{
}

Timer_c::~Timer_c()
{
    pthread_mutex_lock(&platform->mutex);
    platform->stop();
    callback = nullptr;
    platform->owner = nullptr;
    pthread_mutex_unlock(&platform->mutex);
    Platform::release(platform);
}

bool Timer_c::startTimer(Callback newCallback, int milliseconds, void* newUser)
{
    pthread_mutex_lock(&platform->mutex);
    // A second start replaces the first timer instead of leaving it running
    // with nobody able to stop it.
    platform->stop();
    callback = newCallback;
    user = newUser;
    period.store(milliseconds > 0 ? milliseconds : 1, std::memory_order_relaxed);

    CFRunLoopTimerContext context = { 0, platform, Platform::retain, Platform::release, nullptr };
    // First firing date in the past: the first call comes at the next pass.
    const CFTimeInterval interval = period.load(std::memory_order_relaxed) * 0.001f;
    platform->timer
        = CFRunLoopTimerCreate(kCFAllocatorDefault, 1.0, interval, 0, 0, Platform::fire, &context);
    if (platform->timer != nullptr)
        CFRunLoopAddTimer(CFRunLoopGetMain(), platform->timer, kCFRunLoopCommonModes);
    const bool created = platform->timer != nullptr;
    running.store(created, std::memory_order_release);
    pthread_mutex_unlock(&platform->mutex);
    return created;
}

void Timer_c::stopTimer()
{
    pthread_mutex_lock(&platform->mutex);
    platform->stop();
    pthread_mutex_unlock(&platform->mutex);
}

bool Timer_c::onOwnThread()
{
#ifdef MIRANDEL_MAC_STAND_IN
    return MacStandIn::onLayerThread();
#else
    return false;
#endif
}
