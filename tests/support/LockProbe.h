#pragma once

#include "foundation/Lock.h"

#include <atomic>
#include <thread>

// Whether another thread gets the lock without waiting (and gives it back).
inline bool takeNowFromAnotherThread(Lock_c& lock)
{
    bool taken = false;
    std::thread([&] {
        taken = lock.getPermissionNow();
        if (taken)
            lock.releasePermission();
    }).join();
    return taken;
}

// Holds a lock on a thread of its own, as a user interface in a write
// does, until release().
class LockHolder {
public:
    explicit LockHolder(Lock_c& held)
        : lock(held)
        , thread([this] {
            const bool taken = lock.getPermission();
            holding.store(taken ? 1 : -1);
            while (!releasing.load())
                std::this_thread::yield();
            if (taken)
                lock.releasePermission();
        })
    {
        while (holding.load() == 0)
            std::this_thread::yield();
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool isHolding() const { return holding.load() == 1; }
    void release()
    {
        releasing.store(true);
        if (thread.joinable())
            thread.join();
    }

private:
    Lock_c& lock;
    std::atomic<int> holding { 0 }; // 1: taken, -1: refused
    std::atomic<bool> releasing { false };
    std::thread thread;
};
