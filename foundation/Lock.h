#pragma once

#ifndef _WIN32
#include <pthread.h>
#endif

// A recursive lock: the thread that holds it may take it again, and gives it
// back once per take. Any thread may use it.
class Lock_c {
public:
    Lock_c();
    virtual ~Lock_c();

    Lock_c(const Lock_c&) = delete;
    Lock_c& operator=(const Lock_c&) = delete;

    // Takes the lock, waiting while another thread holds it; true when taken.
    // On Windows the wait ends after 5 s with false: a caller that goes on
    // anyway touches what the lock guards unprotected, so every caller must
    // give up its work on false (and then give nothing back).
    [[nodiscard]] bool getPermission();
    // Takes the lock only when that needs no waiting; never blocks, so the
    // audio thread may call it. True when taken.
    [[nodiscard]] bool getPermissionNow();
    // Gives back one take.
    void releasePermission();

private:
#ifndef _WIN32
    pthread_mutex_t mutex;
    bool created = false;
#else
    void* mutex = nullptr;
#endif
};
