// Windows body of the timer: a thread timer of the thread that starts it,
// which fires only while that thread retrieves and dispatches messages.
//
// A thread timer's procedure gets no user pointer, so each running timer
// takes one of four process-wide slots, each with its own procedure that
// finds its timer there. A slot is given back when its timer stops, and the
// table is guarded, so timers of any number of threads and instances may
// start and stop in any order; at most four run at once.
//
// As in the Mac OS X body, the slot points at a small shared record
// (Platform) whose guard is held while the callback runs and while the timer
// is started or stopped: a stop from any thread waits for a callback in
// progress, and a procedure that comes late finds out and does nothing.
#ifdef _WIN32

#include "foundation/Timer.h"

#include <windows.h>

struct Timer_c::Platform {
    explicit Platform(Timer_c* timer)
        : owner(timer)
    {
        // Recursive: a callback may stop, restart or delete its own timer.
        InitializeCriticalSection(&guard);
    }
    ~Platform() { DeleteCriticalSection(&guard); }

    void retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // Called with the guard held.
    void stop();
    // Calls the owner's callback when the timer message is still its own.
    void fireFor(UINT_PTR id)
    {
        EnterCriticalSection(&guard);
        if (owner != nullptr && timerId == id)
            owner->fire(); // may delete the owner: touch only this record afterwards
        LeaveCriticalSection(&guard);
    }

    CRITICAL_SECTION guard;
    std::atomic<int> references { 1 }; // the Timer_c's, and one per procedure running
    Timer_c* owner; // null once the Timer_c is destroyed
    // The following three change only with the slot table locked.
    int slot = -1;
    UINT_PTR timerId = 0;
    DWORD thread = 0;
};

namespace {

constexpr int kSlotCount = 4;

SRWLOCK sTableLock = SRWLOCK_INIT;
Timer_c::Platform* sTimerSlots[kSlotCount] = {};

// Finds the slot's timer for a timer message and calls it. A message that no
// slot owns comes from a system timer that a stop on another thread could
// not kill (only the owning thread can); it is killed here, on its thread.
void fireSlot(int slot, UINT_PTR id)
{
    AcquireSRWLockExclusive(&sTableLock);
    Timer_c::Platform* platform = sTimerSlots[slot];
    const bool ours
        = platform != nullptr && platform->timerId == id && platform->thread == GetCurrentThreadId();
    bool heldElsewhere = false;
    if (ours)
        platform->retain();
    else
        for (Timer_c::Platform* other : sTimerSlots)
            heldElsewhere = heldElsewhere || (other != nullptr && other->timerId == id);
    ReleaseSRWLockExclusive(&sTableLock);
    if (!ours) {
        if (!heldElsewhere)
            KillTimer(nullptr, id);
        return;
    }
    platform->fireFor(id);
    platform->release();
}

template <int Slot> void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD)
{
    fireSlot(Slot, id);
}

const TIMERPROC sSlotProcedures[kSlotCount] = { TimerProc<0>, TimerProc<1>, TimerProc<2>, TimerProc<3> };

} // namespace

void Timer_c::Platform::stop()
{
    AcquireSRWLockExclusive(&sTableLock);
    const UINT_PTR id = timerId;
    const bool here = thread == GetCurrentThreadId();
    if (slot >= 0)
        sTimerSlots[slot] = nullptr;
    slot = -1;
    timerId = 0;
    thread = 0;
    ReleaseSRWLockExclusive(&sTableLock);
    // From another thread the kill fails; the slot procedure kills it later.
    if (id != 0 && here)
        KillTimer(nullptr, id);
    owner->running.store(false, std::memory_order_release);
}

Timer_c::Timer_c()
    : platform(new Platform(this))
{
}

Timer_c::~Timer_c()
{
    EnterCriticalSection(&platform->guard);
    platform->stop();
    callback = nullptr;
    platform->owner = nullptr;
    LeaveCriticalSection(&platform->guard);
    platform->release();
}

bool Timer_c::startTimer(Callback newCallback, int milliseconds, void* newUser)
{
    EnterCriticalSection(&platform->guard);
    // A second start replaces the first timer and its slot.
    platform->stop();
    callback = newCallback;
    user = newUser;
    period.store(milliseconds > 0 ? milliseconds : 1, std::memory_order_relaxed);

    AcquireSRWLockExclusive(&sTableLock);
    for (int slot = 0; slot < kSlotCount && platform->slot < 0; ++slot) {
        if (sTimerSlots[slot] == nullptr) {
            sTimerSlots[slot] = platform;
            platform->slot = slot;
        }
    }
    // No message of this thread is dispatched while the table is locked, so
    // the timer cannot fire before its id is known.
    if (platform->slot >= 0) {
        platform->timerId = SetTimer(nullptr, 0, static_cast<UINT>(period.load(std::memory_order_relaxed)),
            sSlotProcedures[platform->slot]);
        if (platform->timerId != 0) {
            platform->thread = GetCurrentThreadId();
        } else {
            sTimerSlots[platform->slot] = nullptr;
            platform->slot = -1;
        }
    }
    const bool created = platform->timerId != 0;
    ReleaseSRWLockExclusive(&sTableLock);
    running.store(created, std::memory_order_release);
    LeaveCriticalSection(&platform->guard);
    return created;
}

void Timer_c::stopTimer()
{
    EnterCriticalSection(&platform->guard);
    platform->stop();
    LeaveCriticalSection(&platform->guard);
}

// A thread timer fires on the thread that started it, which is the host's.
bool Timer_c::onOwnThread()
{
    return false;
}

#endif
