/*
 * Allocates, fills and empties the flat slot array, one slot per instrument and entry at index
 * instrument * entries + local. For example, instrument 2 and entry 5 with 16 entries give slot
 * 37. hold publishes the value, then the slot's flag, then the group flag that take checks first.
 */
#include "framework/PendingWrites.h"

#include <new>

bool PendingWrites_c::allocate(int instrumentCount, int entryCount)
{
    // Sizes below 1 are refused before anything is replaced.
    if (instrumentCount < 1 || entryCount < 1)
        return false;
    slots.reset(
        new (std::nothrow) Slot[static_cast<size_t>(instrumentCount) * static_cast<size_t>(entryCount)]);
    if (!slots)
        return false;
    instruments = instrumentCount;
    entries = entryCount;
    count = instrumentCount * entryCount;
    return true;
}

PendingWrites_c::Slot* PendingWrites_c::slot(int instrument, int local) const
{
    if (!slots || instrument < 0 || instrument >= instruments || local < 0 || local >= entries)
        return nullptr;
    return &slots[instrument * entries + local];
}

bool PendingWrites_c::hold(int instrument, int local, float v)
{
    Slot* s = slot(instrument, local);
    if (s == nullptr)
        return false;
    s->value.store(v, std::memory_order_release);
    // The slot before the flag that sends the block looking for it.
    s->held.store(true, std::memory_order_release);
    // Without this flag, take returns at once and the held slot waits.
    anyHeld.store(true, std::memory_order_release);
    return true;
}

void PendingWrites_c::drop(int instrument, int local)
{
    if (Slot* s = slot(instrument, local))
        s->held.store(false, std::memory_order_release);
}

void PendingWrites_c::clear()
{
    // The group flag is cleared before the slots, so a block checking any() stops looking first.
    anyHeld.store(false, std::memory_order_release);
    for (int i = 0; i < count; ++i)
        slots[i].held.store(false, std::memory_order_release);
}
