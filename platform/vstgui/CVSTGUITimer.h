#pragma once

#include "platform/vstgui/CBaseObject.h"

#include <cstdint>
#include <mutex>

namespace VSTGUI {

class CViewContainer;

// A periodic message to a target on the user-interface thread: each tick
// calls target->notify(timer, CVSTGUITimer::kMsgTimer). Ticks come from the
// frames' idle passes (fireDue), so a timer fires at the first idle pass
// after its time; a late pass fires it once, not once per missed period.
//
// A timer belongs to the frame that holds its target: only that frame's
// idle passes fire it, on whichever thread the host idles that editor (a
// target that no frame holds, such as a control of a page not shown, waits
// until one does). Hosts may run each instance's editor on a thread of its
// own, and a target is its editor's, to be called only in turn with that
// editor's other calls, under its own instance's exclusion: a pass of
// another instance's editor holds that instance's exclusion, and a tick
// there would wait for its own while its own instance's close, holding it,
// waited for the tick. Any thread may make, start, stop and forget timers.
// A target may stop, forget (and so delete) its timer, or other timers,
// from inside notify; a stop or a forget on another thread waits for a
// notify of that timer under way, so the timer is not called once its stop
// has returned, nor deleted while it fires.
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
    int getFireTime() const;
    bool isRunning() const;

    // Ticks every running timer whose time has come and whose target is the
    // owner or a view held anywhere in it (an editor's frame).
    static void fireDue(const CViewContainer& owner);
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
};

} // namespace VSTGUI
