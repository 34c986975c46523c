/*
 * Keeps one byte copy per calling thread in a map; each assign replaces that thread's previous
 * copy.
 */
#include "framework/ChunkHandouts.h"

#include <cstring>

void* ChunkHandouts_c::handOut(const void* data, int size)
{
    if (data == nullptr || size < 1)
        return nullptr;
    std::vector<uint8_t>& bytes = copies[std::this_thread::get_id()];
    bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return bytes.data();
}
