#include "framework/ChunkHandouts.h"

#include <cstring>

void* ChunkHandouts_c::handOut(const void* data, int size)
{
    if (data == nullptr || size < 1)
        return nullptr;
    const std::thread::id self = std::this_thread::get_id();
    Slot* slot = &slots[0];
    for (Slot& s : slots) {
        if (s.thread == self) {
            slot = &s;
            break;
        }
        if (s.used < slot->used)
            slot = &s;
    }
    slot->thread = self;
    slot->used = ++clock;
    slot->bytes.resize(static_cast<size_t>(size));
    std::memcpy(slot->bytes.data(), data, static_cast<size_t>(size));
    return slot->bytes.data();
}
