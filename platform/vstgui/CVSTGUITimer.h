#pragma once

#include "platform/vstgui/CBaseObject.h"

#include <cstdint>

namespace VSTGUI {

// A periodic message to a target on the user-interface thread: each tick
// calls target->notify(timer, CVSTGUITimer::kMsgTimer). Ticks come from the
// frame's idle pass (fireDue), so a timer fires at the first idle pass after
// its time; a late pass fires it once, not once per missed period.
//
// User-interface thread only. A target may stop, forget (and so delete)
// its timer, or other timers, from inside notify.
class CVSTGUITimer : public CBaseObject {
public:
    static const char* const kMsgTimer;

    // fireTime: the period in milliseconds, at least 1.
    CVSTGUITimer(CBaseObject* target, int fireTime = 100);
    ~CVSTGUITimer() override;

    // The first tick comes one period after the start; a running timer
    // starts its period again.
    bool start();
    bool stop();
    // Takes effect at the next start (or at once when running: the period
    // starts again).
    bool setFireTime(int milliseconds);
    int getFireTime() const { return fireTime; }
    bool isRunning() const { return running; }

    // Ticks every running timer whose time has come.
    static void fireDue();
    // The millisecond clock the timers read, wrapping at 32 bits; tests put
    // their own in (null: the steady clock).
    using Clock = uint32_t (*)();
    static void setClock(Clock clock);
    static uint32_t now();

private:
    CBaseObject* target;
    int fireTime;
    bool running = false;
    uint32_t due = 0;
};

} // namespace VSTGUI
