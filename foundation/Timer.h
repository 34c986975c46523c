#pragma once

#include <atomic>

// A periodic callback. On Mac OS X it runs on the main run loop (the main
// thread); the first call comes at the loop's next pass, then one per period.
// On Windows it runs on the thread that started it, and only while that
// thread retrieves and dispatches messages; at most four timers of a process
// run at once (a fifth start fails until one of them stops).
//
// startTimer and stopTimer are safe from any thread. Once stopTimer or the
// destructor has returned, the callback is not running and never runs again;
// to keep that promise they wait for a callback in progress, so do not call
// them while holding a lock that the callback takes.
class Timer_c {
public:
    using Callback = void (*)(void* user);

    Timer_c();
    virtual ~Timer_c();

    Timer_c(const Timer_c&) = delete;
    Timer_c& operator=(const Timer_c&) = delete;

    // Calls callback(user) every milliseconds (1 when 0 or less). A timer
    // that is running is stopped first. True when the timer runs.
    bool startTimer(Callback callback, int milliseconds, void* user);
    void stopTimer();

    bool isRunning() const { return running.load(std::memory_order_acquire); }
    // Whether the calling thread is one the platform made to fire timers
    // rather than one of the host's. On Mac OS X timers fire on the main
    // run loop and on Windows on the thread that started them, both the
    // host's; outside a Mac the stand-in's main run loop may run on a
    // thread of its own, on which no host answers.
    static bool onOwnThread();
    int getPeriod() const { return period.load(std::memory_order_relaxed); }

    // The platform's side of the timer (its run-loop timer and the guard the
    // callout shares); each build defines it.
    struct Platform;

private:
    // The callback with its user pointer, when one is set.
    void fire()
    {
        if (callback != nullptr)
            callback(user);
    }

    std::atomic<int> period { 50 };
    void* user = nullptr;
    Callback callback = nullptr;
    std::atomic<bool> running { false };
    Platform* platform = nullptr;
};
