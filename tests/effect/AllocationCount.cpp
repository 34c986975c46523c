#include "AllocationCount.h"

#include <cstdlib>
#include <new>

// Kept apart from the tests: inlined into a caller the replacements would
// pair a free with the compiler's idea of new.
namespace {
thread_local long allocations = 0;
} // namespace

long allocationCount()
{
    return allocations;
}

void* operator new(std::size_t n)
{
    ++allocations;
    if (void* p = std::malloc(n != 0 ? n : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

// The nothrow form too: left to the runtime, its blocks would reach the
// replaced delete above and be freed by the wrong allocator.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(n != 0 ? n : 1);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
