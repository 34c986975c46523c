/*
 * Keeps one module handle in an atomic, stored with release and read with acquire.
 */
#include "windows/WinModule.h"

#include <atomic>

namespace {
std::atomic<HINSTANCE> sModule { nullptr };
}

void WinModule::keep(HINSTANCE module)
{
    sModule.store(module, std::memory_order_release);
}

HINSTANCE WinModule::get()
{
    return sModule.load(std::memory_order_acquire);
}
