#pragma once

#include "platform/vstgui/CBaseObject.h"

#include <cstdint>
#include <mutex>
#include <thread>

namespace VSTGUI {

// A periodic message to a target on the user-interface thread: each tick
// calls target->notify(timer, CVSTGUITimer::kMsgTimer). Ticks come from the
// frames' idle passes (fireDue), so a timer fires at the first idle pass
// after its time; a late pass fires it once, not once per missed period.
//
// A timer belongs to the thread that started it, as a system timer does:
// only that thread's idle passes fire it. Hosts may run each instance's
// editor on a thread of its own, and a target is its editor's, to be
// called only in turn with that editor's other calls. Any thread may make,
// start, stop and forget timers. A target may stop, forget (and so delete)
// its timer, or other timers, from inside notify; a stop or a forget on
// another thread waits for a notify of that timer under way, so the timer
// is not called once its stop has returned, nor deleted while it fires.
class CVSTGUITimer : public CBaseObject {
public:
    static const char* const kMsgTimer;

    // fireTime: the period in milliseconds, at least 1.
    CVSTGUITimer(CBaseObject* target, int fireTime = 100);
    ~CVSTGUITimer() override;

    // The first tick comes one period after the start; a running timer
    // starts its period again. The calling thread's idle passes fire it.
    bool start();
    bool stop();
    // Takes effect at the next start (or at once when running: the period
    // starts again).
    bool setFireTime(int milliseconds);
    int getFireTime() const;
    bool isRunning() const;

    // Ticks every running timer of the calling thread whose time has come.
    static void fireDue();
    // The millisecond clock the timers read, wrapping at 32 bits; tests put
    // their own in (null: the steady clock).
    using Clock = uint32_t (*)();
    static void setClock(Clock clock);
    static uint32_t now();

private:
    // Waits, the timer list's lock held, while this timer ticks on another
    // thread.
    void waitForTicksElsewhere(std::unique_lock<std::mutex>& hold) const;

    // The lock of the timer list guards all but target.
    CBaseObject* target;
    int fireTime;
    bool running = false;
    uint32_t due = 0;
    std::thread::id thread;
};

} // namespace VSTGUI
