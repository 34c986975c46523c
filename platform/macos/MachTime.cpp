// The Mach absolute clock of the stand-in: nanoseconds of CLOCK_MONOTONIC,
// plus however far a test has moved it on.

#include "platform/macos/StandIn.h"

#include <atomic>
#include <mach/mach_time.h>
#include <time.h>

namespace {
std::atomic<uint64_t> advanced { 0 };
}

namespace MacStandIn {

void advanceMachTime(uint64_t nanoseconds)
{
    advanced.fetch_add(nanoseconds, std::memory_order_relaxed);
}

} // namespace MacStandIn

extern "C" {

uint64_t mach_absolute_time(void)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec)
        + advanced.load(std::memory_order_relaxed);
}

kern_return_t mach_timebase_info(mach_timebase_info_t info)
{
    if (info == nullptr)
        return KERN_INVALID_ARGUMENT;
    info->numer = 1;
    info->denom = 1;
    return KERN_SUCCESS;
}

} // extern "C"
