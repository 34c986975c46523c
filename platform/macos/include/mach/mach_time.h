#pragma once

// Stand-in for the Mach absolute clock. Here it counts nanoseconds of
// CLOCK_MONOTONIC, so the timebase is 1/1; code must still apply the timebase
// as it would on a Mac.

#include <stdint.h>

typedef int kern_return_t;
enum { KERN_SUCCESS = 0, KERN_INVALID_ARGUMENT = 4 };

struct mach_timebase_info {
    uint32_t numer;
    uint32_t denom;
};
typedef struct mach_timebase_info* mach_timebase_info_t;
typedef struct mach_timebase_info mach_timebase_info_data_t;

#ifdef __cplusplus
extern "C" {
#endif

// Ticks since an arbitrary start; never goes backwards.
uint64_t mach_absolute_time(void);
// Fills numer/denom so that ticks * numer / denom are nanoseconds.
kern_return_t mach_timebase_info(mach_timebase_info_t info);

#ifdef __cplusplus
}
#endif
