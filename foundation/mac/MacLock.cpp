// Mac OS X body of the lock: a recursive POSIX mutex.

#include "foundation/Lock.h"

// Recursive, so the thread holding the lock may take it again; the lock is freed only after as
// many releases as takes.
Lock_c::Lock_c()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    // Without a mutex, every other method does nothing or returns false.
    created = pthread_mutex_init(&mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
}

Lock_c::~Lock_c()
{
    if (created)
        pthread_mutex_destroy(&mutex);
}

bool Lock_c::getPermission()
{
    return created && pthread_mutex_lock(&mutex) == 0;
}

bool Lock_c::getPermissionNow()
{
    return created && pthread_mutex_trylock(&mutex) == 0;
}

void Lock_c::releasePermission()
{
    if (created)
        pthread_mutex_unlock(&mutex);
}
