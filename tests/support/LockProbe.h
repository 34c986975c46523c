#pragma once

#include "foundation/Lock.h"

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
