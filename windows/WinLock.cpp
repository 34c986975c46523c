// Windows body of the lock: an unnamed mutex, recursive for its owner. The
// blocking way in gives up after 5 s, so a thread that never gives the lock
// back cannot hang the host; callers must check the result.
#ifdef _WIN32

#include "foundation/GloLog.h"
#include "foundation/Lock.h"

#include <cstdio>
#include <windows.h>

namespace {

constexpr DWORD kLongestWait = 5000;

bool take(void* mutex, DWORD milliseconds)
{
    // An abandoned mutex (its owner ended holding it) is still handed over.
    if (mutex == nullptr)
        return false;
    const DWORD result = WaitForSingleObject(static_cast<HANDLE>(mutex), milliseconds);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

} // namespace

Lock_c::Lock_c()
    : mutex(CreateMutexW(nullptr, FALSE, nullptr))
{
    if (mutex == nullptr) {
        char number[16];
        std::snprintf(number, sizeof(number), "%d", static_cast<int>(GetLastError()));
        GloLog.log(number, "Mutex Creation failed");
    }
}

Lock_c::~Lock_c()
{
    if (mutex != nullptr)
        CloseHandle(static_cast<HANDLE>(mutex));
}

bool Lock_c::getPermission()
{
    return take(mutex, kLongestWait);
}

bool Lock_c::getPermissionNow()
{
    return take(mutex, 0);
}

void Lock_c::releasePermission()
{
    if (mutex != nullptr)
        ReleaseMutex(static_cast<HANDLE>(mutex));
}

#endif
