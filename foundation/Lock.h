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
    bool getPermission();
    // Takes the lock only when that needs no waiting; never blocks, so the
    // audio thread may call it. True when taken.
    bool getPermissionNow();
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
