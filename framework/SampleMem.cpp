/*
 * Sizes and allocates a zero-filled float block, refusing negative counts and sizes size_t cannot
 * hold.
 */
#include "framework/SampleMem.h"

#include <cstdint>
#include <cstdlib>

long long sampleMemBytes(int n)
{
    if (n < 0)
        return 0;
    // n = 10: 40 masked down to 32, plus 80 is 112, which already has the 16 bit set.
    const long long bytes = ((4LL * n) & ~15LL) + 80;
    return bytes | 16;
}

float* allocSampleMem(int n)
{
    const long long bytes = sampleMemBytes(n);
    if (bytes <= 0 || static_cast<unsigned long long>(bytes) > static_cast<unsigned long long>(SIZE_MAX))
        return nullptr;
    return static_cast<float*>(std::calloc(1, static_cast<size_t>(bytes)));
}
